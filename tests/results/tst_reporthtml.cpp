// Tests of the report text: whole reports of two studies, the time texts per unit, the model lines and escaping.
#include "results/reporthtml.h"

#include "reportrecords.h"

#include <QtTest>

#include <functional>
#include <limits>

using recordEdit = std::function<void(designRecord &)>;
// QFETCH needs these types registered with the meta-type system, so data columns can hold a
// std::function edit and a whole designRecord.
Q_DECLARE_METATYPE(recordEdit)
Q_DECLARE_METATYPE(designRecord)

class tst_reporthtml : public QObject
{
    Q_OBJECT

private slots:
    void wholeReport_data();
    void wholeReport();
    void timeText_data();
    void timeText();
    void structureOfTheModel_data();
    void structureOfTheModel();
    void escapesWhatTheUserTyped_data();
    void escapesWhatTheUserTyped();
    void dosesWithoutAmountsAreLeftOut();
    void predictedCvRow_data();
    void predictedCvRow();
};

// Two complete studies are compared character for character, so any change of spacing, line break,
// order or heading in the report fails here.
void tst_reporthtml::wholeReport_data()
{
    QTest::addColumn<designRecord>("record");
    QTest::addColumn<int>("timeUnit");
    QTest::addColumn<QString>("dosageUnit");
    QTest::addColumn<QString>("expected");

    // The dosage unit follows the amount with no space ("100mg"). The table ends without a newline
    // before the Optimized Design heading. The dose at time zero gets one trailing space before
    // <br>, and later doses get two, as reportTimeText writes them.
    QTest::newRow("oral, hours") << oralStudy() << int(timeHours) << "mg"
        << "<center><H1>Vuviz eror</H1></center>\n"
           "__insert__PKPLOT__here__\n"
           "__insert__PDPLOT__here__\n"
           "<H3>Structure of the Model</H3>\n"
           "PK model: 1 compartment linear elimination<br>\n"
           "PD model: EMAX*C/(EC50+C)<br>\n"
           "Administration route: po\n"
           "<H3>Model Parameters</H3>\n"
           "<table border=1><tr><td></td>\n"
           "<td>ka</td><td>V</td><td>CL</td><td>EC50</td><td>EMAX</td></tr>\n"
           "<tr><td>Best Guess</td><td>1.2</td><td>10</td><td>2</td><td>1.5</td><td>80</td></tr>\n"
           "<tr><td>Predicted CV</td>\n"
           "<td>13%</td><td>25%</td><td>40%</td><td>5%</td><td>-33%</td></tr></table>"
           "<H3>Optimized Design</H3>\n"
           "<H4>Dosing Scheme</H4>\n"
           "100mg at 0hr <br>\n"
           "50mg at 12hr  <br>\n"
           "<H4>Observation Time</H4>\n"
           "30min  2hr  2hr15min  24hr  ";

    // With days as the unit, time zero is written as a bare "0 ", and 1.5 days as "1day12hr".
    QTest::newRow("infusion, days") << infusionStudy() << int(timeDays) << "mg/kg"
        << "<center><H1>Vuviz eror</H1></center>\n"
           "__insert__PKPLOT__here__\n"
           "__insert__PDPLOT__here__\n"
           "<H3>Structure of the Model</H3>\n"
           "PK model: 2 compartment linear elimination<br>\n"
           "PD model: E0-IMAX*C/(IC50+C)<br>\n"
           "with effect compartment<br>\n"
           "Administration route: iv infusion\n"
           "<H3>Model Parameters</H3>\n"
           "<table border=1><tr><td></td>\n"
           "<td>V1</td><td>V2</td><td>CL</td><td>Q1</td><td>ke0</td><td>E0</td><td>IMAX</td><td>IC50</td></tr>\n"
           "<tr><td>Best Guess</td><td>10</td><td>30</td><td>4</td><td>6</td><td>0.7</td><td>100</td><td>60</td>"
           "<td>3</td></tr>\n"
           "<tr><td>Predicted CV</td>\n"
           "<td>10%</td><td>46%</td><td>20%</td><td>35%</td><td>150%</td><td>2%</td><td>30%</td><td>61%</td>"
           "</tr></table>"
           "<H3>Optimized Design</H3>\n"
           "<H4>Dosing Scheme</H4>\n"
           "200mg/kg at 0 <br>\n"
           "200mg/kg at 1day12hr  <br>\n"
           "<H4>Observation Time</H4>\n"
           "6hr  1day  2day12hr  7day  ";
}

void tst_reporthtml::wholeReport()
{
    QFETCH(designRecord, record);
    QFETCH(int, timeUnit);
    QFETCH(QString, dosageUnit);
    QFETCH(QString, expected);

    const QString html = reportHtml(record, timeUnit, dosageUnit);
    QCOMPARE(html, expected);
    // The PDF output puts one plot at each marker line.
    QCOMPARE(html.count(pkPlotMarker + '\n'), 1);
    QCOMPARE(html.count(pdPlotMarker + '\n'), 1);
}

void tst_reporthtml::timeText_data()
{
    QTest::addColumn<double>("t");
    QTest::addColumn<int>("unit");
    QTest::addColumn<QString>("text");

    // Unitless times keep six significant digits and end in a comma and two spaces.
    QTest::newRow("unitless 0.1") << 0.1 << int(timeUnitless) << "0.1,  ";
    QTest::newRow("unitless 24") << 24.0 << int(timeUnitless) << "24,  ";
    QTest::newRow("unitless six digits") << 1.23456789 << int(timeUnitless) << "1.23457,  ";
    // Zero in a unit ends in a single space, other times in two.
    QTest::newRow("hours 0") << 0.0 << int(timeHours) << "0hr ";
    QTest::newRow("hours 0.5") << 0.5 << int(timeHours) << "30min  ";
    QTest::newRow("hours 2") << 2.0 << int(timeHours) << "2hr  ";
    QTest::newRow("hours 2.25") << 2.25 << int(timeHours) << "2hr15min  ";
    // 1.9999 hr is 1 hr and 59.994 min. The minutes round to 60 and are not carried into a second
    // hour.
    QTest::newRow("hours 1.9999, no carry") << 1.9999 << int(timeHours) << "1hr60min  ";
    // 0.001 hr is 0.06 min, which rounds to zero and is written as a zero time.
    QTest::newRow("hours 0.001 rounds to 0") << 0.001 << int(timeHours) << "0hr ";
    QTest::newRow("days 0") << 0.0 << int(timeDays) << "0 ";
    // Half a day has no day part and is written in hours alone.
    QTest::newRow("days 0.5") << 0.5 << int(timeDays) << "12hr  ";
    QTest::newRow("days 3") << 3.0 << int(timeDays) << "3day  ";
    QTest::newRow("days 1.25") << 1.25 << int(timeDays) << "1day6hr  ";
    QTest::newRow("minutes 0") << 0.0 << int(timeMinutes) << "0min ";
    QTest::newRow("minutes 1.5") << 1.5 << int(timeMinutes) << "1min30sec  ";
    QTest::newRow("minutes 0.25") << 0.25 << int(timeMinutes) << "15sec  ";
    // With minutes as the unit, 90 stays in minutes and is not turned into hours.
    QTest::newRow("minutes 90") << 90.0 << int(timeMinutes) << "90min  ";
    // 0.375 hr is 22.5 min, and the half rounds up to 23.
    QTest::newRow("hours, 22.5 min rounds up") << 0.375 << int(timeHours) << "23min  ";
}

void tst_reporthtml::timeText()
{
    QFETCH(double, t);
    QFETCH(int, unit);
    QFETCH(QString, text);
    QCOMPARE(reportTimeText(t, unit), text);
}

void tst_reporthtml::structureOfTheModel_data()
{
    // As the rows give them, pkModel 1 to 3 are linear models of that many compartments, 4 to 6
    // are MM models of 1 to 3, and 7 writes no PK line. Route 1 is iv bolus, 2 is po and 3 is iv
    // infusion. Route 0 writes no route line.
    QTest::addColumn<int>("pkModel");
    QTest::addColumn<int>("route");
    QTest::addColumn<bool>("effectCompartment");
    QTest::addColumn<QString>("lines");

    const QString pd = "PD model: EMAX*C/(EC50+C)<br>\n";
    QTest::newRow("1 compartment, bolus") << 1 << 1 << false
        << "PK model: 1 compartment linear elimination<br>\n" + pd + "Administration route: iv bolus\n";
    QTest::newRow("3 compartment, po") << 3 << 2 << false
        << "PK model: 3 compartment linear elimination<br>\n" + pd + "Administration route: po\n";
    QTest::newRow("1 compartment MM") << 4 << 1 << false
        << "PK model: 1 compartment MM elimination<br>\n" + pd + "Administration route: iv bolus\n";
    // The effect-compartment line comes between the PD line and the route line.
    QTest::newRow("2 compartment MM, effect compartment") << 5 << 3 << true
        << "PK model: 2 compartment MM elimination<br>\n" + pd + "with effect compartment<br>\n"
           "Administration route: iv infusion\n";
    QTest::newRow("3 compartment MM") << 6 << 2 << false
        << "PK model: 3 compartment MM elimination<br>\n" + pd + "Administration route: po\n";
    QTest::newRow("concentration = time has no PK line") << 7 << 2 << false << pd + "Administration route: po\n";
    QTest::newRow("nothing selected") << 0 << 0 << false << pd;
}

void tst_reporthtml::structureOfTheModel()
{
    QFETCH(int, pkModel);
    QFETCH(int, route);
    QFETCH(bool, effectCompartment);
    QFETCH(QString, lines);

    // Only the first model of the oral study is changed, so every difference comes from these
    // three fields.
    designRecord record = oralStudy();
    model &m = record.models[0];
    m.pkModel = pkModel;
    m.route = route;
    m.effectCompartment = effectCompartment;
    const QString html = reportHtml(record, timeHours, "mg");
    const QString head = "<H3>Structure of the Model</H3>\n";
    // The slice runs from the end of the structure heading up to the parameters heading.
    const int start = html.indexOf(head) + head.size();
    QCOMPARE(html.mid(start, html.indexOf("<H3>Model Parameters</H3>") - start), lines);
}

void tst_reporthtml::escapesWhatTheUserTyped_data()
{
    QTest::addColumn<recordEdit>("edit");
    QTest::addColumn<QString>("dosageUnit");
    QTest::addColumn<QString>("escaped");

    // Each row edits one piece of user text and expects &lt;, &gt;, &amp; and &quot; in its place.
    QTest::newRow("parameter name")
        << recordEdit([](designRecord &r) { r.parameterSets[0].pd.names[1] = "E<sub>max</sub>"; }) << "mg"
        << "<td>E&lt;sub&gt;max&lt;/sub&gt;</td>";
    QTest::newRow("formula") << recordEdit([](designRecord &r) { r.models[0].pdFormulaText = "C<EC50 & \"x\""; })
                             << "mg" << "PD model: C&lt;EC50 &amp; &quot;x&quot;<br>";
    // The edit does nothing here. The text under test is the dosage unit passed to reportHtml.
    QTest::newRow("dosage unit") << recordEdit([](designRecord &) {}) << "<b>mg</b>"
                                 << "100&lt;b&gt;mg&lt;/b&gt; at 0hr <br>";
}

void tst_reporthtml::escapesWhatTheUserTyped()
{
    QFETCH(recordEdit, edit);
    QFETCH(QString, dosageUnit);
    QFETCH(QString, escaped);

    designRecord record = oralStudy();
    // Each row's edit is applied to a fresh copy of the oral study.
    edit(record);
    const QString html = reportHtml(record, timeHours, dosageUnit);
    QVERIFY2(html.contains(escaped), qPrintable(html));
    // No raw tag or raw "<" from the edited text may survive anywhere in the report.
    QVERIFY(!html.contains("<sub>") && !html.contains("<b>") && !html.contains("C<EC50"));
}

// A design whose doses are still to be optimised has no amounts: its dose times alone write no dosing line.
void tst_reporthtml::dosesWithoutAmountsAreLeftOut()
{
    designRecord record = oralStudy();
    // The dose times stay, but without amounts the Dosing Scheme heading is followed directly by
    // the next heading.
    record.constraints.design.doseAmounts.clear();
    QVERIFY(reportHtml(record, timeHours, "mg").contains("<H4>Dosing Scheme</H4>\n<H4>Observation Time</H4>\n"));
}

void tst_reporthtml::predictedCvRow_data()
{
    QTest::addColumn<QVector<double>>("relativeErrors");
    QTest::addColumn<bool>("evaluated");
    QTest::addColumn<bool>("illConditioned");
    QTest::addColumn<QString>("cells");

    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A non-finite error is shown as "inf%" or "nan%" on a pink cell with " (?)", while the finite
    // 0.2 reads "20%".
    QTest::newRow("no usable set") << QVector<double>{inf, 0.2} << true << false
                                   << "<td bgcolor=\"pink\">inf% (?)</td><td>20%</td>";
    QTest::newRow("not a number") << QVector<double>{0.2, nan, -inf} << true << false
                                  << "<td>20%</td><td bgcolor=\"pink\">nan% (?)</td>"
                                     "<td bgcolor=\"pink\">-inf% (?)</td>";
    // A working copy carries the CVs of the design it was copied from.
    QTest::newRow("not evaluated") << QVector<double>{0.2, 0.3} << false << false << "";
    // Marked as the step-5 summary marks them: some set's FIM had no usable inverse.
    QTest::newRow("ill-conditioned") << QVector<double>{0.2, inf} << true << true
                                     << "<td>20% (?)</td><td bgcolor=\"pink\">inf% (?)</td>";
}

void tst_reporthtml::predictedCvRow()
{
    QFETCH(QVector<double>, relativeErrors);
    QFETCH(bool, evaluated);
    QFETCH(bool, illConditioned);
    QFETCH(QString, cells);

    designRecord record = oralStudy();
    record.constraints.design.relativeErrors = relativeErrors;
    record.constraints.design.evaluated = evaluated;
    record.constraints.design.illConditioned = illConditioned;
    const QString html = reportHtml(record, timeHours, "mg");
    // The expected row is the label cell, a newline, the cells, and the table's close.
    const QString row = "<tr><td>Predicted CV</td>\n" + cells + "</tr></table>";
    QVERIFY2(html.contains(row), qPrintable(html));
    // The schedule is the design's own either way.
    QVERIFY(html.contains("30min  2hr  2hr15min  24hr  "));
}

QTEST_APPLESS_MAIN(tst_reporthtml)
#include "tst_reporthtml.moc"
