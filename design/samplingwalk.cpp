// Drawing candidate schedules by the weighted random walk over the candidate time grid.
#include "design/samplingwalk.h"

#include "design/random.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// The running sums of one column: its table, or r + 1 in row r for a column of ones.
class columnSums
{
public:
    explicit columnSums(const std::vector<double> &table) : table(table.empty() ? nullptr : table.data()) {}
    double operator[](int r) const { return table ? table[r] : r + 1.0; }

private:
    const double *table;
};

// The indices already in the candidate being drawn when repeats are not allowed, ascending, and the running sums of
// their weights in the current column. Scratch of the drawing thread, reused from candidate to candidate.
struct exclusions
{
    std::vector<int> rows;
    std::vector<double> weight;
};

thread_local exclusions drawingScratch;

// The first row r whose running sum in the column, without the excluded rows, passes the threshold (above it, or at
// least it when inclusive); G when none does.
int firstRowPassing(const columnSums &column, int G, const exclusions &excluded, double threshold, bool inclusive)
{
    const auto passes = [threshold, inclusive](double sum) { return inclusive ? sum >= threshold : sum > threshold; };
    // The excluded rows cut the column into segments; within segment j the running sum lacks the weights of the
    // first j excluded rows, a constant. An excluded row adds nothing, so it is never the first to pass.
    double before = 0.0;   // the running sum ahead of the segment
    const std::size_t segments = excluded.rows.size() + 1;
    for (std::size_t j = 0; j < segments; ++j) {
        const int from = j == 0 ? 0 : excluded.rows[j - 1];
        const int to = j + 1 == segments ? G : excluded.rows[j];
        const double without = j == 0 ? 0.0 : excluded.weight[j - 1];
        if (from == to)
            continue;
        const double last = column[to - 1] - without;
        if (!passes(last)) {
            before = last;
            continue;
        }
        // The first passing row lies where the threshold falls between the sums at the segment's ends, exactly so
        // when the weights are even; a search outwards from there with doubling steps reads the few cache lines
        // around it instead of the whole span of a bisection.
        const auto fails = [&](int r) { return !passes(column[r] - without); };
        const double fraction = (threshold - before) / (last - before);
        const double within = fraction > 0.0 ? std::min(fraction, 1.0) : 0.0;
        const int guess = std::min(from + int(within * (to - from)), to - 1);
        // The first passing row lies in [low, high], and the row high passes.
        int low = from;
        int high = to - 1;
        if (fails(guess)) {
            low = guess + 1;
            for (int step = 1; low + step - 1 < high; step *= 2) {
                if (!fails(low + step - 1)) {
                    high = low + step - 1;
                    break;
                }
                low += step;
            }
        } else {
            high = guess;
            for (int step = 1; high - step >= low; step *= 2) {
                if (fails(high - step)) {
                    low = high - step + 1;
                    break;
                }
                high -= step;
            }
        }
        while (low < high) {
            const int middle = low + (high - low) / 2;
            if (fails(middle))
                low = middle + 1;
            else
                high = middle;
        }
        return low;
    }
    return G;
}

} // namespace

samplingWalk::samplingWalk(QVector<QVector<double>> &weights, bool allowRepeatedTimes, startingWeights start)
    : weights(weights), allowRepeatedTimes(allowRepeatedTimes), G(weights.size()), cumulative(std::size_t(G))
{
    if (start == anyWeights) {
        for (int k = 0; k < G; ++k)
            sumColumn(k);
        return;
    }
    rowOfOnes.assign(std::size_t(G), true);
    rowsOfOnes = G;
    columnsOfOnes = G;
}

void samplingWalk::prepare(int n)
{
    // No more than reinforce can still take, so that the walk never holds more than a table per row and column.
    while (int(spareRows.size()) < std::min(n, rowsOfOnes))
        spareRows.push_back(QVector<double>(G, 1.0));
    while (int(spareColumns.size()) < std::min(n, columnsOfOnes)) {
        std::vector<double> sums(static_cast<std::size_t>(G));
        std::iota(sums.begin(), sums.end(), 1.0);
        spareColumns.push_back(std::move(sums));
    }
}

void samplingWalk::sumColumn(int k)
{
    std::vector<double> &column = cumulative[std::size_t(k)];
    column.resize(std::size_t(G));
    double sum = 0.0;
    for (int r = 0; r < G; ++r) {
        sum += weights[r].constData()[k];
        column[std::size_t(r)] = sum;
    }
}

int samplingWalk::firstIndex(randomSequence &numbers) const
{
    return std::min(int(std::floor(G * numbers.uniform())), G - 1);
}

void samplingWalk::draw(int n, QVector<int> &candidate, randomSequence &numbers) const
{
    const QVector<QVector<double>> &w = weights;
    exclusions &excluded = drawingScratch;
    candidate.resize(n);
    int *indices = candidate.data();
    indices[0] = firstIndex(numbers);
    excluded.rows.clear();
    for (int k = 1; k < n; ++k) {
        const int last = indices[k - 1];
        if (!allowRepeatedTimes) {
            // A column without weight gives G − 1 even when it is in the candidate already; it is excluded once.
            const auto at = std::lower_bound(excluded.rows.begin(), excluded.rows.end(), last);
            if (at == excluded.rows.end() || *at != last)
                excluded.rows.insert(at, last);
        }
        excluded.weight.resize(excluded.rows.size());
        double without = 0.0;
        for (std::size_t j = 0; j < excluded.rows.size(); ++j) {
            without += w[excluded.rows[j]].constData()[last];
            excluded.weight[j] = without;
        }
        const columnSums column(cumulative[std::size_t(last)]);
        const double total = column[G - 1] - without;
        const int next = firstRowPassing(column, G, excluded, numbers.uniform() * total, false);
        // u = 1 puts the draw at the column's total, past every running sum: it belongs to the last index that
        // adds weight, so that an index already in the candidate is not drawn again when repeats are not allowed.
        if (next < G)
            indices[k] = next;
        else
            indices[k] = total > 0.0 ? firstRowPassing(column, G, excluded, total, true) : G - 1;
    }
}

void samplingWalk::reinforce(const QVector<int> &indices)
{
    for (int a : indices) {
        if (!rowOfOnes.empty() && rowOfOnes[std::size_t(a)]) {
            // Still all ones, most likely shared with the other such rows: a spare takes its place.
            rowOfOnes[std::size_t(a)] = false;
            --rowsOfOnes;
            if (!spareRows.empty()) {
                weights[a] = std::move(spareRows.back());
                spareRows.pop_back();
            }
        }
        for (int b : indices)
            weights[a][b] += 1.0;
    }
    // Column k gains m·c(r) in the running sum of row r, m the positions holding k and c(r) those holding an index up
    // to r: whole numbers added to whole numbers, so the sums are exactly those of summing the column anew, without
    // reading a row of the weights for every entry.
    std::vector<int> sorted(indices.cbegin(), indices.cend());
    std::sort(sorted.begin(), sorted.end());
    for (auto first = sorted.cbegin(); first != sorted.cend();) {
        const auto last = std::upper_bound(first, sorted.cend(), *first);
        std::vector<double> &column = cumulative[std::size_t(*first)];
        const double m = double(last - first);
        if (column.empty()) {
            --columnsOfOnes;
            if (!spareColumns.empty()) {
                column = std::move(spareColumns.back());
                spareColumns.pop_back();
            } else {
                column.resize(std::size_t(G));
                std::iota(column.begin(), column.end(), 1.0);
            }
        }
        auto upTo = sorted.cbegin();
        for (int r = 0; r < G; ++r) {
            while (upTo != sorted.cend() && *upTo <= r)
                ++upTo;
            column[std::size_t(r)] += m * double(upTo - sorted.cbegin());
        }
        first = last;
    }
}
