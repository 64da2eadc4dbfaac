// Tests of the step-1 tables: they match the form's items, and each built-in PD entry's formula, parameter
// names and function agree.
#include "window/mainwindow.h"
#include "window/modelcatalogue.h"
#include "window/parametergroups.h"

#include "../commontest.h"

#include <QtTest>
#include <QtWidgets>

namespace {

QStringList itemsOf(const QComboBox *combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

} // namespace

class tst_modelcatalogue : public QObject
{
    Q_OBJECT

private slots:
    void tablesFollowTheComboItems();
    void choicesNamedByTheWindow_data();
    void choicesNamedByTheWindow();
    void builtInFormulaMatchesItsFunction_data();
    void builtInFormulaMatchesItsFunction();
};

void tst_modelcatalogue::tablesFollowTheComboItems()
{
    MainWindow window;
    QCOMPARE(routeChoices().size(), window.findChild<QComboBox *>("comboBox")->count());
    QCOMPARE(pkModelChoices().size(), window.findChild<QComboBox *>("comboBox_2")->count());
    QStringList catalogueItems;
    for (const pdCatalogueEntry &e : pdCatalogue())
        catalogueItems << e.itemText;
    QCOMPARE(catalogueItems, itemsOf(window.findChild<QComboBox *>("comboBox_3")));
    QVERIFY(!pdCatalogueEntryOf("emax"));   // the comparison is case-sensitive
}

// The rows that other parts of the program read by name: the volume first, Ka, KE0, the PD names.
void tst_modelcatalogue::choicesNamedByTheWindow_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QVector<double>>("guesses");
    QTest::addColumn<QStringList>("expectedNames");
    QTest::addColumn<QVector<double>>("expectedGuesses");

    const auto pk = [](int index) { return pkModelChoices()[index].pk; };
    QTest::newRow("extra-vascular") << routeChoices()[2].administration.names
                                    << routeChoices()[2].administration.guesses << QStringList{"Ka"}
                                    << QVector<double>{0.7};
    QTest::newRow("effect compartment") << effectCompartmentContent().names << effectCompartmentContent().guesses
                                        << QStringList{"KE0"} << QVector<double>{0.5};
    QTest::newRow("one compartment") << pk(1).names << pk(1).guesses << QStringList{"V", "CL"}
                                     << QVector<double>{0.9, 0.8};
    QTest::newRow("three compartment, Michaelis-Menten")
        << pk(6).names << pk(6).guesses << QStringList{"V1", "V2", "V3", "Vm", "Km", "Q1", "Q2"}
        << QVector<double>{0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7};
    QTest::newRow("concentration=time") << pk(7).names << pk(7).guesses << QStringList{} << QVector<double>{};
}

void tst_modelcatalogue::choicesNamedByTheWindow()
{
    QFETCH(QStringList, names);
    QFETCH(QVector<double>, guesses);
    QFETCH(QStringList, expectedNames);
    QFETCH(QVector<double>, expectedGuesses);

    QCOMPARE(names, expectedNames);
    QCOMPARE(guesses, expectedGuesses);
}

void tst_modelcatalogue::builtInFormulaMatchesItsFunction_data()
{
    QTest::addColumn<QString>("item");
    for (const pdCatalogueEntry &e : pdCatalogue()) {
        if (e.kind == pdChoiceKind::builtIn)
            QTest::newRow(qPrintable(e.itemText)) << e.itemText;
    }
}

// The formula is what the user sees and copies into an editor of their own; the function is what the engine
// runs. Their parameters must come in the same order and give the same effect.
void tst_modelcatalogue::builtInFormulaMatchesItsFunction()
{
    QFETCH(QString, item);
    const pdCatalogueEntry &entry = *pdCatalogueEntryOf(item);
    formulaParser formula(entry.formula);
    QCOMPARE(formula.variableNames().mid(3), entry.pdNames);
    formula.parse();

    QVector<double> values;
    for (int k = 1; k <= entry.pdNames.size(); ++k)
        values << formulaGuess(k) * (1.0 + 0.37 * k);
    for (const double C : {0.3, 1.0, 4.5}) {
        for (const double E : {0.0, 12.5}) {
            const double expected = entry.function(0.0, C, E, values).constFirst();
            const double actual = formula.evaluate(QVector<double>{0.0, C, E} + values);
            QVERIFY2(sameValue(actual, expected, relative(1e-12)),
                     qPrintable(QString("C %1, E %2: formula %3, function %4").arg(C).arg(E).arg(actual).arg(expected)));
        }
    }
    if (entry.derivative) {
        // d(dE/dt)/dE against a central difference of the rate.
        const double h = 1e-6;
        const double slope = (entry.function(0, 2.0, 30.0 + h, values)[0] - entry.function(0, 2.0, 30.0 - h, values)[0])
                             / (2 * h);
        QVERIFY(sameValue(entry.derivative(0, 2.0, 30.0, values)[0], slope, relative(1e-6)));
    }
}

QTEST_MAIN(tst_modelcatalogue)
#include "tst_modelcatalogue.moc"
