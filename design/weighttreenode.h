// A weighted n-ary tree that draws root-to-leaf paths at random without repetition, growing as it is drawn.
#pragma once

#include <QVector>

// Each path picks one child per level. A node's value is its weight times the sum of its children's values
// (its weight alone without children), so with child weights 1/L_k at level k an ungrown node is valued as its
// full subtree would be, and a node's value stays proportional to the leaves left below it. Levels may have
// different child counts.
class weightTreeNode
{
public:
    QVector<weightTreeNode> children;
    double weight = 0.0;       // 0 marks a removed leaf
    double cachedValue = 0.0;  // valid for the nodes the last value(), updateValueAlongPath or draw visited

    // Recomputes the values of the whole subtree and returns this node's.
    double value();

    // Gives the subtree depth - 1 levels of count children each, weight 1.
    void build(int depth, int count);
    // Like build, with child i weighted w[i] when w has count entries (1 otherwise); every level gets w.
    void setWeights(int depth, int count, QVector<double> w);
    // Divides the children's values by their sum, level by level.
    void normalize();
    // The cached values, one row per depth from this node down; nothing is recomputed.
    QVector<QVector<double>> levelValues() const;

    // Zeroes the weight of the node the path ends at; the path must come from this tree.
    void removePath(QVector<int> path);
    // Refreshes the values after removePath along the same path and returns this node's new value.
    double updateValueAlongPath(QVector<int> path);

    // Draws one child per level with the uniform numbers u (one per level, 0 to 1). A node without children
    // first grows one child per entry of P[level], weighted by it. The path ends when u or P runs out.
    QVector<int> samplePath(QVector<double> u, QVector<QVector<double>> P);
    // The same draw through the existing nodes only.
    QVector<int> sampleExistingPath(QVector<double> u);

private:
    void samplePathFrom(const QVector<double> &u, const QVector<QVector<double>> &P, int level,
                        QVector<int> &path);
    void sampleExistingPathFrom(const QVector<double> &u, int level, QVector<int> &path);
    int chooseChild(double total, double u) const;
    double childValueSum() const;
    double recomputeChildValues();
};
