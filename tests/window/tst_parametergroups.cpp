// Tests of how the study input builds parameter groups: rebuilding, interest flags and the flat table rows.
#include "window/parametergroups.h"

#include <QtTest>

#include <optional>

// Registering std::optional<int> as a metatype lets it be a QTest data column and be read back
// with QFETCH in rowsFollowTheCounts.
Q_DECLARE_METATYPE(std::optional<int>)

namespace {

// A set with every group filled, its flags all `flag`.
parameters fullSet(bool flag)
{
    // Groups are filled in the order administration, PK, effect compartment, PD, which the tests
    // take to be indices 0 to 3 of groups().
    parameters set;
    rebuildGroup(set.administration, {"Ka"}, {0.7});
    rebuildGroup(set.pk, {"V", "CL"}, {0.9, 0.8});
    rebuildGroup(set.effectCompartment, {"KE0"}, {0.5});
    rebuildGroup(set.pd, {"EC50", "EMAX"}, {0.766, 1.532});
    for (parameterGroup *g : set.groups())
        g->interested.fill(flag);
    return set;
}

// Returning the vector lets QCOMPARE check every flag of a group against one expected vector in a
// single comparison.
QVector<bool> flagsOf(const parameterGroup &g)
{
    return g.interested;
}

} // namespace

class tst_parametergroups : public QObject
{
    Q_OBJECT

private slots:
    void rebuildReplacesTheWholeGroup_data();
    void rebuildReplacesTheWholeGroup();
    void interestChoiceSetsEverySide_data();
    void interestChoiceSetsEverySide();
    void stepOneClearsOnlyExcludedSides_data();
    void stepOneClearsOnlyExcludedSides();
    void rowsFollowTheCounts_data();
    void rowsFollowTheCounts();
};

void tst_parametergroups::rebuildReplacesTheWholeGroup_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QVector<double>>("guesses");

    // The three rows take the old three-entry group to four entries, to one entry, and to none.
    QTest::newRow("grows") << QStringList{"V1", "V2", "CL", "Q1"} << QVector<double>{0.1, 0.2, 0.3, 0.4};
    QTest::newRow("shrinks") << QStringList{"Ka"} << QVector<double>{0.7};
    QTest::newRow("emptied") << QStringList{} << QVector<double>{};
}

void tst_parametergroups::rebuildReplacesTheWholeGroup()
{
    QFETCH(QStringList, names);
    QFETCH(QVector<double>, guesses);

    // An old group with other names, values and cleared flags leaves nothing behind.
    parameterGroup g;
    g.names = QStringList{"A", "B", "C"};
    g.count = 3;
    g.values = {5, 6, 7};
    g.interested = {false, false, false};

    rebuildGroup(g, names, guesses);
    QCOMPARE(g.count, names.size());
    QCOMPARE(g.names, names);
    QCOMPARE(g.values, guesses);
    // A rebuilt group starts with one true flag per name, for example four trues for the "grows"
    // row.
    QCOMPARE(g.interested, QVector<bool>(names.size(), true));
}

void tst_parametergroups::interestChoiceSetsEverySide_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<bool>("before");
    QTest::addColumn<QVector<bool>>("groupFlags");   // administration, PK, effect compartment, PD

    // Starting from cleared flags shows that the "all" choice sets them, rather than only leaving
    // them alone.
    QTest::newRow("all parameters") << int(interestAll) << false << QVector<bool>{true, true, true, true};
    // KE0 counts with the PD side.
    QTest::newRow("PK parameters only") << int(interestPkOnly) << true << QVector<bool>{true, true, false, false};
    QTest::newRow("PD parameters only") << int(interestPdOnly) << true << QVector<bool>{false, false, true, true};
    // The two prompt rows start from opposite flags, so a prompt that forced either value would
    // fail one of them.
    QTest::newRow("prompt leaves flags, cleared") << int(interestPrompt) << false
                                                  << QVector<bool>{false, false, false, false};
    QTest::newRow("prompt leaves flags, set") << int(interestPrompt) << true << QVector<bool>{true, true, true, true};
}

void tst_parametergroups::interestChoiceSetsEverySide()
{
    QFETCH(int, choice);
    QFETCH(bool, before);
    QFETCH(QVector<bool>, groupFlags);

    parameters set = fullSet(before);
    applyInterestChoice(set, choice);
    const auto groups = set.groups();
    // The expected vector takes its length from each group's count, so the PK group with count 2
    // must hold exactly two flags of the expected value.
    for (int g = 0; g < 4; ++g)
        QCOMPARE(flagsOf(*groups[g]), QVector<bool>(groups[g]->count, groupFlags[g]));
}

void tst_parametergroups::stepOneClearsOnlyExcludedSides_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<int>("group");
    QTest::addColumn<bool>("flag");

    // The rows show the effect compartment (group 2) on the PD side: it keeps its flags under PD
    // only and loses them under PK only.
    QTest::newRow("Ka under PD only") << int(interestPdOnly) << 0 << false;
    QTest::newRow("PK under PD only") << int(interestPdOnly) << 1 << false;
    QTest::newRow("KE0 under PD only") << int(interestPdOnly) << 2 << true;
    QTest::newRow("KE0 under PK only") << int(interestPkOnly) << 2 << false;
    QTest::newRow("PD under PK only") << int(interestPkOnly) << 3 << false;
    QTest::newRow("Ka under PK only") << int(interestPkOnly) << 0 << true;
    QTest::newRow("KE0 under all") << int(interestAll) << 2 << true;
    QTest::newRow("PD before any choice") << int(interestPrompt) << 3 << true;
}

void tst_parametergroups::stepOneClearsOnlyExcludedSides()
{
    QFETCH(int, choice);
    QFETCH(int, group);
    QFETCH(bool, flag);

    parameters set = fullSet(true);
    parameterGroup &g = *set.groups()[group];
    // Every group starts all true, so a cleared group shows that its side is excluded by the
    // choice.
    clearExcludedInterest(g, sideOfGroup(group), choice);
    QCOMPARE(flagsOf(g), QVector<bool>(g.count, flag));
}

void tst_parametergroups::rowsFollowTheCounts_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<std::optional<int>>("group");
    QTest::addColumn<int>("position");

    // Counts 1, 2, 0, 2; the PK group holds a third value and the effect compartment a name beyond its count.
    QTest::newRow("Ka") << 0 << std::optional<int>(0) << 0;
    QTest::newRow("V") << 1 << std::optional<int>(1) << 0;
    QTest::newRow("CL") << 2 << std::optional<int>(1) << 1;
    QTest::newRow("first PD, past an empty group") << 3 << std::optional<int>(3) << 0;
    QTest::newRow("last PD") << 4 << std::optional<int>(3) << 1;
    // The total is 5, so row 5 and negative rows give no row, and the position column goes unread.
    QTest::newRow("beyond the parameters") << 5 << std::optional<int>() << 0;
    QTest::newRow("negative") << -1 << std::optional<int>() << 0;
}

void tst_parametergroups::rowsFollowTheCounts()
{
    QFETCH(int, row);
    QFETCH(std::optional<int>, group);
    QFETCH(int, position);

    parameters set;
    rebuildGroup(set.administration, {"Ka"}, {0.7});
    rebuildGroup(set.pk, {"V", "CL"}, {0.9, 0.8});
    // The extra value and the bare KE0 name raise no count, so the flat count stays 1 + 2 + 0 + 2
    // = 5.
    set.pk.values << 3.0;
    set.effectCompartment.names = QStringList{"KE0"};
    rebuildGroup(set.pd, {"EC50", "EMAX"}, {0.766, 1.532});
    QCOMPARE(flatParameterCount(set), 5);

    const std::optional<parameterRow> at = parameterRowOf(set, row);
    // Presence is compared first, so a result that comes back empty when a row is expected fails
    // before any field is read.
    QCOMPARE(at.has_value(), group.has_value());
    if (at) {
        QCOMPARE(at->group, *group);
        QCOMPARE(at->position, position);
    }
}

// The tests need no QApplication, so the appless main is enough, and the moc include supplies the
// Q_OBJECT code for this class.
QTEST_APPLESS_MAIN(tst_parametergroups)
#include "tst_parametergroups.moc"
