// The memory estimate of a run's search and the machine's physical memory.
#include "design/searchmemory.h"

#include "design/designoptimizer.h"
#include "design/fimresult.h"
#include "model/odeintegration.h"

#include <QThread>

#include <unistd.h>

#include <algorithm>

namespace {

constexpr double doubleBytes = sizeof(double);
constexpr double intBytes = sizeof(int);
// A row of the weight table and a column of the walk are objects of their own even while they hold nothing.
constexpr double handleBytes = sizeof(QVector<double>) + sizeof(std::vector<double>);

double physicalMemoryBytes()
{
    return double(sysconf(_SC_PHYS_PAGES)) * double(sysconf(_SC_PAGE_SIZE));
}

// The size of the search's tables and candidates over a grid of G points.
class searchShape
{
public:
    double bytesFor(double G) const
    {
        // Without time optimisation the tables cover the design's own times and nothing is reinforced.
        const double columns = optimizeTimes ? G : ownTimes;
        const double gridTables = (sets + threads) * (parameters + 1) * 2 * columns * doubleBytes;
        const double reinforced = weightedWalk ? std::min(G, reinforcedPerIteration * iterations) : 0.0;
        const double walk = optimizeTimes ? G * handleBytes + 2 * reinforced * G * doubleBytes : 0.0;
        const double candidatesBytes = 2 * samples * observations * intBytes;
        // Every set's log, although the tables are built in slices that hold only their own sets' logs at once: an
        // upper bound that stays true whatever the slices.
        const double stepLogs = sets * (sizeof(odeStepLog) + loggedSteps * doubleBytes);
        return gridTables + stepLogs + walk + candidatesBytes;
    }

    bool optimizeTimes = false;
    bool weightedWalk = false;
    double ownTimes = 0;
    double sets = 0;
    double threads = 1;
    double parameters = 0;
    double loggedSteps = 0;
    double observations = 0;
    double reinforcedPerIteration = 0;
    double iterations = 0;
    double samples = 0;
};

// The schedule whose nominal simulation stands for every one of the search's: the searched schedule, and when the
// doses are searched (their amounts are then not given) each dose at its largest level. False when a dose has no
// level.
bool estimatedSchedule(const opt_constrains &c, experimentDesign &schedule)
{
    schedule = c.searchedSchedule();
    if (!c.optimizeDoses)
        return true;
    const int doses = schedule.doseTimes.size();
    if (c.doseLevels.size() < doses)
        return false;
    schedule.doseAmounts.resize(doses);
    for (int k = 0; k < doses; ++k) {
        const QVector<double> &levels = c.doseLevels[k];
        if (levels.isEmpty())
            return false;
        schedule.doseAmounts[k] = *std::max_element(levels.begin(), levels.end());
    }
    return true;
}

} // namespace

searchMemory::searchMemory(const designOptimizer &optimizer, const ::model &m, const QVector<parameters> &sets,
                           const opt_constrains &c)
    : searchMemory(optimizer, sets, c,
                   sets.isEmpty() ? 0 : recordedSteps(m, sets.first(), c, optimizer.stopRequested))
{
}

searchMemory::searchMemory(const designOptimizer &optimizer, const QVector<parameters> &sets, const opt_constrains &c,
                           double loggedSteps)
    : gridPoints(c.timeGrid.size()), limit(physicalMemoryBytes() / 2)
{
    searchShape shape;
    shape.optimizeTimes = c.optimizeTimes;
    shape.weightedWalk = optimizer.samplingAlgorithm == weightedRandomWalk;
    shape.ownTimes = c.design.observationTimes.size();
    shape.sets = sets.size();
    shape.threads = optimizer.parallel ? std::max(1, QThread::idealThreadCount()) : 1;
    if (!sets.isEmpty())
        shape.parameters = std::max(flatParameterCount(sets.first()), 0);
    shape.loggedSteps = loggedSteps;
    shape.observations = std::max(c.optimizeTimes ? c.numObs : c.design.observationTimes.size(), 0);
    shape.reinforcedPerIteration = shape.observations;
    shape.iterations = std::max(optimizer.maxIterations, 0);
    shape.samples = std::max(optimizer.samplesPerIteration, 0);

    bytes = shape.bytesFor(gridPoints);
    // The estimate grows with the grid: the largest grid that fits lies where it crosses the limit.
    int low = 0;
    int high = gridPoints;
    while (low < high) {
        const int middle = high - (high - low) / 2;
        if (shape.bytesFor(middle) <= limit)
            low = middle;
        else
            high = middle - 1;
    }
    largestGrid = low;
}

double recordedSteps(const ::model &m, const parameters &set, const opt_constrains &c, const std::atomic<bool> &stop)
{
    experimentDesign schedule;
    const bool searched = c.optimizeTimes || c.optimizeDoses;
    if ((!m.pkOde && !m.pdOde) || !searched || !estimatedSchedule(c, schedule))
        return 0;
    ::model working = m;
    odeStepLog log;
    try {
        const odeStopScope stoppable(&stop);
        const odeStepRecording recording(log);
        working.simulate(schedule, set);
    } catch (const std::exception &) {
        return 0;
    }
    return double(log.stepEnds.size());
}

searchMemoryError::searchMemoryError(const searchMemory &need)
    : std::runtime_error(QStringLiteral("a search over a candidate time grid of %1 points needs %2 GB of memory, more "
                                        "than half of this computer's %3 GB; at most %4 points fit")
                                 .arg(need.gridPoints)
                                 .arg(need.bytes / 1e9, 0, 'f', 1)
                                 .arg(2 * need.limit / 1e9, 0, 'f', 1)
                                 .arg(need.largestGrid)
                                 .toStdString()),
      need(need)
{
}
