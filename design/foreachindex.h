// A loop over task indices, run serially or by Qt's global thread pool: the grid tables, the candidate scoring and
// the final evaluation of a run.
#pragma once

#include <functional>

// Runs task(i) for i = 0 … count − 1 and returns once every task has run: in index order on the calling thread, or,
// when inPool, on the calling thread together with threads of Qt's global pool, each taking the next index not yet
// taken. A task that throws in the pool does not stop the others; afterwards the exception of the first task in
// index order that threw leaves forEachIndex, as it would leave the serial loop.
void forEachIndex(int count, bool inPool, const std::function<void(int)> &task);
