// The random walk over candidate-grid indices that draws the observation schedules of the sampling-time search.
#pragma once

#include <QVector>

#include <vector>

// A schedule of n observations is drawn index by index: the first uniformly over the G grid points, every further
// one from the column of the index drawn before it, in proportion to the transition weights. Only the weights of
// the current column are read, so nothing is copied per candidate; the numbers come from the calling thread's
// generator (one per index).
class samplingWalk
{
public:
    // weights[r][k] is the weight of moving to grid index r from grid index k (G × G, G ≥ 1); it is read at every
    // draw, so reinforcements made between draws take effect. Without repeated times an index drawn once in a
    // candidate cannot be drawn again in it.
    samplingWalk(const QVector<QVector<double>> &weights, bool allowRepeatedTimes);

    // floor(G·u), u = r / 32767, limited to G − 1: one number of the generator.
    int firstIndex();
    // Writes n ≥ 1 indices into candidate (resized to n), consuming n numbers of the generator. When the column
    // holds no weight the index is G − 1; a draw at the column's total (u = 1) takes the last index with weight.
    void draw(int n, QVector<int> &candidate);

private:
    int lastWithWeight() const;

    const QVector<QVector<double>> &weights;
    const bool allowRepeatedTimes;
    std::vector<double> cumulative;  // running sums of one column, G entries
    std::vector<char> excluded;      // indices already in the candidate, when repeats are not allowed
};
