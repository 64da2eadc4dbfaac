// What the search of a run will hold in memory, estimated before it starts, against what the machine can give.
#pragma once

#include <QVector>

#include <stdexcept>

class designOptimizer;
class opt_constrains;
class parameters;

// The bytes a run's sampling-time searches hold at most, as the optimizer is configured: the grid tables of every
// parameter set (and one set's more per thread while they are computed), a row of transition weights and a column
// of running sums for every grid index the weighted walk can reinforce (n per iteration, G at most), and the
// candidates of an iteration. A run is allowed half of the machine's physical memory, so that the window and the
// rest of the machine keep theirs.
class searchMemory
{
public:
    searchMemory(const designOptimizer &optimizer, const QVector<parameters> &sets, const opt_constrains &c);

    bool fits() const { return bytes <= limit; }

    int gridPoints = 0;
    double bytes = 0;      // the estimate for the grid as it is
    double limit = 0;      // half of the physical memory
    int largestGrid = 0;   // the most grid points whose search fits, everything else unchanged
};

// Thrown by designOptimizer::run, before the search allocates anything, when the search does not fit.
class searchMemoryError : public std::runtime_error
{
public:
    explicit searchMemoryError(const searchMemory &need);

    searchMemory need;
};
