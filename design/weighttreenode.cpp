// Values, removal and random draws of the weighted search tree.
#include "design/weighttreenode.h"

#include "model/enginelog.h"

// Recomputes every cachedValue in the subtree, bottom up: a leaf takes its weight, and an inner
// node takes its weight times the sum of its freshly recomputed children.
double weightTreeNode::value()
{
    if (children.isEmpty())
        cachedValue = weight;
    else
        cachedValue = weight * recomputeChildValues();
    return cachedValue;
}

// The depth counts this node, so depth 1 or less adds nothing; build(3, 2) gives 2 children with 2
// children each, 4 leaves. This node's own weight is left as it is.
void weightTreeNode::build(int depth, int count)
{
    if (depth < 2)
        return;
    children.resize(count);
    for (weightTreeNode &child : children) {
        child.weight = 1.0;
        child.build(depth - 1, count);
    }
}

// The weights apply only when w has exactly count entries. With count 3 and w {0.5, 0.3, 0.2},
// every level's children get those values; a w of 2 entries gives every child 1.
void weightTreeNode::setWeights(int depth, int count, QVector<double> w)
{
    if (depth <= 1)
        return;
    children.resize(count);
    for (int i = 0; i < count; ++i) {
        children[i].weight = w.size() == count ? w[i] : 1.0;
        children[i].setWeights(depth - 1, count, w);
    }
}

// The sum refreshes the children's values first. A sum of 0 leaves them undivided, so a level with
// no value left stays at 0 instead of becoming NaN.
void weightTreeNode::normalize()
{
    if (children.isEmpty())
        return;
    const double sum = recomputeChildValues();
    for (weightTreeNode &child : children) {
        if (sum != 0.0)
            child.cachedValue /= sum;
        child.normalize();
    }
}

// Row d lists the values at depth d below this node, in child order. A root with leaf children
// valued 0.4 and 0.6 gives {{root}, {0.4, 0.6}}.
QVector<QVector<double>> weightTreeNode::levelValues() const
{
    QVector<QVector<double>> rows;
    for (const weightTreeNode &child : children) {
        const QVector<QVector<double>> childRows = child.levelValues();
        rows.resize(childRows.size());
        for (int d = 0; d < childRows.size(); ++d)
            rows[d] += childRows[d];
    }
    rows.prepend({cachedValue});
    return rows;
}

// Only the weight changes, with no bounds check. The cached values above stay stale until
// updateValueAlongPath.
void weightTreeNode::removePath(QVector<int> path)
{
    if (path.isEmpty())
        return;
    weightTreeNode *node = this;
    for (int level = 0; level + 1 < path.size(); ++level)
        node = &node->children[path[level]];
    node->children[path.last()].weight = 0.0;
}

// Only the child at path[0] is recomputed, through its whole subtree. Its siblings keep their
// cached values, which must still be current.
double weightTreeNode::updateValueAlongPath(QVector<int> path)
{
    if (children.isEmpty()) {
        cachedValue = weight;
        return cachedValue;
    }
    Q_ASSERT(!path.isEmpty());
    children[path[0]].value();
    cachedValue = weight * childValueSum();
    return cachedValue;
}

QVector<int> weightTreeNode::samplePath(QVector<double> u, QVector<QVector<double>> P)
{
    QVector<int> path;
    samplePathFrom(u, P, 0, path);
    return path;
}

QVector<int> weightTreeNode::sampleExistingPath(QVector<double> u)
{
    QVector<int> path;
    sampleExistingPathFrom(u, 0, path);
    return path;
}

void weightTreeNode::samplePathFrom(const QVector<double> &u, const QVector<QVector<double>> &P, int level,
                                    QVector<int> &path)
{
    if (level < P.size() && children.isEmpty()) {
        const QVector<double> &probabilities = P[level];
        children.resize(probabilities.size());
        for (int i = 0; i < probabilities.size(); ++i)
            children[i].weight = probabilities[i];
    }
    if (children.isEmpty() || level >= u.size())
        return;
    const double total = recomputeChildValues();
    qCDebug(searchLog) << total;
    const int c = chooseChild(total, u[level]);
    path.append(c);
    children[c].samplePathFrom(u, P, level + 1, path);
}

// This never grows the tree, so the path ends early at any leaf.
void weightTreeNode::sampleExistingPathFrom(const QVector<double> &u, int level, QVector<int> &path)
{
    if (children.isEmpty() || level >= u.size())
        return;
    const int c = chooseChild(recomputeChildValues(), u[level]);
    path.append(c);
    children[c].sampleExistingPathFrom(u, level + 1, path);
}

// Inverse of the cumulative child values at total * u. The two ends are kept on children that still have
// value: u = 0 (or a total of 0) would otherwise always give child 0, and u = 1 can leave a rounding remainder
// past the last child; either could draw a removed path again, and with the same u repeated, forever.
int weightTreeNode::chooseChild(double total, double u) const
{
    // Values 0.2, 0.5, 0.3 with total 1 and u 0.6 give g 0.6, then 0.4, then -0.1, so child 1 is
    // chosen.
    double g = total * u;
    if (g > 0.0) {
        for (int i = 0; i < children.size(); ++i) {
            g -= children[i].cachedValue;
            if (g <= 0.0)
                return i;
        }
        for (int i = children.size() - 1; i >= 0; --i) {
            if (children[i].cachedValue > 0.0)
                return i;
        }
        return children.size() - 1;
    }
    // With nothing to spend, this takes the first child with value left; if all are 0, it takes
    // child 0.
    for (int i = 0; i < children.size(); ++i) {
        if (children[i].cachedValue > 0.0)
            return i;
    }
    return 0;
}

// Uses the cached values as they are, recomputing nothing.
double weightTreeNode::childValueSum() const
{
    double sum = 0.0;
    for (const weightTreeNode &child : children)
        sum += child.cachedValue;
    return sum;
}

double weightTreeNode::recomputeChildValues()
{
    double sum = 0.0;
    for (weightTreeNode &child : children)
        sum += child.value();
    return sum;
}
