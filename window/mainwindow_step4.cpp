// Step 4 of the main window: the option button, the ODE solver, the candidate time grid and dose levels, the
// robust parameter sets and the residual-error fields.
#include "window/mainwindow.h"

#include "design/matrixtext.h"
#include "design/random.h"
#include "design/robustparametersets.h"
#include "results/guilog.h"
#include "window/numbertext.h"

#include "ui_mainwindow.h"

#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

namespace {

// Beyond this many points a grid is not built: the window would stall building and scoring it.
constexpr double maxTimeGridPoints = 100000;

// Whether the grid of these windows can be built in bounded time: every window time finite and, for a spacing
// (h), at most maxTimeGridPoints points, with a spacing that still advances a time of the windows (below
// 2^-51 of the largest time an addition could round to no step at all).
bool timeGridFits(const opt_constrains &c, double spacing)
{
    const int windows = std::min(c.windowStarts.size(), c.windowEnds.size());
    double largest = 0.0;
    for (int w = 0; w < windows; ++w) {
        const double start = c.windowStarts[w];
        const double end = c.windowEnds[w];
        if (!isFiniteValue(start) || !isFiniteValue(end))
            return false;
        largest = std::max({largest, std::fabs(start), std::fabs(end)});
    }
    if (spacing <= 0.0)
        return true;
    if (spacing < std::ldexp(largest, -51))
        return false;
    return c.coveredTime() / spacing + windows <= maxTimeGridPoints;
}

} // namespace

void MainWindow::on_pushButton_clicked()
{
    ui->tabWidget_2->show();
    ui->pushButton->hide();
}

void MainWindow::on__4_6_cb_odeSolver_currentIndexChanged(int index)
{
    QVector<model> &models = designs[currentDesign].models;
    if (!models.isEmpty())
        models[0].odeSolver = index;
}

void MainWindow::on__4_sb_numDiscreteTime_valueChanged(int)
{
    // Its slot ignores a spacing of 0.
    ui->_4_te_discreteTimeScale->setPlainText(QStringLiteral("0"));
    timeGridSpacing = 0.0;
    if (ui->_4_sb_numDiscreteTime->value() <= 0)
        return;
    rebuildTimeGrid();
}

void MainWindow::on__4_te_discreteTimeScale_textChanged()
{
    const std::optional<double> spacing = finiteNumber(ui->_4_te_discreteTimeScale->toPlainText());
    if (!spacing || *spacing <= 0.0 || !timeGridFits(designs[currentDesign].constraints, *spacing))
        return;
    {
        // The count's slot would write "0" into this field while the user is still typing in it, and the keys
        // that follow would land on that "0" (1.5 typed would read .50).
        const QSignalBlocker blocker(ui->_4_sb_numDiscreteTime);
        ui->_4_sb_numDiscreteTime->setValue(0);
    }
    timeGridSpacing = *spacing;
    rebuildTimeGrid();
}

void MainWindow::on__4_4_sb_numDoseDisc_valueChanged(int)
{
    rebuildDoseLevels();
}

void MainWindow::on__4_4_sb_discDose_num_sigDigits_valueChanged(int)
{
    rebuildDoseLevels();
}

void MainWindow::on__4_4_cb_linearDoseDisc_stateChanged(int)
{
    rebuildDoseLevels();
}

void MainWindow::on__4_0_sb_numPara_valueChanged(int)
{
    ui->_4_0_cb_autoNumPara->setChecked(false);
    generateParameterSets();
}

void MainWindow::rebuildTimeGrid()
{
    opt_constrains &c = designs[currentDesign].constraints;
    const int count = timeGridSpacing > 0.0 ? 0 : ui->_4_sb_numDiscreteTime->value();
    if (!timeGridFits(c, timeGridSpacing))
        return;
    c.buildTimeGrid(count, timeGridSpacing);
    ui->_4_te_discreteTime->setPlainText(rowToText(c.timeGrid));
}

void MainWindow::rebuildDoseLevels()
{
    opt_constrains &c = designs[currentDesign].constraints;
    c.buildDoseLevels(ui->_4_4_sb_numDoseDisc->value(), ui->_4_4_sb_discDose_num_sigDigits->value(),
                      ui->_4_4_cb_linearDoseDisc->isChecked());
    ui->_4_4_te_discreteDose->setPlainText(matrixToText(c.doseLevels));
}

void MainWindow::generateParameterSets()
{
    if (ui->_4_0_cb_fixRandSeed->isChecked())
        vuvizSrand(0);
    const int pkLevel = ui->_2_0_cb_confGuess_PK->currentIndex();
    const int pdLevel = ui->_2_0_cb_confGuess_PD->currentIndex();
    int count = ui->_4_0_sb_numPara->value();
    if (ui->_4_0_cb_autoNumPara->isChecked()) {
        count = automaticSetCount(pkLevel, pdLevel);
        // A changed value runs the spin box's slot, which unticks the box and draws all sets once with this
        // count; the draw below then goes on from where that one left the sequence.
        ui->_4_0_sb_numPara->setValue(count);
        ui->_4_0_cb_autoNumPara->setChecked(true);
    }
    // The two numbers after the seed are passed over; the sets of a fixed seed depend on it.
    vuvizRand();
    vuvizRand();

    QVector<parameters> &sets = designs[currentDesign].parameterSets;
    if (sets.isEmpty())
        return;
    drawParameterSets(sets, count, pkLevel, pdLevel);
    if (confidenceLevelAt(pdLevel).distribution == guessDistribution::normal)
        for (int i = 1; i < sets.size(); ++i)
            for (double value : sets.at(i).pd.values)
                qCDebug(guiLog) << value;
}

// A text that is not a finite number is ignored: the models keep their values.
void MainWindow::storeResidualSd(const QPlainTextEdit *field, double model::*sd)
{
    const std::optional<double> value = finiteNumber(field->toPlainText());
    if (!value)
        return;
    for (model &m : designs[currentDesign].models)
        m.*sd = *value;
}

void MainWindow::on_PTE_PKadd_textChanged()
{
    storeResidualSd(ui->PTE_PKadd, &model::pkAddSd);
}

void MainWindow::on_PTE_PDadd_textChanged()
{
    storeResidualSd(ui->PTE_PDadd, &model::pdAddSd);
}

void MainWindow::on_PTE_PKprop_textChanged()
{
    storeResidualSd(ui->PTE_PKprop, &model::pkPropSd);
}

void MainWindow::on_PTE_PDprop_textChanged()
{
    storeResidualSd(ui->PTE_PDprop, &model::pdPropSd);
}
