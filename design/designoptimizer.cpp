// The optimizer's run: index lists, choice of search, final evaluation per parameter set and robust summary.
#include "design/designoptimizer.h"

#include "design/foreachindex.h"
#include "design/random.h"
#include "design/searchmemory.h"
#include "model/odeintegration.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

// Splits the overall parameter indices of one set by interest flag; both lists come out ascending.
void splitByInterest(const parameters &set, QVector<double> &interested, QVector<double> &uninterested)
{
    interested.clear();
    uninterested.clear();
    int index = 0;
    for (const parameterGroup *group : set.groups())
        for (bool flag : group->interested)
            (flag ? interested : uninterested).append(index++);
}

bool allFinite(const QVector<double> &values)
{
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

} // namespace

void designOptimizer::run(const ::model &m, const QVector<parameters> &sets, const opt_constrains &c)
{
    // A search past the machine's memory would be ended by the kernel, and the window with it.
    const searchMemory need(*this, m, sets, c);
    if (!need.fits())
        throw searchMemoryError(need);

    progressCount.store(0, std::memory_order_relaxed);
    gridRows.store(0, std::memory_order_relaxed);
    evaluationStarted.store(false, std::memory_order_relaxed);
    evaluationStopped = false;
    searchFoundNothing = false;
    predictionsNotFinite = false;
    model = m;
    constraints = c;

    const int G = constraints.timeGrid.size();
    transitionWeights = QVector<QVector<double>>(G, QVector<double>(G, 0.0));

    uninterestedIndices.resize(sets.size());
    interestedIndices.resize(sets.size());
    for (int j = 0; j < sets.size(); ++j)
        splitByInterest(sets[j], interestedIndices[j], uninterestedIndices[j]);

    vuvizSrand(0);
    result = constraints.design;

    if (constraints.optimizeDoses || constraints.optimizeTimes) {
        const experimentDesign found = constraints.optimizeDoses
                ? optimizeDoses(constraints.design, constraints, sets)
                : optimizeSamplingTimes(constraints.design, constraints, sets);
        constraints.design = found;
        result = found;
        // A search that rated no design leaves nothing to evaluate: a schedule that no candidate's criterion chose
        // (all its times 0) would only be reported as singular, as if it were a design.
        if (!ratesDesign(found.criterion)) {
            const bool stopped = stopRequested.load(std::memory_order_relaxed);
            evaluationStopped = stopped;
            searchFoundNothing = !stopped;
            finished.store(true, std::memory_order_release);
            return;
        }
    }

    evaluationStarted.store(true, std::memory_order_relaxed);
    // Every set is evaluated on its own, drawing no random numbers, so the sets may share the pool's threads.
    QVector<fimResult> perSet(sets.size());
    QVector<bool> finitePredictions(sets.size(), true);
    constraints.design.prepared = true;
    fimResult *evaluated = perSet.data();
    bool *finite = finitePredictions.data();
    try {
        forEachIndex(sets.size(), parallel, [&](int i) {
            if (abandonRequested.load(std::memory_order_relaxed))
                return;
            const odeStopScope abandonable(&abandonRequested);
            if (focusCriterion == focusFixUninterested)
                evaluated[i].fixUninterested = true;
            ::model fresh = model;
            evaluated[i].computeFim(fresh, sets[i], constraints.design);
            evaluated[i].computeStandardErrors(sets[i]);
            finite[i] = allFinite(fresh.obsConcentration) && allFinite(fresh.obsEffect);
        });
    } catch (const odeStopped &) {
    }
    evaluationStopped = std::any_of(perSet.begin(), perSet.end(), [](const fimResult &set) {
        return !set.hasStandardErrors;
    });
    if (evaluationStopped) {
        finished.store(true, std::memory_order_release);
        return;
    }
    predictionsNotFinite = finitePredictions.contains(false);
    summarizeResults(perSet);

    // Publishes result and the warning flags to the thread that loads finished with acquire order.
    finished.store(true, std::memory_order_release);
}

void designOptimizer::summarizeResults(QVector<fimResult> r)
{
    result.fim = r.isEmpty() ? QVector<QVector<double>>() : r[0].fim;
    result.fimSet = 0;
    illConditioned = false;
    singular = false;

    result.setRelativeErrors.clear();
    result.setIllConditioned.clear();
    for (const fimResult &set : r) {
        result.setRelativeErrors.append(set.relativeErrors);
        result.setIllConditioned.append(set.illConditioned);
    }

    const auto usable = [](const fimResult &set) { return !set.illConditioned && !set.noFim; };
    const auto first = std::find_if(r.begin(), r.end(), usable);
    if (first == r.end()) {
        const int p = result.fim.size();
        result.relativeErrors = QVector<double>(p, infinity);
        result.logDetFim = 0;
        result.covariance = QVector<QVector<double>>(p, QVector<double>(p, infinity));
        result.parameterSamples.clear();
        singular = true;
        result.illConditioned = illConditioned;
        return;
    }

    result.fimSet = int(first - r.begin());
    result.fim = first->fim;
    result.covariance = first->covariance;
    first->drawParameterSamples();
    result.parameterSamples = first->samples;

    // The warnings hold under every criterion, whichever sets the summary's values come from.
    for (const fimResult &set : r) {
        illConditioned = illConditioned || set.illConditioned;
        singular = singular || set.noFim;
    }

    // A set whose FIM has no determinant adds nothing to the design's information, under the median too.
    QVector<double> logDets;
    for (const fimResult &set : r)
        if (!std::isnan(set.logDetFim))
            logDets.append(set.logDetFim);
    const double L = summarizeOverParameterSets(logDets, robustCriterion, false);

    const int p = r[0].relativeErrors.size();
    QVector<double> E(p);
    for (int k = 0; k < p; ++k) {
        QVector<double> column;
        for (const fimResult &set : r) {
            // A set without a usable inverse has no estimate: the mean leaves it out, and the worst case and the
            // median count it as infinitely uncertain, as they count a set without a FIM (whose errors are +inf),
            // never by the values of the block-diagonal stand-in. A parameter held fixed stays without a value.
            const double error = set.relativeErrors.value(k, std::numeric_limits<double>::quiet_NaN());
            if (usable(set))
                column.append(error);
            else if (robustCriterion != robustMean)
                column.append(std::isnan(error) ? error : infinity);
        }
        E[k] = summarizeOverParameterSets(column, robustCriterion, true);
    }
    result.relativeErrors = E;
    result.logDetFim = L;
    result.illConditioned = illConditioned;
}
