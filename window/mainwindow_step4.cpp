// Step 4 of the main window: the option button, the ODE solver, the candidate time grid and dose levels, the
// robust parameter sets and the residual-error fields.
#include "window/mainwindow.h"

#include "design/designrecord.h"
#include "design/matrixtext.h"
#include "design/random.h"
#include "design/robustparametersets.h"
#include "results/guilog.h"
#include "window/numbertext.h"
#include "window/residualfields.h"

#include "ui_mainwindow.h"

#include <QSignalBlocker>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

std::array<residualField, 4> residualFieldsOf(const Ui_MainWindow &ui)
{
    return {{{ui.PTE_PKadd, &model::pkAddSd, true, "PK Additive Error"},
             {ui.PTE_PDadd, &model::pdAddSd, true, "PD Additive Error"},
             {ui.PTE_PKprop, &model::pkPropSd, false, "PK Proportional Error"},
             {ui.PTE_PDprop, &model::pdPropSd, false, "PD Proportional Error"}}};
}

namespace {

// Beyond this many points a grid laid at a fixed spacing is not built: the window would stall building, showing and
// scoring it.
constexpr double maxTimeGridPoints = 100000;

// Significant digits of a spacing or count the notice proposes.
constexpr int proposedDigits = 3;

// Candidate times per line of the grid text. Qt lays out a line of text as a whole, and of many lines only those on
// screen: one line of 100,000 times takes it a fifth of a second and more at every key, lines of 1000 a few
// milliseconds.
constexpr int timesPerLine = 1000;

// A spacing field holding nothing but blanks leaves the grid to the number of points.
bool blank(const QString &spacingText)
{
    return spacingText.trimmed().isEmpty();
}

// The spacing (h) the field spells when its whole text is one finite number greater than 0.
std::optional<double> typedSpacing(const QString &spacingText)
{
    const std::optional<double> spacing = finiteNumber(spacingText);
    if (!spacing || *spacing <= 0.0)
        return std::nullopt;
    return spacing;
}

bool windowsFinite(const opt_constrains &c)
{
    const QVector<double> times = c.windowStarts + c.windowEnds;
    return std::all_of(times.begin(), times.end(), isFiniteValue);
}

// The finest spacing (h) whose grid keeps within maxTimeGridPoints points and still advances the latest window time
// (below 2^-51 of it an addition can round to no step at all).
double finestSpacing(const opt_constrains &c)
{
    double latest = 0.0;
    for (double t : c.windowStarts + c.windowEnds)
        latest = std::max(latest, std::fabs(t));
    return std::max(c.coveredTime() / maxTimeGridPoints, std::ldexp(latest, -51));
}

// The coarsest spacing (h) that still lays a point: the spacing restarts between every two window boundaries, so it
// must fit the longest such interval inside a window.
double coarsestSpacing(const opt_constrains &c)
{
    double longest = 0.0;
    for (const coveredStretch &interval : c.coveredIntervals())
        longest = std::max(longest, interval.end - interval.start);
    return longest;
}

// The fewest points spread evenly that still lay one: their spacing, the covered time over the count, must fit the
// longest stretch the windows cover without a gap.
int fewestPoints(const opt_constrains &c)
{
    const QVector<coveredStretch> intervals = c.coveredIntervals();
    double longest = 0.0;
    double stretchStart = 0.0;
    for (int i = 0; i < intervals.size(); ++i) {
        if (i == 0 || intervals[i].start != intervals[i - 1].end)
            stretchStart = intervals[i].start;
        longest = std::max(longest, intervals[i].end - stretchStart);
    }
    const double covered = c.coveredTime();
    int count = std::max(1, int(covered / longest));
    while (covered / count > longest)
        ++count;
    return count;
}

// `limit` to proposedDigits significant digits, on the side of it where a grid is laid: rounded up for the finest
// spacing, down for the coarsest. Built as digits times a power of ten, so the text typed back is the same double.
QString proposedValue(double limit, bool up)
{
    const int exponent = int(std::floor(std::log10(limit))) - (proposedDigits - 1);
    const double power = std::pow(10.0, std::abs(exponent));
    const auto fromDigits = [exponent, power](double digits) {
        return exponent >= 0 ? digits * power : digits / power;
    };
    double digits = std::round(exponent >= 0 ? limit / power : limit * power);
    if (up ? fromDigits(digits) < limit : fromDigits(digits) > limit)
        digits += up ? 1.0 : -1.0;
    return QString::number(fromDigits(digits), 'g', 6);
}

// Lays the grid of the step-4 setting (the spacing typed, or `count` points while the spacing field is blank) over
// the windows, or says why it lays none: which setting, and from which value on it would. A grid is not kept from
// earlier windows or settings: without one the run is refused. Windows that are not finite get no grid and no word
// here, as the schedule check names them.
QString layTimeGrid(opt_constrains &c, int count, const QString &typed)
{
    c.timeGrid.clear();
    const std::optional<double> typedValue = typedSpacing(typed);
    if (!typedValue && !blank(typed))
        return notOneNumberText(QStringLiteral("Discrete Time Scale"), QStringLiteral("greater than 0"),
                                QStringLiteral("0.5"))
                + QStringLiteral(", or clear it to use the Number of Discrete Time.");
    const double spacing = typedValue.value_or(0.0);
    if (!windowsFinite(c))
        return QString();
    const QString spacingText = QString::number(spacing, 'g', 6);
    if (spacing > 0.0 && spacing < finestSpacing(c))
        return QStringLiteral("A Discrete Time Scale of %1 lays more than %2 candidate times in the observation time "
                              "bins: set it to %3 or more.")
                .arg(spacingText, QString::number(maxTimeGridPoints, 'f', 0), proposedValue(finestSpacing(c), true));
    c.buildTimeGrid(count, spacing);
    if (!c.timeGrid.isEmpty() || !(c.coveredTime() > 0.0))
        return QString();
    if (spacing > 0.0)
        return QStringLiteral("A Discrete Time Scale of %1 lays no candidate time in the observation time bins: set "
                              "it to %2 or less.")
                .arg(spacingText, proposedValue(coarsestSpacing(c), false));
    return QStringLiteral("A Number of Discrete Time of %1 lays no candidate time in the observation time bins: set it "
                          "to %2 or more.")
            .arg(count)
            .arg(fewestPoints(c));
}

// The SD the field's whole text spells, when a study may run with it.
std::optional<double> typedSd(const residualField &f)
{
    const std::optional<double> sd = finiteNumber(f.field->toPlainText());
    if (!sd || !(f.additive ? acceptableAdditiveSd(*sd) : acceptableProportionalSd(*sd)))
        return std::nullopt;
    return sd;
}

// The grid as text: ", " between times, and a line break after the comma that follows every timesPerLine-th.
QString gridText(const QVector<double> &grid)
{
    QStringList lines;
    for (int first = 0; first < grid.size(); first += timesPerLine)
        lines << rowToText(grid.mid(first, timesPerLine));
    return lines.join(QStringLiteral(",\n"));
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
    // The count chosen now is the one a cleared spacing leaves in force.
    countReplacedBySpacing.reset();
    // A blank spacing field leaves the grid to the count; its slot lays the grid.
    ui->_4_te_discreteTimeScale->clear();
}

void MainWindow::on__4_te_discreteTimeScale_textChanged()
{
    const QString text = ui->_4_te_discreteTimeScale->toPlainText();
    // The count's slot would clear this field while the user is still typing in it.
    const QSignalBlocker blocker(ui->_4_sb_numDiscreteTime);
    if (typedSpacing(text) && ui->_4_sb_numDiscreteTime->value() != 0) {
        countReplacedBySpacing = ui->_4_sb_numDiscreteTime->value();
        ui->_4_sb_numDiscreteTime->setValue(0);
    } else if (blank(text) && countReplacedBySpacing) {
        ui->_4_sb_numDiscreteTime->setValue(*countReplacedBySpacing);
        countReplacedBySpacing.reset();
    }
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

QWidget *MainWindow::timeGridSetting() const
{
    if (blank(ui->_4_te_discreteTimeScale->toPlainText()))
        return ui->_4_sb_numDiscreteTime;
    return ui->_4_te_discreteTimeScale;
}

void MainWindow::rebuildTimeGrid()
{
    opt_constrains &c = designs[currentDesign].constraints;
    ui->_4_lb_timeGridProblem->setText(
            layTimeGrid(c, ui->_4_sb_numDiscreteTime->value(), ui->_4_te_discreteTimeScale->toPlainText()));
    if (c.timeGrid == shownTimeGrid)
        return;
    shownTimeGrid = c.timeGrid;
    ui->_4_te_discreteTime->setPlainText(gridText(shownTimeGrid));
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

MainWindow::inputProblem MainWindow::residualFieldProblem() const
{
    for (const residualField &f : residualFieldsOf(*ui)) {
        if (!typedSd(f))
            return {notOneNumberText(QLatin1String(f.name),
                                     f.additive ? QStringLiteral("greater than 0") : QStringLiteral("of 0 or more"),
                                     QStringLiteral("0.1"))
                            + QLatin1Char('.'),
                    f.field};
    }
    return {};
}

// A text that is no SD a study may run with leaves the models as they are: the mark names the field at once, and
// step 5 is refused while it stands, so that no run takes a value other than the one on screen. Keys typed on the
// way to a number ("0" of "0.3") store nothing either.
void MainWindow::storeResidualSd(const QPlainTextEdit *field)
{
    for (const residualField &f : residualFieldsOf(*ui)) {
        if (f.field != field)
            continue;
        if (const std::optional<double> sd = typedSd(f)) {
            for (model &m : designs[currentDesign].models)
                m.*f.sd = *sd;
        }
    }
    ui->_4_lb_residualErrorProblem->setText(residualFieldProblem().text);
}

void MainWindow::on_PTE_PKadd_textChanged()
{
    storeResidualSd(ui->PTE_PKadd);
}

void MainWindow::on_PTE_PDadd_textChanged()
{
    storeResidualSd(ui->PTE_PDadd);
}

void MainWindow::on_PTE_PKprop_textChanged()
{
    storeResidualSd(ui->PTE_PKprop);
}

void MainWindow::on_PTE_PDprop_textChanged()
{
    storeResidualSd(ui->PTE_PDprop);
}
