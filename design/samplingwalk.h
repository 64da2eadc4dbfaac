// The random walk over candidate-grid indices that draws the observation schedules of the sampling-time search.
#pragma once

#include <QVector>

#include <vector>

// A schedule of n observations is drawn index by index: the first uniformly over the G grid points, every further
// one from the column of the index drawn before it, in proportion to the transition weights. The walk keeps the
// running sums of every column and finds each index by binary search, O(n + log G) per index; the numbers come
// from the calling thread's generator (one per index).
//
// The weights are whole numbers (1.0 plus reinforcements of 1.0, as the search makes them), so every running sum is
// exact: the sums with the rows already drawn taken out are exactly those of a scan over the column with those rows
// set to 0, and each draw picks the index such a scan would pick.
class samplingWalk
{
public:
    // weights[r][k] is the weight of moving to grid index r from grid index k (G × G, G ≥ 1). While the walk lives,
    // the weights change only through reinforce. Without repeated times an index drawn once in a candidate cannot
    // be drawn again in it.
    samplingWalk(QVector<QVector<double>> &weights, bool allowRepeatedTimes);

    // floor(G·u), u = r / 32767, limited to G − 1: one number of the generator.
    int firstIndex();
    // Writes n ≥ 1 indices into candidate (resized to n), consuming n numbers of the generator. When the column
    // holds no weight the index is G − 1; a draw at the column's total (u = 1) takes the last index with weight.
    void draw(int n, QVector<int> &candidate);
    // Adds 1.0 to weights[a][b] for every ordered pair (a, b) of positions of the indices, a = b included, and
    // brings the running sums of the columns that changed up to date.
    void reinforce(const QVector<int> &indices);

private:
    void sumColumn(int k);
    // The first row r whose running sum in column k, without the excluded rows, passes the threshold (above it, or
    // at least it when inclusive); G when none does.
    int firstRowPassing(int k, double threshold, bool inclusive) const;

    QVector<QVector<double>> &weights;
    const bool allowRepeatedTimes;
    const int G;
    std::vector<double> cumulative;      // column-major: cumulative[k·G + r] = weights[0][k] + … + weights[r][k]
    std::vector<int> excluded;           // ascending, the indices already in the candidate when repeats are not allowed
    std::vector<double> excludedWeight;  // running sums of their weights in the current column
};
