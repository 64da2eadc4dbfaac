// Drawing candidate schedules by the weighted random walk over the candidate time grid.
#include "design/samplingwalk.h"

#include "design/random.h"

#include <algorithm>
#include <cmath>

samplingWalk::samplingWalk(QVector<QVector<double>> &weights, bool allowRepeatedTimes)
    : weights(weights), allowRepeatedTimes(allowRepeatedTimes), G(weights.size()),
      cumulative(std::size_t(G) * std::size_t(G))
{
    for (int k = 0; k < G; ++k)
        sumColumn(k);
}

void samplingWalk::sumColumn(int k)
{
    double *column = cumulative.data() + std::size_t(k) * std::size_t(G);
    double sum = 0.0;
    for (int r = 0; r < G; ++r) {
        sum += weights[r].constData()[k];
        column[r] = sum;
    }
}

int samplingWalk::firstRowPassing(int k, double threshold, bool inclusive) const
{
    const double *column = cumulative.data() + std::size_t(k) * std::size_t(G);
    const auto passes = [threshold, inclusive](double sum) { return inclusive ? sum >= threshold : sum > threshold; };
    // The excluded rows cut the column into segments; within segment j the running sum lacks the weights of the
    // first j excluded rows, a constant. An excluded row adds nothing, so it is never the first to pass.
    double before = 0.0;   // the running sum ahead of the segment
    for (std::size_t j = 0; j <= excluded.size(); ++j) {
        const int from = j == 0 ? 0 : excluded[j - 1];
        const int to = j == excluded.size() ? G : excluded[j];
        const double without = j == 0 ? 0.0 : excludedWeight[j - 1];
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
        const auto fails = [&](double sum) { return !passes(sum - without); };
        const double fraction = (threshold - before) / (last - before);
        const double within = fraction > 0.0 ? std::min(fraction, 1.0) : 0.0;
        const int guess = std::min(from + int(within * (to - from)), to - 1);
        // The first passing row lies in [low, high], and the row high passes.
        int low = from;
        int high = to - 1;
        if (fails(column[guess])) {
            low = guess + 1;
            for (int step = 1; low + step - 1 < high; step *= 2) {
                if (!fails(column[low + step - 1])) {
                    high = low + step - 1;
                    break;
                }
                low += step;
            }
        } else {
            high = guess;
            for (int step = 1; high - step >= low; step *= 2) {
                if (fails(column[high - step])) {
                    low = high - step + 1;
                    break;
                }
                high -= step;
            }
        }
        return int(std::partition_point(column + low, column + high, fails) - column);
    }
    return G;
}

int samplingWalk::firstIndex()
{
    return std::min(int(std::floor(G * vuvizUniform())), G - 1);
}

void samplingWalk::draw(int n, QVector<int> &candidate)
{
    candidate.resize(n);
    int *indices = candidate.data();
    indices[0] = firstIndex();
    excluded.clear();
    for (int k = 1; k < n; ++k) {
        const int last = indices[k - 1];
        if (!allowRepeatedTimes) {
            // A column without weight gives G − 1 even when it is in the candidate already; it is excluded once.
            const auto at = std::lower_bound(excluded.begin(), excluded.end(), last);
            if (at == excluded.end() || *at != last)
                excluded.insert(at, last);
        }
        excludedWeight.resize(excluded.size());
        double without = 0.0;
        for (std::size_t j = 0; j < excluded.size(); ++j) {
            without += weights[excluded[j]].constData()[last];
            excludedWeight[j] = without;
        }
        const double total = cumulative[std::size_t(last) * std::size_t(G) + std::size_t(G - 1)] - without;
        const int next = firstRowPassing(last, vuvizUniform() * total, false);
        // u = 1 puts the draw at the column's total, past every running sum: it belongs to the last index that
        // adds weight, so that an index already in the candidate is not drawn again when repeats are not allowed.
        if (next < G)
            indices[k] = next;
        else
            indices[k] = total > 0.0 ? firstRowPassing(last, total, true) : G - 1;
    }
}

void samplingWalk::reinforce(const QVector<int> &indices)
{
    for (int a : indices)
        for (int b : indices)
            weights[a][b] += 1.0;
    std::vector<int> columns(indices.cbegin(), indices.cend());
    std::sort(columns.begin(), columns.end());
    columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
    for (int k : columns)
        sumColumn(k);
}
