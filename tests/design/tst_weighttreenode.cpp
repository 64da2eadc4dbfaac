// Tests of the weighted search tree: values, shapes, removal, and drawing paths without repetition.
#include "design/weighttreenode.h"
#include "tests/commontest.h"

#include <QSet>
#include <QStringList>
#include <QtTest>

#include <functional>

namespace {

// The root the dose search starts from.
weightTreeNode freshRoot()
{
    weightTreeNode root;
    root.weight = 1.0;
    root.cachedValue = 1.0;
    return root;
}

// One vector of 1/L_k repeated L_k times per level.
QVector<QVector<double>> uniformTable(const QVector<int> &counts)
{
    // For counts {3, 3} the table is two rows of three values of 1/3, so at every level each child
    // gets an equal share of its parent's value.
    QVector<QVector<double>> table;
    for (int count : counts)
        table.append(QVector<double>(count, 1.0 / count));
    return table;
}

// The tree samplePath would have grown after drawing every path once, with nothing removed.
weightTreeNode grownTree(const QVector<int> &counts)
{
    // Each level resizes the node's children to that level's count and gives each child weight
    // 1/count, so with counts {2, 3} every leaf has weight 1/3 under a parent of weight 1/2.
    std::function<void(weightTreeNode &, int)> grow = [&](weightTreeNode &node, int level) {
        if (level == counts.size())
            return;
        node.children.resize(counts[level]);
        for (weightTreeNode &child : node.children) {
            child.weight = 1.0 / counts[level];
            grow(child, level + 1);
        }
    };
    weightTreeNode root = freshRoot();
    grow(root, 0);
    // The value is computed before the tree is returned, so its values reflect the grown weights
    // before the tests remove paths and compare levelValues.
    root.value();
    return root;
}

void removeAndUpdate(weightTreeNode &root, const QVector<int> &path)
{
    // removePath alone leaves the cached values unchanged, as removalLowersTheValuesAlongThePath
    // shows with the root still at 1.0. Only updateValueAlongPath lowers them, so both calls are
    // needed, in this order.
    root.removePath(path);
    root.updateValueAlongPath(path);
}

using Rows = QVector<QVector<double>>;

} // namespace

// The draw tests check samplePath and sampleExistingPath against cumulative values worked out by
// hand; the shape and value tests check build, setWeights, normalize and levelValues.
class tst_weightTreeNode : public QObject
{
    Q_OBJECT

private slots:
    void firstDrawGrowsAlongThePath();
    void removalLowersTheValuesAlongThePath();
    void emptyRemovalChangesNothing();
    void copiesAreDeep();

    void choiceFollowsCumulativeValues_data();
    void choiceFollowsCumulativeValues();
    void choiceFollowsLeavesLeft_data();
    void choiceFollowsLeavesLeft();
    void drawsEveryPathOnceThenEmpties_data();
    void drawsEveryPathOnceThenEmpties();

    void shapes_data();
    void shapes();
    void values_data();
    void values();
    void levelValuesOfUnevenSubtreesKeepTheLastChildsDepth();
};

void tst_weightTreeNode::firstDrawGrowsAlongThePath()
{
    weightTreeNode root = freshRoot();
    QVector<int> path;
    QStringList lines;
    {
        DebugLines capture;
        // Three children of 1/3 each put u = 0.5 past the first third and inside the second, so
        // both levels choose index 1. The draw prints each chosen index, and the scoped capture
        // collects those lines before the checks.
        path = root.samplePath({0.5, 0.5}, uniformTable({3, 3}));
        lines = capture.lines();
    }
    QCOMPARE(path, QVector<int>({1, 1}));
    QCOMPARE(lines, QStringList({"1", "1"}));
    // Only the node on the path gets children: siblings 0 and 2 stay leaves until a draw passes
    // through them.
    QCOMPARE(root.children.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(root.children[i].weight, 1.0 / 3);
        QCOMPARE(root.children[i].children.size(), i == 1 ? 3 : 0);
    }
    for (const weightTreeNode &leaf : root.children[1].children)
        QVERIFY(leaf.children.isEmpty());
}

void tst_weightTreeNode::removalLowersTheValuesAlongThePath()
{
    weightTreeNode root = freshRoot();
    const QVector<int> path = root.samplePath({0.5, 0.5}, uniformTable({3, 3}));

    root.removePath(path);
    QCOMPARE(root.children[1].children[1].weight, 0.0);
    // The drawn leaf now weighs 0, but the root keeps its old cached value until the path is
    // updated.
    QCOMPARE(root.cachedValue, 1.0);

    // Nine leaves of 1/9 with one gone leave 8/9. Child 1 drops from 1/3 to 1/3 · 2/3 = 2/9, while
    // child 0, off the path, keeps 1/3.
    QCOMPARE(root.updateValueAlongPath(path), 8.0 / 9);
    QCOMPARE(root.cachedValue, 8.0 / 9);
    QCOMPARE(root.children[1].cachedValue, 2.0 / 9);
    QCOMPARE(root.children[0].cachedValue, 1.0 / 3);
}

void tst_weightTreeNode::emptyRemovalChangesNothing()
{
    weightTreeNode root = grownTree({2, 2});
    // An empty path names no node, so the tree and its value of 1 stay as grown.
    root.removePath({});
    QCOMPARE(root.levelValues(), grownTree({2, 2}).levelValues());
    QCOMPARE(root.value(), 1.0);
}

void tst_weightTreeNode::copiesAreDeep()
{
    const weightTreeNode original = grownTree({2, 2});
    weightTreeNode copy = original;
    // Removing one of four leaves of 1/4 brings the copy to 0.75. The original's leaf keeps its
    // weight 0.5 and its root keeps 1.0, so the copy owns its own children.
    removeAndUpdate(copy, {1, 0});
    QCOMPARE(copy.cachedValue, 0.75);
    QCOMPARE(original.children[1].children[0].weight, 0.5);
    QCOMPARE(original.cachedValue, 1.0);
}

// One level of children with the given weights under a root of weight 1; sampleExistingPath picks one.
void tst_weightTreeNode::choiceFollowsCumulativeValues_data()
{
    QTest::addColumn<QVector<double>>("weights");
    QTest::addColumn<double>("u");
    QTest::addColumn<int>("expected");

    QTest::newRow("middle of three") << QVector<double>{1, 1, 1} << 0.5 << 1;
    // With weights {1, 1, 1} the first cumulative value is a third of the total. A u exactly there
    // stays with child 0, while 0.34, just past it, moves to child 1.
    QTest::newRow("cumulative boundary goes to the lower child") << QVector<double>{1, 1, 1} << 1.0 / 3 << 0;
    QTest::newRow("just past a boundary") << QVector<double>{1, 1, 1} << 0.34 << 1;
    // With {1, 3}, child 0 owns the first quarter of the total, so 0.26 falls to child 1.
    QTest::newRow("unequal weights") << QVector<double>{1, 3} << 0.26 << 1;
    // Child 1 adds nothing to the running sum: 0.6 of the total 2 is 1.2, which is past child 0's
    // 1 and is reached only at child 2.
    QTest::newRow("zero-valued child is passed over") << QVector<double>{1, 0, 1} << 0.6 << 2;
    QTest::newRow("u 0 picks the first child") << QVector<double>{1, 1} << 0.0 << 0;
    QTest::newRow("u 1 picks the last child") << QVector<double>{1, 1, 1} << 1.0 << 2;
    // At either end a child without value would draw a removed path again.
    QTest::newRow("u 0 skips a removed first child") << QVector<double>{0, 0, 1, 1} << 0.0 << 2;
    // The running sum reaches the total at child 1. Child 2 has no value and must not take the u =
    // 1 draw, even when rounding leaves a remainder at the end.
    QTest::newRow("u 1 rounding remainder skips a removed last child") << QVector<double>{0.1, 0.2, 0} << 1.0 << 1;
    // With no value left there is nothing to choose, and child 0 is returned.
    QTest::newRow("nothing left gives child 0") << QVector<double>{0, 0} << 0.5 << 0;
}

void tst_weightTreeNode::choiceFollowsCumulativeValues()
{
    QFETCH(QVector<double>, weights);
    QFETCH(double, u);
    QFETCH(int, expected);

    weightTreeNode root = freshRoot();
    // setWeights with depth 2 gives the root one level of leaves that carry these weights.
    root.setWeights(2, weights.size(), weights);
    QCOMPARE(root.sampleExistingPath({u}), QVector<int>({expected}));

    // A fresh root grown by samplePath, with the same weights as its one table row, must choose
    // the same child.
    weightTreeNode growing = freshRoot();
    QCOMPARE(growing.samplePath({u}, {weights}), QVector<int>({expected}));
}

void tst_weightTreeNode::choiceFollowsLeavesLeft_data()
{
    QTest::addColumn<QVector<int>>("counts");
    QTest::addColumn<QVector<QVector<int>>>("removed");
    QTest::addColumn<QVector<double>>("u");
    QTest::addColumn<QVector<int>>("expected");

    const QVector<QVector<int>> twoOfFirst{{0, 0}, {0, 1}};
    // With nothing removed, the two children hold equal halves, so 0.49 stays in child 0, and 0.5
    // across three leaves picks the middle one.
    QTest::newRow("fresh 2x3") << QVector<int>{2, 3} << QVector<QVector<int>>{} << QVector<double>{0.49, 0.5}
                               << QVector<int>{0, 1};
    // Child 0 keeps one leaf of four: it owns u[0] below 1/4.
    QTest::newRow("one leaf left under child 0") << QVector<int>{2, 3} << twoOfFirst << QVector<double>{0.24, 0.5}
                                                 << QVector<int>{0, 2};
    QTest::newRow("past it to child 1") << QVector<int>{2, 3} << twoOfFirst << QVector<double>{0.26, 0.0}
                                        << QVector<int>{1, 0};
    QTest::newRow("u 0 with child 0 exhausted") << QVector<int>{2, 3}
                                                << QVector<QVector<int>>{{0, 0}, {0, 1}, {0, 2}}
                                                << QVector<double>{0.0, 0.0} << QVector<int>{1, 0};
    QTest::newRow("u 1 with the last leaf removed") << QVector<int>{2, 3} << QVector<QVector<int>>{{1, 2}}
                                                    << QVector<double>{1.0, 1.0} << QVector<int>{1, 1};
    // Counts {3, 1, 2} give six leaves of 1/6 each. After the two removals, children 0 and 1 keep
    // 1/6 each and child 2 keeps 2/6. Then 0.3 of the 4/6 left is 0.2, past child 0's 1/6, so
    // child 1 is chosen, and below it only leaf 0 of {1, 0} is left.
    QTest::newRow("differing counts") << QVector<int>{3, 1, 2} << QVector<QVector<int>>{{0, 0, 0}, {1, 0, 1}}
                                      << QVector<double>{0.3, 0.9, 0.5} << QVector<int>{1, 0, 0};
}

void tst_weightTreeNode::choiceFollowsLeavesLeft()
{
    QFETCH(QVector<int>, counts);
    QFETCH(QVector<QVector<int>>, removed);
    QFETCH(QVector<double>, u);
    QFETCH(QVector<int>, expected);

    weightTreeNode root = grownTree(counts);
    // Each removal is followed by its update, so the values the draw reads count only the leaves
    // left.
    for (const QVector<int> &path : removed)
        removeAndUpdate(root, path);
    QCOMPARE(root.samplePath(u, uniformTable(counts)), expected);
}

// The dose search's loop: the same u may come back for every draw, and only the removals make the draws differ.
void tst_weightTreeNode::drawsEveryPathOnceThenEmpties_data()
{
    QTest::addColumn<QVector<int>>("counts");
    QTest::addColumn<QVector<double>>("u");

    QTest::newRow("3x3 middle") << QVector<int>{3, 3} << QVector<double>{0.5, 0.5};
    QTest::newRow("2x3x4") << QVector<int>{2, 3, 4} << QVector<double>{0.7, 0.2, 0.9};
    QTest::newRow("differing counts with a single level") << QVector<int>{4, 1, 2} << QVector<double>{0.3, 0.6, 0.1};
    QTest::newRow("one dose") << QVector<int>{5} << QVector<double>{0.45};
    QTest::newRow("u 0 repeated") << QVector<int>{3, 2} << QVector<double>{0.0, 0.0};
    QTest::newRow("u 1 repeated") << QVector<int>{2, 3, 4} << QVector<double>{1.0, 1.0, 1.0};
    QTest::newRow("mixed ends") << QVector<int>{3, 5} << QVector<double>{1.0, 0.0};
}

void tst_weightTreeNode::drawsEveryPathOnceThenEmpties()
{
    QFETCH(QVector<int>, counts);
    QFETCH(QVector<double>, u);

    // total is the number of distinct paths, for example 2 · 3 · 4 = 24 for the second row.
    int total = 1;
    for (int count : counts)
        total *= count;
    const QVector<QVector<double>> table = uniformTable(counts);
    weightTreeNode root = freshRoot();
    QSet<QVector<int>> drawn;
    // The bound on drawn.size() ends the loop even if the value never falls to zero; the
    // comparisons after the loop then report it.
    while (root.cachedValue > 0 && drawn.size() <= total) {
        const QVector<int> path = root.samplePath(u, table);
        QCOMPARE(path.size(), counts.size());
        for (int level = 0; level < counts.size(); ++level)
            QVERIFY(path[level] >= 0 && path[level] < counts[level]);
        QVERIFY2(!drawn.contains(path), "a removed path was drawn again");
        drawn.insert(path);
        root.removePath(path);
        // The value counts the paths left, so every remaining path is equally likely.
        QVERIFY(qAbs(root.updateValueAlongPath(path) - double(total - drawn.size()) / total) < 1e-12);
    }
    QCOMPARE(drawn.size(), total);
    // Once every path has been drawn and removed, the root's value is exactly zero.
    QCOMPARE(root.cachedValue, 0.0);
}

void tst_weightTreeNode::shapes_data()
{
    QTest::addColumn<bool>("useBuild");
    QTest::addColumn<int>("depth");
    QTest::addColumn<int>("count");
    QTest::addColumn<QVector<int>>("nodesPerLevel");

    // Depth counts levels with the root as the first. Depth 0 and depth 1 both leave the root
    // alone, and build(3, 2) gives 1, 2 and 4 nodes.
    QTest::newRow("build depth 1") << true << 1 << 4 << QVector<int>{1};
    QTest::newRow("build depth 0") << true << 0 << 4 << QVector<int>{1};
    QTest::newRow("build 3, 2") << true << 3 << 2 << QVector<int>{1, 2, 4};
    QTest::newRow("setWeights depth 1") << false << 1 << 4 << QVector<int>{1};
    QTest::newRow("setWeights 4, 3") << false << 4 << 3 << QVector<int>{1, 3, 9, 27};
}

void tst_weightTreeNode::shapes()
{
    QFETCH(bool, useBuild);
    QFETCH(int, depth);
    QFETCH(int, count);
    QFETCH(QVector<int>, nodesPerLevel);

    weightTreeNode root = freshRoot();
    if (useBuild)
        root.build(depth, count);
    else
        root.setWeights(depth, count, QVector<double>(count, 0.5));
    // Neither build nor setWeights changes the root's own weight.
    QCOMPARE(root.weight, 1.0);
    QVector<int> counted;
    for (const QVector<double> &row : root.levelValues())
        counted.append(row.size());
    QCOMPARE(counted, nodesPerLevel);
}

void tst_weightTreeNode::values_data()
{
    QTest::addColumn<double>("rootWeight");
    QTest::addColumn<QVector<double>>("weights");
    QTest::addColumn<bool>("normalized");
    QTest::addColumn<double>("value");
    QTest::addColumn<Rows>("levels");

    // A node's value is its weight times the sum of its children's values, and a leaf's value is
    // its weight. With root weight 2 and unit weights, each child is 1 · (1 + 1) = 2 and the root
    // is 2 · (2 + 2) = 8.
    QTest::newRow("unit weights") << 2.0 << QVector<double>{} << false << 8.0 << Rows{{8}, {2, 2}, {1, 1, 1, 1}};
    QTest::newRow("weights of the wrong length count as 1")
        << 1.0 << QVector<double>{0.5} << false << 4.0 << Rows{{4}, {2, 2}, {1, 1, 1, 1}};
    // With weights {0.25, 0.5} on both levels, each child is its weight times 0.75, so the root is
    // 1 · 0.75 = 0.5625 / 0.75 · 0.75 = 0.5625.
    QTest::newRow("given weights") << 1.0 << QVector<double>{0.25, 0.5} << false << 0.5625
                                   << Rows{{0.5625}, {0.1875, 0.375}, {0.25, 0.5, 0.25, 0.5}};
    // normalize rescales each group of siblings to sum to 1, turning 0.1875 and 0.375 into 1/3 and
    // 2/3. The root's value stays as it was.
    QTest::newRow("normalized") << 1.0 << QVector<double>{0.25, 0.5} << true << 0.5625
                                << Rows{{0.5625}, {1.0 / 3, 2.0 / 3}, {1.0 / 3, 2.0 / 3, 1.0 / 3, 2.0 / 3}};
    QTest::newRow("normalizing a zero sum leaves the values")
        << 1.0 << QVector<double>{0, 0} << true << 0.0 << Rows{{0}, {0, 0}, {0, 0, 0, 0}};
}

void tst_weightTreeNode::values()
{
    QFETCH(double, rootWeight);
    QFETCH(QVector<double>, weights);
    QFETCH(bool, normalized);
    QFETCH(double, value);
    QFETCH(Rows, levels);

    weightTreeNode root = freshRoot();
    root.weight = rootWeight;
    root.setWeights(3, 2, weights);
    // The value is checked before normalize, which changes only the levels below the root.
    QCOMPARE(root.value(), value);
    if (normalized)
        root.normalize();
    const Rows actual = root.levelValues();
    QCOMPARE(actual.size(), levels.size());
    for (int d = 0; d < levels.size(); ++d) {
        QCOMPARE(actual[d].size(), levels[d].size());
        for (int i = 0; i < levels[d].size(); ++i)
            QVERIFY2(qAbs(actual[d][i] - levels[d][i]) < 1e-15, qPrintable(QString("level %1 node %2").arg(d).arg(i)));
    }
}

void tst_weightTreeNode::levelValuesOfUnevenSubtreesKeepTheLastChildsDepth()
{
    weightTreeNode root = freshRoot();
    // Child 0 gets two leaves of weight 1 and becomes 0.5 · 2 = 1.0, child 1 stays a leaf of 0.25,
    // and the root is 1.25. levelValues stops at the depth of the last child, which is a leaf, so
    // child 0's leaves are not listed.
    root.setWeights(2, 2, {0.5, 0.25});
    root.children[0].setWeights(2, 2, {});
    root.value();
    QCOMPARE(root.levelValues(), Rows({{1.25}, {1.0, 0.25}}));

    weightTreeNode leaf = freshRoot();
    // A lone leaf's value is its own weight.
    leaf.weight = 0.75;
    leaf.value();
    QCOMPARE(leaf.levelValues(), Rows({{0.75}}));
}

QTEST_APPLESS_MAIN(tst_weightTreeNode)
#include "tst_weighttreenode.moc"
