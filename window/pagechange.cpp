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

// The step-1 choice that the model check finds missing first, in the check's order: route, PK model, PD model.
QWidget *missingChoice(const Ui_MainWindow &ui, const model &m)
{
    if (m.route == 0)
        return ui.comboBox;
    if (m.pkModel == 0)
        return ui.comboBox_2;
    if (m.pdModel == 0)
        return ui.comboBox_3;
    return nullptr;
}

// The first parameter of the administration, PK or effect-compartment group that a formula also names, as the group
// spells it, with the group's name; no name when it shares none. The formula language is case-insensitive, so a
// name typed in another case is the same parameter.
std::pair<QString, QString> sharedParameter(const QStringList &formulaNames, const parameters &set)
{
    const std::pair<const parameterGroup *, const char *> groups[] = {
            {&set.administration, "administration"}, {&set.pk, "PK"}, {&set.effectCompartment, "effect-compartment"}};
    for (const QString &name : formulaNames)
        for (const auto &group : groups)
            for (const QString &other : group.first->names)
                if (name.compare(other, Qt::CaseInsensitive) == 0)
                    return {other, QString::fromLatin1(group.second)};
    return {};
}

} // namespace

void MainWindow::on_toolBox_currentChanged(int index)
{
    const int left = previousPage;
    previousPage = index;
    // Only code can switch pages while a run is polled (the window is blocked); the run's record stays as it is.
    if (runInProgress)
        return;

    if (left == stepOne)
        leaveStepOne(index);
    else if (left == stepTwo)
        leaveStepTwo(index);
    else if (left == stepThree)
        leaveStepThree(index);
    // A refusal has put the user back on the step at fault: the page chosen is not entered.
    if (ui->toolBox->currentIndex() != index)
        return;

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

// Before the message, so that the page behind it is the step at fault; the field takes the keyboard once the box
// has closed, which would otherwise hand it back to where it was. A table's cell is pointed at only once the page is
// back, since entering step 3 may rebuild the tables.
void MainWindow::refuse(int page, int chosen, const QStringList &texts, QWidget *field, tableCell cell)
{
    // Going back is never refused aloud: the user goes there to change what the later step builds on, and the later
    // step is judged again when it is chosen.
    if (chosen < page)
        return;
    if (chosen > page)
        returnToPage(page);
    const bool onPage = ui->toolBox->currentIndex() == page;
    if (field && onPage)
        bringOnScreen(field);
    pointAtScheduleCell(field, cell);
    showCheckMessages(texts);
    if (field && onPage)
        field->setFocus();
}

void MainWindow::refuse(int page, int chosen, const inputProblem &problem)
{
    refuse(page, chosen, QStringList{problem.text}, problem.field, problem.cell);
}

void MainWindow::bringOnScreen(QWidget *field)
{
    // The step-4 options are on tabs that a button reveals.
    QTabWidget *options = ui->tabWidget_2;
    if (!options->isAncestorOf(field))
        return;
    if (options->isHidden())
        on_pushButton_clicked();
    for (int tab = 0; tab < options->count(); ++tab) {
        if (options->widget(tab)->isAncestorOf(field))
            options->setCurrentIndex(tab);
    }
}

void MainWindow::leaveStepOne(int index)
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
    // A refused user goes on editing in step 1, where a name dropped on the way still finds its guess.
    if (acceptStepOne(index))
        guessesOfStepOne.clear();
}

MainWindow::inputProblem MainWindow::formulaProblem() const
{
    const model &m = designs[currentDesign].models[0];
    if (m.pdModel != userPdFunction && m.pdModel != userPdOde)
        return {};
    // The effect formula is the PD formula; the two of an ODE are named as their labels name them.
    QVector<std::pair<QTextEdit *, QString>> editors = {{ui->textEdit_2, QStringLiteral("PD")}};
    if (m.pdModel == userPdOde)
        editors = {{ui->textEdit_2, QStringLiteral("dE/dt")}, {ui->textEdit_3, QStringLiteral("E(t=0)")}};
    const parameters guesses = designs[currentDesign].parameterSets.value(0);
    for (const auto &editor : qAsConst(editors)) {
        const QString text = editor.first->toPlainText();
        const QString problem = formulaParser::wellFormednessProblem(text);
        if (!problem.isEmpty())
            return {QStringLiteral("The %1 formula \"%2\" is not well formed: %3.").arg(editor.second, text, problem),
                    editor.first};
        // Every name of a formula becomes a PD parameter of its own: one that the other groups have already would be
        // listed, guessed and estimated twice under one name, and the results of one shown for the other.
        const std::pair<QString, QString> shared =
                sharedParameter(formulaParser(text).parameterNames(), guesses);
        if (!shared.first.isEmpty())
            return {QStringLiteral("The %1 formula \"%2\" names %3, which is already a parameter of the %4 group: "
                                   "give the PD parameter a name of its own.")
                            .arg(editor.second, text, shared.first, shared.second),
                    editor.first};
    }
    return {};
}

bool MainWindow::acceptStepOne(int chosen)
{
    designRecord &record = designs[currentDesign];
    QStringList texts = record.checkModels();
    QWidget *field = record.modelsValid ? nullptr : missingChoice(*ui, record.models.value(0));
    // A formula that is not well formed would still compile, into another model than the one meant.
    const inputProblem formula = formulaProblem();
    if (!formula.text.isEmpty()) {
        record.modelsValid = false;
        texts << formula.text;
        if (!field)
            field = formula.field;
    }
    if (record.modelsValid)
        return true;
    refuse(stepOne, chosen, texts, field);
    return false;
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

void MainWindow::leaveStepTwo(int index)
{
    if (!designs[currentDesign].modelsValid && !acceptStepOne(index))
        return;
    // The step-4 residual errors are not derived again here: every change of an error input has derived them at
    // once, and values typed in step 4 since then are the user's.
    setupDoseTable();
    setupObservationTable();
    const inputProblem problem = checkStepTwo();
    if (designs[currentDesign].parametersValid) {
        generateParameterSets();
        if (index != stepFive)
            plotPkPdCurves(plotDesign);
        return;
    }
    refuse(stepTwo, index, problem);
}

void MainWindow::leaveStepThree(int index)
{
    if (!designs[currentDesign].modelsValid && !acceptStepOne(index))
        return;
    if (!designs[currentDesign].parametersValid) {
        // Step 2 was passed by without its check (reached from step 1): the tables wait until it is passed.
        const inputProblem problem = checkStepTwo();
        if (!designs[currentDesign].parametersValid) {
            if (index > stepTwo)
                refuse(stepTwo, index, problem);
            return;
        }
    }

    const inputProblem problem = checkStepThree();
    if (!designs[currentDesign].scheduleValid) {
        refuse(stepThree, index, problem);
        return;
    }

    // The candidate times were laid again as the windows were stored.
    if (ui->_3_0_cb_doseOpt->isChecked())
        rebuildDoseLevels();
    plotDesign = previewDesign(designs[currentDesign].constraints);
    if (index != stepFive)
        plotPkPdCurves(plotDesign);
}

void MainWindow::enterStepThree()
{
    const opt_constrains &c = designs[currentDesign].constraints;
    // Read before the choice is set: rebuilding the observation table stores the spin box's count.
    const int numObs = c.numObs;
    if (ui->_3_cb_whatToOptimize->currentIndex() != whatToOptimizePrompt)
        ui->_3_cb_whatToOptimize->setCurrentIndex(whatToOptimizeItem(c.optimizeTimes, c.optimizeDoses));
    ui->_3_0_sb_numObs->setValue(numObs);
    // A route chosen again in step 1 since the table was laid out (step 2 passed by) changes its columns: the
    // durations of an infusion could not be typed otherwise.
    if (ui->_3_0_tb_doseAmount->columnCount() > 0)
        setupDoseTable();
}

// The steps are judged in their order, and the first at fault takes the user back; the design stays the one being
// edited, without a record left behind.
void MainWindow::enterStepFive()
{
    if (!acceptStepOne(stepFive))
        return;
    const inputProblem parameterProblem = checkStepTwo();
    if (!designs[currentDesign].parametersValid) {
        refuse(stepTwo, stepFive, parameterProblem);
        return;
    }
    // The tables keep entries they could not store when the user went back from step 3; the run takes only what
    // they show.
    const inputProblem scheduleProblem = checkStepThree();
    if (!designs[currentDesign].scheduleValid) {
        refuse(stepThree, stepFive, scheduleProblem);
        return;
    }
    const designRecord &record = designs[currentDesign];
    const QString refusal = runRefusal(record.constraints, ui->_4_3_simSampling->isChecked());
    if (!refusal.isEmpty()) {
        // The number of observations is set in step 3, the candidate grid in step 4; a count the grid cannot hold
        // without repeats is named first as a count.
        const bool gridAtFault = record.constraints.numObs > 0 && record.constraints.timeGrid.isEmpty();
        refuse(gridAtFault ? stepFour : stepThree, stepFive,
               {refusal, gridAtFault ? timeGridSetting() : ui->_3_0_sb_numObs});
        return;
    }
    const inputProblem residualProblem = residualFieldProblem();
    if (!residualProblem.text.isEmpty()) {
        refuse(stepFour, stepFive, residualProblem);
        return;
    }

    QMessageBox question(this);
    const bool tooFewObservations = ui->_4_1_cb_focusCriterion->currentIndex() == focusDs
            && flatParameterCount(record.parameterSets[0]) > 2 * observationCount(record.constraints);
    if (tooFewObservations) {
        // The box points to the step-4 choice that lets the run go ahead.
        QWidget *criterion = ui->_4_1_cb_focusCriterion;
        returnToPage(stepFour);
        bringOnScreen(criterion);
        question.setText(QStringLiteral(
                "There are not enough number of observations so the parameters cannot be identified.  We can run "
                "the optimization by fixing the uninterested parameters.  Go to Step 4 => Parameters of Interest "
                ": change [Use Ds criterion] to [Fix Uninterested Parameters]."));
        question.addButton(tr("Ok"), QMessageBox::ActionRole);
        question.exec();
        criterion->setFocus();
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
    finishedRun run;
    {
        // The optimizer holds the grid tables of its searches: it goes as soon as its result is taken, before a box
        // can keep it waiting.
        designOptimizer optimizer;
        readRunSettings(*ui).applyTo(optimizer, QThread::idealThreadCount());
        const designRecord &input = designs[record];
        const opt_constrains constraints = input.constraintsInUse();
        // Known only now: the sets are drawn and the optimizer is configured. The run checks the same estimate.
        const QString tooLarge = searchMemoryRefusal(
                searchMemory(optimizer, input.models[0], input.parameterSets, constraints));
        if (!tooLarge.isEmpty()) {
            refuse(stepFour, stepFive, {tooLarge, timeGridSetting()});
            return;
        }
        QScopedValueRollback<bool> running(runInProgress, true);
        QProgressDialog dialog(this);
        const runOutcome outcome =
                runWithProgress(optimizer, input.models[0], input.parameterSets, constraints, dialog);
        dialog.close();
        run = finishedRun(optimizer, outcome);
    }
    returnFreedMemory();
    if (ui->_4_6_cb_showCompTime->isChecked())
        showCheckMessage(QStringLiteral("The optimisation took ") + QString::number(run.elapsedMs)
                    + QStringLiteral(" m second "));
    if (!storeRunResult(record, run))
        return;

    if (run.illConditioned)
        showCheckMessage(QStringLiteral(
                "The coefficient of Variations may not be accurate; however, the experimental design was reliably "
                "optimized.  The FIM is illconditioned hence the inverse of FIM was not able to be calculated "
                "accurately."));
    if (run.singular)
        showCheckMessage(QStringLiteral(
                "Some of the parameters may not be identifiable.  The FIM appears to be numerically singular."));
    qCDebug(guiLog) << "optimisation finished";
    showDesignList();
}

bool MainWindow::storeRunResult(int record, const finishedRun &run)
{
    if (!run.failureMessage.isEmpty()) {
        showCheckMessage(run.failureMessage);
        return false;
    }
    experimentDesign &design = designs[record].constraints.design;
    design = run.result;
    design.evaluated = true;
    return true;
}

void MainWindow::showDesignList()
{
    // Filling the list shows design 0 on the way; the current one is shown last, with its report.
    rebuildDesignList(currentDesign);
}

// The list holds the evaluated designs and, last, at most one design being edited: a run that was refused or
// failed leaves the user editing the same copy, and only a design with results is copied.
void MainWindow::leaveStepFive()
{
    const int edited = designs.size() - 1;
    if (designs.last().constraints.design.evaluated) {
        designRecord copy = designs.last();
        copy.constraints.design.evaluated = false;
        designs.append(copy);
    } else if (currentDesign == edited) {
        // Steps 1 to 4 still show it, with any entry that could not be stored.
        return;
    }
    currentDesign = designs.size() - 1;
    // Steps 1 to 4 may still show the inputs of a copy that was declined, of a design that was deleted or of one
    // chosen in step 5, which the next run would not use. The loaded record's tables follow the step-3 choice shown,
    // so the choice is set from the copy as well.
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
    runOutcome outcome;
    {
        QScopedValueRollback<bool> running(runInProgress, true);
        const designRecord &input = designs[record];
        outcome.failure =
                runDesignOptimizer(&optimizer, input.models[0], input.parameterSets, input.constraintsInUse());
    }
    const finishedRun run(optimizer, outcome);
    releaseSearchTables(optimizer);
    returnFreedMemory();
    if (storeRunResult(record, run))
        on__5_cb_designNumber_currentIndexChanged(currentDesign);
}
