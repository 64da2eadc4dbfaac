// Tests of the combination tree's layout and of the small records beside it.
#include "design/combinationtree.h"

#include <QtTest>

namespace {

using Levels = QVector<QVector<double>>;

// Node count and the values shared by every node, per depth; fails if nodes of one depth differ or a node's
// child count is neither 0 nor its value count.
struct Layout
{
    QVector<int> nodes;
    Levels values;
};

// Depth-first, so the first node reached at a new depth is the one that appends that depth's entry
// and fixes the values every later node there is checked against; consistent is only ever AND-ed,
// so one mismatching node spoils the whole tree.
void walk(const combinationTree &node, int depth, Layout &layout, bool &consistent)
{
    if (layout.nodes.size() == depth) {
        layout.nodes.append(0);
        layout.values.append(node.values);
    }
    ++layout.nodes[depth];
    consistent = consistent && node.values == layout.values[depth]
                 && (node.children.isEmpty() || node.children.size() == node.values.size());
    for (const combinationTree &child : node.children)
        walk(child, depth + 1, layout, consistent);
}

Layout layoutOf(const combinationTree &root)
{
    Layout layout;
    bool consistent = true;
    walk(root, 0, layout, consistent);
    // Clearing the counts makes an inconsistent tree fail the comparison of node counts instead of
    // needing a check of its own.
    if (!consistent)
        layout.nodes.clear();
    return layout;
}

} // namespace

class tst_combinationTree : public QObject
{
    Q_OBJECT

private slots:
    void layout_data();
    void layout();
    void addLevelsReplacesChildrenAndReturnsTheRest();
    void valuesOnlyNodeHasNoChildren();
    void recordsKeepTheirMembersInOrder();
};

void tst_combinationTree::layout_data()
{
    QTest::addColumn<Levels>("levels");
    QTest::addColumn<QVector<int>>("nodes");
    QTest::addColumn<Levels>("values");

    const QVector<double> A{1, 2}, B{3, 4, 5}, C{6};
    QTest::newRow("one vector") << Levels{A} << QVector<int>{1, 2} << Levels{A, A};
    // Root holds A, its two children hold A again, each of those has |A| = 2 children holding B (4
    // nodes), and each of those has |B| = 3 children holding C (12 nodes); C's nodes are leaves.
    QTest::newRow("three vectors") << Levels{A, B, C} << QVector<int>{1, 2, 4, 12} << Levels{A, A, B, C};
    // The two nodes at depth 1 hold A and get one child per value; those four children hold the
    // empty level, so they have no children and C never appears.
    QTest::newRow("empty values stop the levels below")
        << Levels{A, {}, C} << QVector<int>{1, 2, 4} << Levels{A, A, {}};
    QTest::newRow("empty root") << Levels{{}, B} << QVector<int>{1} << Levels{{}};
}

void tst_combinationTree::layout()
{
    QFETCH(Levels, levels);
    QFETCH(QVector<int>, nodes);
    QFETCH(Levels, values);

    const Layout layout = layoutOf(combinationTree(levels));
    QCOMPARE(layout.nodes, nodes);
    QCOMPARE(layout.values, values);
}

void tst_combinationTree::addLevelsReplacesChildrenAndReturnsTheRest()
{
    combinationTree tree(Levels{{1, 2, 3}, {4}, {5, 6}});
    // The earlier levels {4} and {5, 6} vanish: the root keeps its three values {1, 2, 3}, each of
    // its three children holds {7}, and with one value each of those has one child holding {8, 9},
    // giving node counts 1, 3, 3; {8, 9} is also what comes back.
    QCOMPARE(tree.addLevels({{7}, {8, 9}}), Levels({{8, 9}}));
    const Layout layout = layoutOf(tree);
    QCOMPARE(layout.nodes, QVector<int>({1, 3, 3}));
    QCOMPARE(layout.values, Levels({{1, 2, 3}, {7}, {8, 9}}));

    // A single level becomes the root's children directly: three nodes holding {0}, with nothing
    // left over to return.
    QCOMPARE(tree.addLevels({{0}}), Levels());
    QCOMPARE(layoutOf(tree).nodes, QVector<int>({1, 3}));
}

void tst_combinationTree::valuesOnlyNodeHasNoChildren()
{
    const combinationTree node(QVector<double>{1.5, 2.5});
    QCOMPARE(node.values, QVector<double>({1.5, 2.5}));
    QVERIFY(node.children.isEmpty());
}

void tst_combinationTree::recordsKeepTheirMembersInOrder()
{
    // Checks that the constructor's arguments land in the record's members in the order they are
    // passed.
    const indexMask mask(3, {true, false}, 7);
    QCOMPARE(mask.firstIndex, 3);
    QCOMPARE(mask.mask, QVector<bool>({true, false}));
    QCOMPARE(mask.secondIndex, 7);

    const vectorPair pair;
    QVERIFY(pair.first.isEmpty() && pair.second.isEmpty());

    const mixedRecord record(1, 2, 0.5, 0.25, 3);
    QCOMPARE(record.firstInt, 1);
    QCOMPARE(record.secondInt, 2);
    QCOMPARE(record.firstDouble, 0.5);
    QCOMPARE(record.secondDouble, 0.25);
    QCOMPARE(record.thirdInt, 3);
}

QTEST_APPLESS_MAIN(tst_combinationTree)
#include "tst_combinationtree.moc"
