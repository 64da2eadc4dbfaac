// The random walk over candidate-grid indices that draws the observation schedules of the sampling-time search.
#pragma once

#include <QVector>

#include <vector>

class randomSequence;

// A schedule of n observations is drawn index by index: the first uniformly over the G grid points, every further
// one from the column of the index drawn before it, in proportion to the transition weights. The walk keeps the
// running sums of a column and finds each index by a search around where the number falls, O(n + log G) per index;
// each index takes one number of the sequence it is given.
//
// The weights are whole numbers (1.0 plus reinforcements of 1.0, as the search makes them), so every running sum is
// exact: the sums with the rows already drawn taken out are exactly those of a scan over the column with those rows
// set to 0, and each draw picks the index such a scan would pick. A column of ones has the running sums 1, 2, …, G
// and needs no table: a walk that starts from all ones keeps tables only for the columns it reinforces.
class samplingWalk
{
public:
    enum startingWeights { anyWeights, allOnes };

    // weights[r][k] is the weight of moving to grid index r from grid index k (G × G, G ≥ 1). While the walk lives,
    // the weights change only through reinforce. Without repeated times an index drawn once in a candidate cannot
    // be drawn again in it. With allOnes the caller promises that every weight is 1.0, and the walk sums nothing.
    samplingWalk(QVector<QVector<double>> &weights, bool allowRepeatedTimes, startingWeights start = anyWeights);

    // floor(G·u), u = r / 32767, limited to G − 1: one number of the sequence.
    int firstIndex(randomSequence &numbers) const;
    // Writes n ≥ 1 indices into candidate (resized to n), taking n numbers of the sequence. When the column holds
    // no weight the index is G − 1; a draw at the column's total (u = 1) takes the last index with weight. Several
    // threads may draw at once, each with its own sequence and candidate.
    void draw(int n, QVector<int> &candidate, randomSequence &numbers) const;
    // Adds 1.0 to weights[a][b] for every ordered pair (a, b) of positions of the indices, a = b included, and
    // brings the running sums of the columns that changed up to date.
    void reinforce(const QVector<int> &indices);
    // Writes ahead the rows of ones and the running sums of a column of ones that the next reinforce of n indices
    // may take for the rows and columns it reinforces first: the memory of a search is then new to the process
    // while the pool scores, not while reinforce holds up the iteration. It touches nothing that draw reads, so it
    // may run while other threads draw; reinforce does the same without it.
    void prepare(int n);

private:
    void sumColumn(int k);

    QVector<QVector<double>> &weights;
    const bool allowRepeatedTimes;
    const int G;
    std::vector<std::vector<double>> cumulative;   // cumulative[k][r] = weights[0][k] + … + weights[r][k]; empty
                                                   // for a column of ones
    std::vector<bool> rowOfOnes;   // a walk that starts from all ones: the rows it has not reinforced yet
    int rowsOfOnes = 0;
    int columnsOfOnes = 0;         // the columns without a table
    std::vector<QVector<double>> spareRows;          // G ones each
    std::vector<std::vector<double>> spareColumns;   // 1, 2, …, G each
};
