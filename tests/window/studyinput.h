// Test helper that enters a study into the main window through its widgets, the way a user would: each call
// sets one widget and lets the window's slots run.
#pragma once

#include "window/mainwindow.h"

#include <QtWidgets>

namespace studyInput {

// The window's widget of that name and class; a missing one ends the test run, since a name is API.
template <class Widget>
Widget *widget(const MainWindow *window, const char *name)
{
    Widget *child = window->findChild<Widget *>(QString::fromLatin1(name));
    if (!child)
        qFatal("The window has no %s named %s", Widget::staticMetaObject.className(), name);
    return child;
}

// Step 1. Route and PK model by their combo index (model::route, model::pkModel).
inline void chooseRoute(MainWindow *window, int route)
{
    widget<QComboBox>(window, "comboBox")->setCurrentIndex(route);
}

inline void choosePkModel(MainWindow *window, int pkModel)
{
    widget<QComboBox>(window, "comboBox_2")->setCurrentIndex(pkModel);
}

inline void useEffectCompartment(MainWindow *window, bool use)
{
    widget<QCheckBox>(window, "checkBox")->setChecked(use);
}

// The PD model by its item text; false when the combo has no such item.
inline bool choosePdModel(MainWindow *window, const QString &itemText)
{
    auto *combo = widget<QComboBox>(window, "comboBox_3");
    const int index = combo->findText(itemText, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0)
        return false;
    combo->setCurrentIndex(index);
    return true;
}

// The user PD formula (E= or dE/dt=) and the E(t=0) of a user ODE.
inline void typePdFormula(MainWindow *window, const QString &formula)
{
    widget<QTextEdit>(window, "textEdit_2")->setPlainText(formula);
}

inline void typeInitialEffect(MainWindow *window, const QString &formula)
{
    widget<QTextEdit>(window, "textEdit_3")->setPlainText(formula);
}

// Step 2. One cell of the guess table, by its row in the order administration, PK, effect compartment, PD.
inline void typeGuess(MainWindow *window, int row, const QString &text)
{
    auto *table = widget<QTableWidget>(window, "_2_0_tw_paraGuess");
    if (QTableWidgetItem *item = table->item(row, 0))
        item->setText(text);
    else
        table->setItem(row, 0, new QTableWidgetItem(text));
}

// Rows 0, 1, ... in turn.
inline void typeGuesses(MainWindow *window, const QStringList &texts)
{
    for (int row = 0; row < texts.size(); ++row)
        typeGuess(window, row, texts[row]);
}

// Levels 0 ("certain") to 10. Under "Only PK (no PD model)" the PD level is already "certain".
inline void chooseConfidence(MainWindow *window, int pkLevel, int pdLevel)
{
    widget<QComboBox>(window, "_2_0_cb_confGuess_PK")->setCurrentIndex(pkLevel);
    widget<QComboBox>(window, "_2_0_cb_confGuess_PD")->setCurrentIndex(pdLevel);
}

// 0 "all parameters", 1 "PK parameters only", 2 "PD parameters only".
inline void chooseParametersOfInterest(MainWindow *window, int choice)
{
    widget<QComboBox>(window, "_2_0_cb_paraInterests")->setCurrentIndex(choice);
}

// The error inputs of one kind of measurement, as typed.
struct measurementError
{
    QString loq;
    QString error;
    bool percent;
};

// Under "Only PK (no PD model)" the PD inputs are hidden and already hold numbers: pass pd as nullptr.
inline void enterResidualErrors(MainWindow *window, const measurementError &pk, const measurementError *pd)
{
    widget<QComboBox>(window, "_2_0_cb_PK_merror_kind")->setCurrentIndex(pk.percent ? 1 : 0);
    widget<QLineEdit>(window, "_2_0_te_PK_LOQ")->setText(pk.loq);
    widget<QLineEdit>(window, "_2_0_te_PK_merror")->setText(pk.error);
    if (!pd)
        return;
    widget<QComboBox>(window, "_2_0_cb_PD_merror_kind")->setCurrentIndex(pd->percent ? 1 : 0);
    widget<QLineEdit>(window, "_2_0_te_PD_LOQ")->setText(pd->loq);
    widget<QLineEdit>(window, "_2_0_te_PD_merror")->setText(pd->error);
}

// A complete steps 1 and 2: extra-vascular doses, one compartment with linear elimination, Emax, the guesses
// Ka 1, V 10, CL 2, EC50 5, EMAX 100, PK and PD confidence "within plus or minus 30%", all parameters of
// interest, PK error 10% with LOQ 0.05, PD error 2 (absolute) with LOQ 1.
inline void enterExampleStudy(MainWindow *window)
{
    chooseRoute(window, 2);
    choosePkModel(window, 1);
    choosePdModel(window, QStringLiteral("Emax"));
    // The page change lists the PD parameters in the guess table when step 1 is left; a route change does too.
    chooseRoute(window, 1);
    chooseRoute(window, 2);
    typeGuesses(window, {"1", "10", "2", "5", "100"});
    chooseConfidence(window, 2, 2);
    chooseParametersOfInterest(window, 0);
    const measurementError pd{"1", "2", false};
    enterResidualErrors(window, {"0.05", "10", true}, &pd);
}

} // namespace studyInput
