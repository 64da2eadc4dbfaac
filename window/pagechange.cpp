// The page change of the tool box: the work of leaving steps 1 to 3 and 5, of entering steps 3 and 5, and the runs.
#include "window/mainwindow.h"

#include "results/guilog.h"
#include "window/checkmessage.h"
#include "window/parametergroups.h"
#include "window/rundriver.h"

#include "ui_mainwindow.h"

#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QThread>

namespace {

// Codes of model::pdModel for the PD models the user writes.
constexpr int userPdFunction = 1;
constexpr int userPdOde = 2;

// The prompt item of the step-3 choice of what to optimise, there until the first real choice.
constexpr int whatToOptimizePrompt = 4;

} // namespace

void MainWindow::on_toolBox_currentChanged(int index)
{
    const int left = previousPage;
    previousPage = index;
    // Only code can switch pages while a run is polled (the window is blocked); the run's record stays as it is.
    if (runInProgress)
        return;

    if (left == stepOne)
        leaveStepOne();
    else if (left == stepTwo)
        leaveStepTwo(index);
    else if (left == stepThree)
        leaveStepThree(index);

    if (index == stepFive) {
        enterStepFive();
        return;
    }
    // The working copy is opened before step 3 is entered: entering sets the step-3 choice, whose slot stores the
    // tables into the current record, and that must be the copy, not the design last selected in step 5.
    if (left == stepFive)
        leaveStepFive();
    if (index == stepThree)
        enterStepThree();
}

void MainWindow::returnToPage(int page)
{
    // The nested call of the handler finds -1 as the page left and does no leaving work.
    previousPage = -1;
    ui->toolBox->setCurrentIndex(page);
}

void MainWindow::leaveStepOne()
{
    designRecord &record = designs[currentDesign];
    model &m = record.models[0];
    if (m.pdModel == userPdFunction || m.pdModel == userPdOde) {
        const QStringList names = compileUserPdModel(m, record.parameterSets[0], ui->textEdit_2->toPlainText(),
                                                     ui->textEdit_3->toPlainText(),
                                                     ui->_2_0_cb_paraInterests->currentIndex());
        ui->textEdit_4->setPlainText(names.join(QLatin1Char(' ')));
    }
    resizeParameterTables();
    showCheckMessages(designs[currentDesign].checkModels());
    if (!designs[currentDesign].modelsValid)
        returnToPage(stepOne);
}

MainWindow::inputProblem MainWindow::checkStepTwo()
{
    designRecord &record = designs[currentDesign];
    const QString parameterProblem = record.checkParameters();
    if (!record.parametersValid)
        return {parameterProblem};
    // A cell or field holding no finite number has left the record's older value in place: refuse it.
    const inputProblem problem = stepTwoInputProblem();
    if (!problem.text.isEmpty())
        record.parametersValid = false;
    return problem;
}

void MainWindow::refuseStepTwo(const inputProblem &problem)
{
    showCheckMessage(problem.text);
    // Focus is given after the box has closed, which would otherwise hand it back to where it was.
    if (problem.field && ui->toolBox->currentIndex() == stepTwo)
        problem.field->setFocus();
}

void MainWindow::leaveStepTwo(int index)
{
    if (!designs[currentDesign].modelsValid) {
        if (index != stepOne)
            returnToPage(stepOne);
        return;
    }
    readResidualErrors();
    setupDoseTable();
    setupObservationTable();
    const inputProblem problem = checkStepTwo();
    if (designs[currentDesign].parametersValid) {
        generateParameterSets();
        if (index != stepFive)
            plotPkPdCurves(plotDesign);
        return;
    }
    // Back on step 2 before the message, so that the step refused never shows behind it.
    if (index > stepTwo)
        returnToPage(stepTwo);
    refuseStepTwo(problem);
}

void MainWindow::leaveStepThree(int index)
{
    if (!designs[currentDesign].modelsValid) {
        if (index > stepOne)
            returnToPage(stepOne);
        return;
    }
    if (!designs[currentDesign].parametersValid) {
        // The tables are not stored; the schedule is still checked, but nothing is built or drawn from it and
        // the user, sent back to step 2, is not sent forward to step 3 again.
        if (index > stepTwo)
            returnToPage(stepTwo);
        checkSchedule();
        return;
    }

    designRecord &record = designs[currentDesign];
    if (storeScheduleTables())
        checkSchedule();
    if (!record.scheduleValid) {
        if (index > stepThree)
            returnToPage(stepThree);
        return;
    }

    if (ui->_3_0_cb_optObs->isChecked())
        rebuildTimeGrid();
    if (ui->_3_0_cb_doseOpt->isChecked())
        rebuildDoseLevels();
    plotDesign = previewDesign(designs[currentDesign].constraints);
    if (index != stepFive)
        plotPkPdCurves(plotDesign);
}

void MainWindow::checkSchedule()
{
    designRecord &record = designs[currentDesign];
    const QString problem = record.checkSchedule();
    if (!record.scheduleValid)
        showCheckMessage(problem);
}

bool MainWindow::storeScheduleTables()
{
    const bool timesStored = saveTimeOptConTables();
    const bool dosesStored = saveDoseOptConTables();
    designRecord &record = designs[currentDesign];
    // A table that could not be stored would leave older values, unseen, to be judged and run.
    const QString unstored = scheduleTableMessage(record.constraints, timesStored, dosesStored);
    if (unstored.isEmpty())
        return true;
    record.scheduleValid = false;
    showCheckMessage(unstored);
    return false;
}

void MainWindow::enterStepThree()
{
    const opt_constrains &c = designs[currentDesign].constraints;
    // Read before the choice is set: rebuilding the observation table stores the spin box's count.
    const int numObs = c.numObs;
    if (ui->_3_cb_whatToOptimize->currentIndex() != whatToOptimizePrompt)
        ui->_3_cb_whatToOptimize->setCurrentIndex(whatToOptimizeItem(c.optimizeTimes, c.optimizeDoses));
    ui->_3_0_sb_numObs->setValue(numObs);
}

void MainWindow::enterStepFive()
{
    showCheckMessages(designs[currentDesign].checkModels());
    const inputProblem stepTwoProblem = checkStepTwo();
    if (!designs[currentDesign].parametersValid)
        refuseStepTwo(stepTwoProblem);
    // The tables keep entries they could not store when the user went back from step 3; the run takes only what
    // they show.
    if (storeScheduleTables())
        checkSchedule();
    const designRecord &record = designs[currentDesign];
    if (!record.modelsValid || !record.parametersValid || !record.scheduleValid)
        return;
    // A leaving block sent the user back: a table they could not store left older values that passed the checks.
    if (ui->toolBox->currentIndex() != stepFive)
        return;
    const QString refusal = runRefusal(record.constraints, ui->_4_3_simSampling->isChecked());
    if (!refusal.isEmpty()) {
        showCheckMessage(refusal);
        return;
    }

    QMessageBox question(this);
    const bool tooFewObservations = ui->_4_1_cb_focusCriterion->currentIndex() == focusDs
            && parameterCount(record.parameterSets[0]) > 2 * observationCount(record.constraints);
    if (tooFewObservations) {
        question.setText(QStringLiteral(
                "There are not enough number of observations so the parameters cannot be identified.  We can run "
                "the optimization by fixing the uninterested parameters.  Go to Step 4 => Parameters of Interest "
                ": change [Use Ds criterion] to [Fix Uninterested Parameters]."));
        question.addButton(tr("Ok"), QMessageBox::ActionRole);
        question.exec();
        declineRun();
        return;
    }

    const bool evaluation = !record.constraints.optimizeTimes && !record.constraints.optimizeDoses;
    question.setText(evaluation ? QStringLiteral("Now Vuviz eror is ready to evaluate the design!")
                                : QStringLiteral("Now Vuviz eror is ready to optimize the design!"));
    QPushButton *go = question.addButton(tr("Optimize"), QMessageBox::ActionRole);
    if (evaluation)
        go->setText(QStringLiteral("Evaluate"));
    question.addButton(tr("Cancel"), QMessageBox::ActionRole);
    question.exec();
    if (question.clickedButton() == go)
        runOnEnteringStepFive();
    else
        declineRun();
}

void MainWindow::declineRun()
{
    if (designs.size() <= 1)
        return;
    designs.remove(currentDesign);
    currentDesign = designs.size() - 1;
    showDesignList();
}

void MainWindow::runOnEnteringStepFive()
{
    // The result goes to this record whatever happens meanwhile.
    const int record = currentDesign;
    generateParameterSets();
    designOptimizer optimizer;
    readRunSettings(*ui).applyTo(optimizer, QThread::idealThreadCount());
    // Known only now: the sets are drawn and the optimizer is configured.
    const QString tooLarge =
            searchMemoryRefusal(searchMemory(optimizer, designs[record].parameterSets, designs[record].constraints));
    if (!tooLarge.isEmpty()) {
        showCheckMessage(tooLarge);
        return;
    }

    runOutcome outcome;
    {
        QScopedValueRollback<bool> running(runInProgress, true);
        QProgressDialog dialog(this);
        const designRecord &input = designs[record];
        outcome = runWithProgress(optimizer, input.models[0], input.parameterSets, input.constraints, dialog);
        dialog.close();
    }
    if (ui->_4_6_cb_showCompTime->isChecked())
        showCheckMessage(QStringLiteral("The optimisation took ") + QString::number(outcome.elapsedMs)
                    + QStringLiteral(" m second "));
    if (!storeRunResult(record, optimizer, outcome.failure))
        return;

    if (optimizer.illConditioned)
        showCheckMessage(QStringLiteral(
                "The coefficient of Variations may not be accurate; however, the experimental design was reliably "
                "optimized.  The FIM is illconditioned hence the inverse of FIM was not able to be calculated "
                "accurately."));
    if (optimizer.singular)
        showCheckMessage(QStringLiteral(
                "Some of the parameters may not be identifiable.  The FIM appears to be numerically singular."));
    qCDebug(guiLog) << "optimisation finished";
    showDesignList();
}

bool MainWindow::storeRunResult(int record, const designOptimizer &optimizer, const QString &failure)
{
    const QString message = runFailureMessage(optimizer, failure);
    if (!message.isEmpty()) {
        showCheckMessage(message);
        return false;
    }
    experimentDesign &design = designs[record].constraints.design;
    design = optimizer.result;
    design.evaluated = true;
    return true;
}

void MainWindow::showDesignList()
{
    // Filling the list shows design 0 on the way; the current one is shown last, with its report.
    rebuildDesignList(currentDesign);
}

void MainWindow::leaveStepFive()
{
    // A single design without results is still the one being edited.
    if (designs.size() == 1 && !designs[0].constraints.design.evaluated)
        return;
    designRecord copy = designs.last();
    copy.constraints.design.evaluated = false;
    designs.append(copy);
    currentDesign = designs.size() - 1;
    // Steps 1 to 4 may still show the inputs of a copy that was declined or of a design that was deleted, which
    // the next run would not use. The loaded record's tables follow the step-3 choice shown, so the choice is set
    // from the copy as well.
    showLoadedRecord();
    enterStepThree();
}

void MainWindow::on__5_pb_reopt_clicked()
{
    if (runInProgress)
        return;
    const int record = currentDesign;
    const QString refusal = runRefusal(designs[record].constraints, ui->_4_3_simSampling->isChecked());
    if (!refusal.isEmpty()) {
        showCheckMessage(refusal);
        return;
    }
    readRunSettings(*ui).applyTo(optimizer, QThread::idealThreadCount());
    QString failure;
    {
        QScopedValueRollback<bool> running(runInProgress, true);
        const designRecord &input = designs[record];
        failure = runDesignOptimizer(&optimizer, input.models[0], input.parameterSets, input.constraints);
    }
    if (storeRunResult(record, optimizer, failure))
        on__5_cb_designNumber_currentIndexChanged(currentDesign);
}
