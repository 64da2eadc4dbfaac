// Step 2 of the main window: parameter guesses, confidence levels, parameters of interest and residual errors.
#include "window/mainwindow.h"

#include "results/guilog.h"
#include "window/numbertext.h"
#include "window/parametergroups.h"
#include "window/residualerror.h"

#include "ui_mainwindow.h"

#include <QSignalBlocker>

#include <algorithm>
#include <array>
#include <utility>

namespace {

// The confidence combos' prompt, last of their items; the levels 0 to 10 keep their indexes when it goes.
constexpr int confidencePrompt = 11;

QString cellText(const QTableWidget *table, int row, int column)
{
    const QTableWidgetItem *item = table->item(row, column);
    return item ? item->text() : QString();
}

void setCellText(QTableWidget *table, int row, const QString &text)
{
    if (QTableWidgetItem *item = table->item(row, 0))
        item->setText(text);
    else
        table->setItem(row, 0, new QTableWidgetItem(text));
}

// The confidence and interest frame appears once every guess is a number; nothing hides it again.
void revealWhenAllGuessesAreNumbers(Ui_MainWindow &ui)
{
    const QTableWidget *table = ui._2_0_tw_paraGuess;
    for (int r = 0; r < table->rowCount(); ++r) {
        if (!finiteNumber(cellText(table, r, 0)))
            return;
    }
    ui._2_frame_2->show();
}

bool chosen(const QComboBox *combo, int prompt)
{
    return combo->currentIndex() >= 0 && combo->currentIndex() < prompt;
}

// The prompt goes on the combo's first real choice. The residual-error frame appears with the last of the
// three first choices: both confidence levels and the parameters of interest.
void takeFirstChoice(Ui_MainWindow &ui, QComboBox *combo, int prompt, int index)
{
    if (combo->count() != prompt + 1 || index < 0 || index == prompt)
        return;
    combo->removeItem(prompt);
    if (chosen(ui._2_0_cb_confGuess_PK, confidencePrompt) && chosen(ui._2_0_cb_confGuess_PD, confidencePrompt)
        && chosen(ui._2_0_cb_paraInterests, interestPrompt)) {
        ui._2_frame_3->show();
        // Only now does the frame's column take its share of the width: before, the share would stay empty while the
        // guess table beside it cut its header short.
        ui.gridLayout_4->setColumnStretch(2, 1);
    }
}

// The error inputs of one kind of measurement, and the step-4 fields and model members of the SDs they give.
struct measurementInputs
{
    const char *name;   // "PK" or "PD", as messages call the measurements
    QLineEdit *loq;
    QLineEdit *error;
    const QComboBox *kind;   // item 0: absolute; any other: percent
    QPlainTextEdit *proportionalField;
    double model::*proportional;
    QPlainTextEdit *additiveField;
    double model::*additive;
};

std::array<measurementInputs, 2> measurementInputsOf(const Ui_MainWindow &ui)
{
    return {{{"PK", ui._2_0_te_PK_LOQ, ui._2_0_te_PK_merror, ui._2_0_cb_PK_merror_kind, ui.PTE_PKprop,
              &model::pkPropSd, ui.PTE_PKadd, &model::pkAddSd},
             {"PD", ui._2_0_te_PD_LOQ, ui._2_0_te_PD_merror, ui._2_0_cb_PD_merror_kind, ui.PTE_PDprop,
              &model::pdPropSd, ui.PTE_PDadd, &model::pdAddSd}}};
}

bool inputsAreNumbers(const measurementInputs &inputs)
{
    return finiteNumber(inputs.loq->text()) && finiteNumber(inputs.error->text());
}

// Why the residual errors cannot be derived, with a way forward: the frame of the inputs is not shown until the
// choices before it are made; once shown, the inputs that hold no number are named in the order of the form, the
// first of them to be corrected first.
MainWindow::inputProblem residualErrorProblem(const Ui_MainWindow &ui)
{
    MainWindow::inputProblem problem{QStringLiteral("The residual errors are not set properly.")};
    if (ui._2_frame_3->isHidden()) {
        problem.text += QStringLiteral("\nChoose the confidence of the PK and PD guesses and the parameters to "
                                       "optimize for; then enter the limits of quantification and the measurement "
                                       "errors.");
        return problem;
    }
    const std::array<measurementInputs, 2> measurements = measurementInputsOf(ui);
    const std::pair<QLineEdit *measurementInputs::*, const char *> kinds[] = {
        {&measurementInputs::loq, " limit of quantification"}, {&measurementInputs::error, " measurement error"}};
    QStringList names;
    for (const auto &kind : kinds) {
        for (const measurementInputs &inputs : measurements) {
            QLineEdit *field = inputs.*kind.first;
            if (finiteNumber(field->text()))
                continue;
            names << QLatin1String(inputs.name) + QLatin1String(kind.second);
            if (!problem.field)
                problem.field = field;
        }
    }
    problem.text += QStringLiteral("\nEnter a number for: ") + names.join(QStringLiteral(", ")) + QLatin1Char('.');
    return problem;
}

// The field's own slot stores the value as shown (six significant digits) in every model of the record; the
// first model then gets the exact value.
void showResidualSd(MainWindow &window, QPlainTextEdit *field, double model::*sd, double value)
{
    field->setPlainText(QString::number(value, 'g', 6));
    window.designs[window.currentDesign].models[0].*sd = value;
}

} // namespace

void MainWindow::resizeParameterTables()
{
    const parameters &set = designs[currentDesign].parameterSets[0];
    const int n = flatParameterCount(set);
    qCDebug(guiLog) << n;

    QTableWidget *guesses = ui->_2_0_tw_paraGuess;
    QTableWidget *estimates = ui->_2_1_tw_paraEst;
    QTableWidget *fim = ui->_5_2_tb_FIM;
    QTableWidget *cv = ui->_4_1_tb_cv;
    guesses->setRowCount(n);
    estimates->setRowCount(n);
    fim->setRowCount(n);
    fim->setColumnCount(n);
    cv->setColumnCount(n);
    // The guess slot would read each cell back into the record, rounded to the six digits it shows, while the
    // rows below still hold the old layout.
    const QSignalBlocker quiet(guesses);
    for (int r = 0; r < n; ++r) {
        const parameterRow at = *parameterRowOf(set, r);
        const parameterGroup &group = *set.groups()[at.group];
        const QString name = group.names.value(at.position);
        guesses->setVerticalHeaderItem(r, new QTableWidgetItem(name));
        estimates->setVerticalHeaderItem(r, new QTableWidgetItem(name));
        fim->setHorizontalHeaderItem(r, new QTableWidgetItem(name));
        fim->setVerticalHeaderItem(r, new QTableWidgetItem(name));
        cv->setHorizontalHeaderItem(r, new QTableWidgetItem(name));
        // New rows too show the value the record holds: a blank cell would hide a guess that a run uses.
        const QString value = QString::number(group.values.value(at.position), 'g', 6);
        setCellText(guesses, r, value);
        setCellText(estimates, r, value);
    }
    // Without a parameter nothing has been guessed yet.
    if (n > 0)
        revealWhenAllGuessesAreNumbers(*ui);
}

void MainWindow::on__2_0_tw_paraGuess_cellChanged(int row, int column)
{
    revealWhenAllGuessesAreNumbers(*ui);

    // An emptied cell keeps the record's value; step 2 cannot be left until the cell holds a number again.
    const QString text = cellText(ui->_2_0_tw_paraGuess, row, column);
    if (text.isEmpty())
        return;
    parameters &set = designs[currentDesign].parameterSets[0];
    const std::optional<parameterRow> at = parameterRowOf(set, row);
    if (!at)
        return;
    QVector<double> &values = set.groups()[at->group]->values;
    if (at->position < values.size())
        values[at->position] = finiteNumber(text).value_or(0.0);
}

MainWindow::inputProblem MainWindow::stepTwoInputProblem() const
{
    inputProblem problem;
    const parameters &set = designs[currentDesign].parameterSets[0];
    const QTableWidget *table = ui->_2_0_tw_paraGuess;
    for (int r = 0; r < table->rowCount(); ++r) {
        const std::optional<parameterRow> at = parameterRowOf(set, r);
        if (at && !finiteNumber(cellText(table, r, 0)))
            problem.text =
                set.groups()[at->group]->names.value(at->position) + QStringLiteral("parameter has a problem");
    }
    const std::array<measurementInputs, 2> measurements = measurementInputsOf(*ui);
    if (!std::all_of(measurements.cbegin(), measurements.cend(), inputsAreNumbers))
        problem = residualErrorProblem(*ui);
    return problem;
}

void MainWindow::on__2_0_cb_paraInterests_currentIndexChanged(int index)
{
    ui->_2_1_cb_paraInterests->setCurrentIndex(index);
    for (parameters &set : designs[currentDesign].parameterSets)
        applyInterestChoice(set, index);
    takeFirstChoice(*ui, ui->_2_0_cb_paraInterests, interestPrompt, index);
}

void MainWindow::on__2_0_cb_confGuess_PK_currentIndexChanged(int index)
{
    takeFirstChoice(*ui, ui->_2_0_cb_confGuess_PK, confidencePrompt, index);
}

void MainWindow::on__2_0_cb_confGuess_PD_currentIndexChanged(int index)
{
    takeFirstChoice(*ui, ui->_2_0_cb_confGuess_PD, confidencePrompt, index);
}

// The first PK level keeps its name "certain" when it is activated or a blank item shows up.
void MainWindow::on__2_0_cb_confGuess_PK_activated(int index)
{
    if (index == 0)
        ui->_2_0_cb_confGuess_PK->setItemText(0, QStringLiteral("certain"));
}

void MainWindow::on__2_0_cb_confGuess_PK_activated(const QString &text)
{
    on__2_0_cb_confGuess_PK_highlighted(text);
}

void MainWindow::on__2_0_cb_confGuess_PK_highlighted(const QString &text)
{
    if (text == QLatin1String(" "))
        ui->_2_0_cb_confGuess_PK->setItemText(0, QStringLiteral("certain"));
}

void MainWindow::readResidualErrors()
{
    const std::array<measurementInputs, 2> measurements = measurementInputsOf(*ui);
    for (const measurementInputs &inputs : measurements) {
        if (!inputsAreNumbers(inputs))
            return;
    }
    for (const measurementInputs &inputs : measurements) {
        const residualSd sd = residualSdFrom(*finiteNumber(inputs.error->text()), *finiteNumber(inputs.loq->text()),
                                             inputs.kind->currentIndex() != 0);
        showResidualSd(*this, inputs.proportionalField, inputs.proportional, sd.proportional);
        showResidualSd(*this, inputs.additiveField, inputs.additive, sd.additive);
    }
}

void MainWindow::on__2_0_te_PK_LOQ_textChanged()
{
    readResidualErrors();
}

void MainWindow::on__2_0_te_PD_LOQ_textChanged()
{
    readResidualErrors();
}

void MainWindow::on__2_0_te_PK_merror_textChanged()
{
    readResidualErrors();
}

void MainWindow::on__2_0_te_PD_merror_textChanged()
{
    readResidualErrors();
}

void MainWindow::on__2_0_cb_PK_merror_kind_currentIndexChanged(int)
{
    readResidualErrors();
}

void MainWindow::on__2_0_cb_PD_merror_kind_currentIndexChanged(int)
{
    readResidualErrors();
}
