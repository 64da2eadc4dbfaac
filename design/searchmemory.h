// What the search of a run will hold in memory, estimated before it starts, against what the machine can give.
#pragma once

#include <QVector>

#include <atomic>
#include <stdexcept>

class designOptimizer;
class model;
class opt_constrains;
class parameters;

// The bytes a run's sampling-time searches hold at most, as the optimizer is configured: the grid tables of every
// parameter set (and one set's more per thread while they are computed), the step log of every set, which holds
// `loggedSteps` from the set's nominal simulation until its rows are done, a row of transition weights and a column
// of running sums for every grid index the weighted walk can reinforce (n per iteration, G at most), and the
// candidates of an iteration. A run is allowed half of the machine's physical memory, so that the window and the
// rest of the machine keep theirs.
class searchMemory
{
public:
    // The estimate of a run of `optimizer` on m, sets and c, its step logs counted by recordedSteps on the first set
    // (a stop request of the optimizer ends that simulation, which then counts none): the one estimate by which the
    // window decides to start a run and the run to begin its search, so that a run never refuses what the window let
    // start.
    searchMemory(const designOptimizer &optimizer, const ::model &m, const QVector<parameters> &sets,
                 const opt_constrains &c);
    // The estimate with `loggedSteps` steps in every set's log.
    searchMemory(const designOptimizer &optimizer, const QVector<parameters> &sets, const opt_constrains &c,
                 double loggedSteps);

    bool fits() const { return bytes <= limit; }

    int gridPoints = 0;
    double bytes = 0;      // the estimate for the grid as it is
    double limit = 0;      // half of the physical memory
    int largestGrid = 0;   // the most grid points whose search fits, everything else unchanged
};

// The accepted steps that the nominal simulation of `set` records on the schedule the search simulates, as an
// estimate of every set's and every dose pattern's: when the doses are searched, with each dose at its largest level,
// a pattern the search can try (the patterns' counts differ by a small factor: 116, 132 and 81 steps for 10, 300
// and 3000 mg of an oral Michaelis-Menten dose). 0 for a model without an ODE part, for a run that searches nothing,
// for doses without levels (the search then tries no pattern), and where the simulation stops on `stop` or fails,
// which the search then meets in its own way.
double recordedSteps(const ::model &m, const parameters &set, const opt_constrains &c, const std::atomic<bool> &stop);

// Thrown by designOptimizer::run, before the search allocates anything, when the search does not fit.
class searchMemoryError : public std::runtime_error
{
public:
    explicit searchMemoryError(const searchMemory &need);

    searchMemory need;
};
