// Step 1 of the main window: administration route, PK model, effect compartment, PD model and its editors.
#include "window/mainwindow.h"

#include "design/random.h"
#include "results/guilog.h"
#include "window/modelcatalogue.h"
#include "window/numbertext.h"
#include "window/parametergroups.h"

#include "ui_mainwindow.h"

#include <initializer_list>

namespace {

// A cleared combo (index -1) chooses nothing.
template <class Choice>
const Choice *choiceAt(const QVector<Choice> &choices, int index)
{
    return index >= 0 && index < choices.size() ? &choices[index] : nullptr;
}

// Sets the group when the choice gives it parameters; either way its flags follow the step-2 choice.
void applyGroupContent(parameterGroup &group, const groupContent &content, parameterSide side, int interest)
{
    if (content.setsGroup)
        rebuildGroup(group, content.names, content.guesses);
    clearExcludedInterest(group, side, interest);
}

// The user edits a PD model of their own; a built-in one is only shown, with the button that copies it into
// the user's editor. The E(t=0) editor belongs to the ODE models.
void arrangePdEditors(Ui_MainWindow &ui, bool ode, bool editable)
{
    ui.label_2->setText(ode ? QStringLiteral("dE/dt=") : QStringLiteral("E="));
    for (QWidget *w : std::initializer_list<QWidget *>{ui.textEdit_2, ui.textEdit_3, ui.label_2, ui.label_3})
        w->setEnabled(editable);
    ui.textEdit_3->setVisible(ode);
    ui.label_3->setVisible(ode);
    ui._1_modifyPDModel->setVisible(!editable);
}

// The PD group renamed after an edit of the user's formulas or a switch to them: a name it lists already keeps its
// guess and flag, a name it listed earlier in this visit of step 1 gets them back (an edit goes key by key, and a name
// may drop out on the way), any other name gets the formula guess of its position and the flag of the step-2 choice;
// a name no longer listed leaves.
void renameKeepingGuesses(parameterGroup &pd, const QStringList &names, int interest, MainWindow::guessesByName &seen)
{
    const parameterGroup old = pd;
    for (int k = 0; k < old.names.size() && k < old.values.size() && k < old.interested.size(); ++k)
        seen.insert(old.names[k], {old.values[k], old.interested[k]});
    const bool newFlag = interestFlag(interest, parameterSide::pd).value_or(true);
    QVector<double> values(names.size());
    QVector<bool> flags(names.size());
    for (int i = 0; i < names.size(); ++i) {
        const int at = old.names.indexOf(names[i]);
        const std::pair<double, bool> earlier = seen.value(names[i], {formulaGuess(i + 1), newFlag});
        values[i] = at >= 0 && at < old.values.size() ? old.values[at] : earlier.first;
        flags[i] = at >= 0 && at < old.interested.size() ? old.interested[at] : earlier.second;
    }
    rebuildGroup(pd, names, values);
    pd.interested = flags;
}

} // namespace

void MainWindow::on_comboBox_currentIndexChanged(int index)
{
    const routeChoice *choice = choiceAt(routeChoices(), index);
    if (!choice)
        return;
    if (index != routeNone)
        ui->_1_frame_2->show();
    designRecord &record = designs[currentDesign];
    record.models[0].route = index;
    applyGroupContent(record.parameterSets[0].administration, choice->administration, parameterSide::pk,
                      ui->_2_0_cb_paraInterests->currentIndex());
    if (choice->resetsPreview)
        resetPreviewDesign(0);
    resizeParameterTables();
}

void MainWindow::on_comboBox_2_currentIndexChanged(int index)
{
    const pkModelChoice *choice = choiceAt(pkModelChoices(), index);
    if (!choice)
        return;
    if (index != pkNone)
        ui->_1_frame_3->show();
    designRecord &record = designs[currentDesign];
    model &m = record.models[0];
    m.pkModel = index;
    m.pkStates = choice->states;
    m.pkOde = choice->ode;
    applyGroupContent(record.parameterSets[0].pk, choice->pk, parameterSide::pk,
                      ui->_2_0_cb_paraInterests->currentIndex());
    resizeParameterTables();
}

void MainWindow::on_checkBox_stateChanged(int state)
{
    const bool ticked = state != Qt::Unchecked;
    designRecord &record = designs[currentDesign];
    record.models[0].effectCompartment = ticked;
    const groupContent &ke0 = effectCompartmentContent();
    applyGroupContent(record.parameterSets[0].effectCompartment,
                      ticked ? ke0 : groupContent{true, {}, {}}, parameterSide::pd,
                      ui->_2_0_cb_paraInterests->currentIndex());
    resizeParameterTables();
}

void MainWindow::on_comboBox_3_currentIndexChanged(const QString &text)
{
    ui->PD_plot->setHidden(text == onlyPkItemText);
    PD_model_changed(text);
}

void MainWindow::PD_model_changed(const QString &text)
{
    ui->_1_frame_4->show();
    const bool onlyPk = text == onlyPkItemText;
    arrangePdInputs(onlyPk);

    // Widgets set below run their own slots, which write the record too: fetch the model afresh after each.
    const auto firstModel = [this]() -> model & { return designs[currentDesign].models[0]; };
    const pdCatalogueEntry *entry = pdCatalogueEntryOf(text);
    if (!entry) {
        model &m = firstModel();
        m.pdStates = 0;
        m.pdOde = false;
        m.userFormula = false;
    } else if (entry->kind == pdChoiceKind::prompt) {
        firstModel().pdModel = entry->code;
    } else {
        model &m = firstModel();
        m.pdModel = entry->code;
        m.pdKind = entry->pdKind;
        m.pdStates = 1;
        m.pdOde = entry->ode;
        m.userFormula = entry->kind == pdChoiceKind::userModel;
        if (m.userFormula) {
            // The editors keep their texts, a built-in formula among them: the parameters they name keep the
            // guesses and flags the user gave them, as after an edit of the formula.
            showEditorParameters();
        } else {
            m.pdFormulaText = entry->formula;
            m.pdFunction = entry->function;
            m.pdDerivative = entry->derivative;
            setPdParameters(entry->pdNames);
            ui->textEdit_2->setPlainText(entry->formula);
            ui->textEdit_3->setPlainText(QString::number(firstModel().pdInitial.value(0), 'g', 6));
        }
        arrangePdEditors(*ui, entry->ode, entry->kind == pdChoiceKind::userModel);
        ui->_1_frame_4->setHidden(onlyPk);
    }
    qCDebug(guiLog) << firstModel().pdModel;
}

// Steps 1 and 2 ask for PD inputs only when there are PD measurements. Without them the PD confidence and the
// parameters of interest are fixed, the PD error inputs get harmless numbers, and the effect compartment is
// unticked: a hidden KE0 that acts on nothing would make the Fisher information singular.
void MainWindow::arrangePdInputs(bool onlyPk)
{
    const std::initializer_list<QWidget *> pdInputs = {
        ui->checkBox, ui->label_29, ui->_2_0_cb_confGuess_PD, ui->label_31, ui->label_30, ui->_2_0_cb_paraInterests,
        ui->label_20, ui->label_26, ui->_2_0_te_PD_LOQ, ui->_2_0_te_PD_merror, ui->_2_0_cb_PD_merror_kind};
    for (QWidget *w : pdInputs)
        w->setHidden(onlyPk);
    if (onlyPk) {
        ui->checkBox->setChecked(false);
        ui->_2_0_cb_confGuess_PD->setCurrentIndex(0);
        ui->_2_0_cb_paraInterests->setCurrentIndex(interestAll);
        ui->_2_0_te_PD_LOQ->setText(QStringLiteral("1"));
        ui->_2_0_te_PD_merror->setText(QStringLiteral("10"));
        setTabOrder(ui->_2_0_te_PK_LOQ, ui->_2_0_te_PK_merror);
        setTabOrder(ui->_2_0_te_PK_merror, ui->_2_0_te_PD_merror);
    } else {
        if (ui->_2_0_cb_paraInterests->currentIndex() == interestPkOnly)
            ui->_2_0_cb_paraInterests->setCurrentIndex(interestPdOnly);
        setTabOrder(ui->_2_0_te_PK_LOQ, ui->_2_0_te_PD_LOQ);
        setTabOrder(ui->_2_0_te_PD_LOQ, ui->_2_0_te_PK_merror);
        setTabOrder(ui->_2_0_te_PK_merror, ui->_2_0_te_PD_merror);
    }
}

void MainWindow::on__1_modifyPDModel_clicked()
{
    // The built-in formula stays in the editor as the start of the user's own model.
    ui->comboBox_3->setCurrentIndex(designs[currentDesign].models[0].pdOde ? 2 : 1);
}

void MainWindow::setPdParameters(const QStringList &names)
{
    QVector<double> guesses(names.size());
    for (int i = 0; i < guesses.size(); ++i)
        guesses[i] = formulaGuess(i + 1);
    parameterGroup &pd = designs[currentDesign].parameterSets[0].pd;
    rebuildGroup(pd, names, guesses);
    clearExcludedInterest(pd, parameterSide::pd, ui->_2_0_cb_paraInterests->currentIndex());
    guessesOfStepOne.clear();
}

void MainWindow::showEditorParameters()
{
    const QStringList names = designs[currentDesign].models[0].formulaParameterNames();
    ui->textEdit_4->setPlainText(names.join(QLatin1Char(' ')));
    renameKeepingGuesses(designs[currentDesign].parameterSets[0].pd, names, ui->_2_0_cb_paraInterests->currentIndex(),
                         guessesOfStepOne);
}

void MainWindow::on_textEdit_2_textChanged()
{
    const QString text = ui->textEdit_2->toPlainText();
    formulaParser parser(text);
    // Every edit restarts the generator, so that the parameter sets drawn next do not depend on the typing.
    vuvizSrand(0);
    model &m = designs[currentDesign].models[0];
    m.pdFormulaText = text;
    parser.parse();
    m.pdFormula = parser;
    showEditorParameters();
    m.pdInitial = {0.0};
}

void MainWindow::on_textEdit_3_textChanged()
{
    formulaParser parser(ui->textEdit_3->toPlainText());
    parser.parse();
    designRecord &record = designs[currentDesign];
    model &m = record.models[0];
    m.pdInitialFormula = parser;
    if (m.userFormula && m.pdOde)
        showEditorParameters();
    m.pdInitial = {finiteOrZero(m.pdInitialValue(record.parameterSets[0]))};
}
