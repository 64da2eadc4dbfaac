// Drawing candidate schedules by the weighted random walk over the candidate time grid.
#include "design/samplingwalk.h"

#include "design/random.h"

#include <algorithm>
#include <cmath>

samplingWalk::samplingWalk(const QVector<QVector<double>> &weights, bool allowRepeatedTimes)
    : weights(weights), allowRepeatedTimes(allowRepeatedTimes), cumulative(std::size_t(weights.size())),
      excluded(std::size_t(weights.size()), 0)
{
}

int samplingWalk::lastWithWeight() const
{
    // u = 1 puts the draw at the column's total, past every cumulative sum: it belongs to the last index that
    // adds weight, so that an index already in the candidate is not drawn again when repeats are not allowed.
    for (int r = int(cumulative.size()) - 1; r > 0; --r)
        if (cumulative[std::size_t(r)] > cumulative[std::size_t(r - 1)])
            return r;
    return cumulative.front() > 0.0 ? 0 : int(cumulative.size()) - 1;
}

int samplingWalk::firstIndex()
{
    const int G = weights.size();
    return std::min(int(std::floor(G * vuvizUniform())), G - 1);
}

void samplingWalk::draw(int n, QVector<int> &candidate)
{
    const int G = weights.size();
    candidate.resize(n);
    int *indices = candidate.data();
    indices[0] = firstIndex();
    for (int k = 1; k < n; ++k) {
        const int last = indices[k - 1];
        if (!allowRepeatedTimes)
            excluded[std::size_t(last)] = 1;
        // An excluded row adds exactly 0, as the zeroed row of a copied weight matrix would.
        double sum = 0.0;
        for (int r = 0; r < G; ++r) {
            sum += excluded[std::size_t(r)] ? 0.0 : weights[r].constData()[last];
            cumulative[std::size_t(r)] = sum;
        }
        const double x = vuvizUniform() * sum;
        const auto next = std::find_if(cumulative.begin(), cumulative.end(), [x](double s) { return x < s; });
        indices[k] = next == cumulative.end() ? lastWithWeight() : int(next - cumulative.begin());
    }
    if (!allowRepeatedTimes)
        for (int k = 0; k < n; ++k)
            excluded[std::size_t(indices[k])] = 0;
}
