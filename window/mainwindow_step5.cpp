// Step 5 of the main window: the design list, the result tables, the report, and the PK/PD and scatter plots.
#include "window/mainwindow.h"

#include "results/guilog.h"
#include "results/plots.h"
#include "results/reporthtml.h"
#include "results/resultvalues.h"
#include "results/step5tables.h"
#include "window/checkmessage.h"
#include "window/rundriver.h"

#include "ui_mainwindow.h"

#include <QScopedValueRollback>
#include <QSignalBlocker>

#include <algorithm>

namespace {

// The tab of _6_tb_design that holds the report.
constexpr int reportTab = 4;

} // namespace

void MainWindow::on__5_cb_designNumber_currentIndexChanged(int index)
{
    // The list reports -1 while it is cleared.
    if (index < 0 || index >= designs.size())
        return;
    currentDesign = index;
    shownDesign = index;
    const designRecord record = designs[index];
    const experimentDesign design = displayedDesign(record.constraints.design);
    ui->_5_te_designName->setPlainText(record.name);

    // Nothing of the design shown before may stay behind where this one has no results.
    clearDesignTables(ui->_5_2_tb_FIM, ui->_4_1_tb_cv, ui->_4_0_tb_design_dose, ui->_4_0_tb_design_observation);
    drawScatter(ui->_5_3_cp_FIM_visualize, {}, {}, QString(), QString(), true);

    setParameterHeaders(ui->_5_2_tb_FIM, ui->_4_1_tb_cv, flatNames(record.parameterSets.value(0)));
    fillCvAndFimTables(ui->_4_1_tb_cv, ui->_5_2_tb_FIM, design, ui->_5_3_cb_fim_invfim->currentIndex() != 0);
    // An unevaluated design has no determinant; its default of 0 would read as det FIM = 1.
    ui->_4_2_te_detFIM->setPlainText(design.fim.isEmpty() ? QString() : QString::number(design.logDetFim));
    fillScheduleTables(ui->_4_0_tb_design_dose, ui->_4_0_tb_design_observation, design,
                       record.models.value(0).route);

    drawDesignCurves(index);
    fillDesignSummaryTable(ui->_4_3_tb_numSummary, designs);
    // Until the user picks a cell of the FIM, the scatter shows the first two parameters.
    QTableWidget *fim = ui->_5_2_tb_FIM;
    if (fim->currentRow() < 0 && fim->rowCount() > 0)
        fim->setCurrentCell(0, std::min(1, fim->columnCount() - 1));
    plotParaDist(fim->currentRow(), fim->currentColumn());
    // The report is this design's from now on; edits made to another design's report go with it.
    refreshReport();
}

bool MainWindow::drawDesignCurves(int index)
{
    // The plots draw the model and parameter sets of the current record, which after a refused run is the working
    // copy, not the design on display.
    QScopedValueRollback<int> drawn(currentDesign, index);
    const opt_constrains &c = designs[index].constraints;
    // The curves run over the design's own sampling period, as its preview after step 3 did: the grid of another
    // design would leave later markers and doses outside the plot.
    const QVector<double> grid = previewGrid(c);
    if (!grid.isEmpty())
        plotDesign.observationTimes = grid;
    plotDesign.doseTimes = c.design.doseTimes;
    plotDesign.infusionDurations = c.design.infusionDurations;
    plotDesign.doseAmounts = c.design.doseAmounts;
    const bool shown = plotDesignCurves(plotDesign, c.design);
    curvesOfDesign = shown ? index : -1;
    return shown;
}

void MainWindow::on__4_3_tb_numSummary_cellClicked(int row, int)
{
    ui->_5_cb_designNumber->setCurrentIndex(row);
}

void MainWindow::on__5_3_cb_fim_invfim_currentIndexChanged(int index)
{
    if (shownDesign < 0 || shownDesign >= designs.size())
        return;
    fillCvAndFimTables(ui->_4_1_tb_cv, ui->_5_2_tb_FIM, displayedDesign(designs[shownDesign].constraints.design),
                       index != 0);
}

void MainWindow::on__5_2_tb_FIM_currentCellChanged(int currentRow, int currentColumn, int, int)
{
    plotParaDist(currentRow, currentColumn);
}

void MainWindow::on__5_3_cb_lockGR_clicked()
{
    plotParaDist(ui->_5_2_tb_FIM->currentRow(), ui->_5_2_tb_FIM->currentColumn());
}

void MainWindow::on__5_te_designName_textChanged()
{
    const int index = step5Design();
    if (index >= designs.size())
        return;
    designs[index].name = ui->_5_te_designName->toPlainText();
    setSummaryRowLabel(ui->_4_3_tb_numSummary, index, designs[index].name);
}

void MainWindow::on__5_pb_delete_clicked()
{
    const int shown = shownDesign;
    if (shown < 0 || shown >= designs.size() || designs.size() < 2)
        return;
    designs.remove(shown);
    rebuildDesignList(std::max(shown - 1, 0));
}

void MainWindow::rebuildDesignList(int index)
{
    QComboBox *list = ui->_5_cb_designNumber;
    {
        // The first item added becomes current, which would show design 0 on the way and simulate its curves for
        // nothing: the list is filled quietly and the design is shown once, below.
        const QSignalBlocker quiet(list);
        list->clear();
        for (int i = 0; i < designs.size(); ++i)
            list->addItem(QString("Design %1:").arg(i));
        list->setCurrentIndex(index);
    }
    on__5_cb_designNumber_currentIndexChanged(list->currentIndex());
}

void MainWindow::on__6_tb_design_currentChanged(int index)
{
    if (index == reportTab)
        refreshReport();
}

void MainWindow::on__4_1_timeUnit_currentIndexChanged(int)
{
    refreshReport();
}

void MainWindow::on__5_4_te_dosage_unit_textChanged()
{
    refreshReport();
}

void MainWindow::on__5_4_pb_edit_report_clicked()
{
    ui->_5_4_te_report->setVisible(ui->_5_4_te_report->isHidden());
}

int MainWindow::step5Design() const
{
    // Before the first results step 5 speaks of the design being entered.
    return shownDesign >= 0 && shownDesign < designs.size() ? shownDesign : currentDesign;
}

QString MainWindow::buildReportHtml() const
{
    return reportHtml(designs.value(step5Design()), ui->_4_1_timeUnit->currentIndex(),
                      ui->_5_4_te_dosage_unit->toPlainText());
}

void MainWindow::refreshReport()
{
    ui->_5_4_te_report->setPlainText(buildReportHtml());
}

bool MainWindow::plotsMayDraw()
{
    const designRecord &record = designs[currentDesign];
    if (record.modelsValid && record.parametersValid)
        return true;
    showCheckMessage("Model has not been selected/defined correctly.  Go back to Step1 and choose/correct the PK and PD "
                "models.");
    return false;
}

void MainWindow::simulationFailed(const QString &message)
{
    pkPdPlots plots(ui->PK_plot, ui->PD_plot, plotColor);
    plots.clear();
    plots.replot();
    showCheckMessage(message);
}

bool MainWindow::plotPkPdCurves(experimentDesign design)
{
    curvesOfDesign = -1;
    pkPdPlots plots(ui->PK_plot, ui->PD_plot, plotColor);
    plots.clear();
    if (!plotsMayDraw() || design.observationTimes.isEmpty()) {
        plots.replot();
        return true;
    }
    const designRecord record = designs[currentDesign];
    const int n = std::min(record.models.size(), record.parameterSets.size());
    for (int i = 0; i < n; ++i) {
        const setCurves curves = previewCurves.curves(record.models[i], {record.parameterSets[i]}, design, n, this);
        if (curves.outcome == setCurves::stopped) {
            plots.clear();
            plots.replot();
            return false;
        }
        if (curves.outcome == setCurves::failed) {
            simulationFailed(simulationFailedMessage(curves.failure, record.models[i]));
            return true;
        }
        qCDebug(guiLog) << curves.sets[0].effects;
        plots.addBands(curves.sets[0], record.models[i]);
    }
    plots.show();
    return true;
}

bool MainWindow::plotDesignCurves(experimentDesign preview, experimentDesign design)
{
    pkPdPlots plots(ui->PK_plot, ui->PD_plot, plotColor);
    plots.clear();
    if (design.observationTimes.isEmpty())
        return plotPkPdCurves(preview);
    std::sort(design.observationTimes.begin(), design.observationTimes.end());
    if (!plotsMayDraw()) {
        plots.replot();
        return true;
    }
    const designRecord record = designs[currentDesign];
    const model m = record.models.value(0);
    // A design is simulated once for all its sets; showing it again redraws what was kept.
    const setCurves curves = designCurves.curves(m, record.parameterSets, preview, designs.size(), this);
    if (curves.outcome == setCurves::stopped) {
        plots.replot();
        return false;
    }
    if (curves.outcome == setCurves::failed) {
        simulationFailed(simulationFailedMessage(curves.failure, m));
        return true;
    }
    plots.addPredictions(curves.sets, m);
    plots.addMarkers(design.observationTimes);
    plots.show();
    return true;
}

void MainWindow::plotParaDist(int x, int y)
{
    if (x < 0 || y < 0 || shownDesign < 0 || shownDesign >= designs.size())
        return;
    const designRecord &record = designs[shownDesign];
    const experimentDesign design = displayedDesign(record.constraints.design);
    // The estimates scatter about the set whose covariance they are drawn from, the set of the FIM shown.
    const parameters centre = record.parameterSets.value(design.fimSet);
    const QStringList names = flatNames(centre);
    const QVector<double> values = flatValues(centre);
    const int p = design.fim.size();

    QVector<double> xs;
    QVector<double> ys;
    if (x < std::min(p, values.size()) && y < std::min(p, values.size())) {
        for (const QVector<double> &deviation : design.parameterSamples) {
            if (deviation.size() != p)
                continue;
            xs << values[x] + deviation[x];
            ys << values[y] + deviation[y];
        }
    }
    drawScatter(ui->_5_3_cp_FIM_visualize, xs, ys, names.value(x), names.value(y), ui->_5_3_cb_lockGR->isChecked());
}

// Dragging or zooming on a selected axis moves or scales that axis alone.
void MainWindow::mousePressPK()
{
    ui->PK_plot->axisRect()->setRangeDrag(steeredOrientations(ui->PK_plot));
}

void MainWindow::mouseWheelPK()
{
    ui->PK_plot->axisRect()->setRangeZoom(steeredOrientations(ui->PK_plot));
}

void MainWindow::mousePressPD()
{
    ui->PD_plot->axisRect()->setRangeDrag(steeredOrientations(ui->PD_plot));
}

void MainWindow::mouseWheelPD()
{
    ui->PD_plot->axisRect()->setRangeZoom(steeredOrientations(ui->PD_plot));
}

void MainWindow::on__4_7_cb_PKlogPlot_toggled(bool checked)
{
    setLogarithmic(ui->PK_plot, checked);
}

void MainWindow::on__4_7_cb_PDlogPlot_toggled(bool checked)
{
    setLogarithmic(ui->PD_plot, checked);
}
