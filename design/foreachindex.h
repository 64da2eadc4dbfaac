// A loop over task indices, run serially or by Qt's global thread pool: the grid tables, the candidate scoring and
// the final evaluation of a run.
#pragma once

#include <QtConcurrent>

#include <atomic>
#include <exception>
#include <numeric>
#include <vector>

// Runs task(i) for i = 0 … count − 1, in index order on the calling thread, or in the global thread pool with the
// calling thread taking part when inPool; it returns once every task has run. A task that throws in the pool does
// not stop the others; afterwards the exception of the first task in index order that threw leaves forEachIndex,
// as it would leave the serial loop.
//
// In the pool each task ends with a release on a counter that the caller acquires before it returns, so whatever the
// tasks wrote is ordered before the return where the thread sanitizer sees it: the pool's own completion barrier
// orders it as well, but on futexes inside Qt, which the sanitizer cannot see.
template <class Task>
void forEachIndex(int count, bool inPool, Task task)
{
    if (!inPool) {
        for (int i = 0; i < count; ++i)
            task(i);
        return;
    }
    std::vector<int> indices(std::size_t(count > 0 ? count : 0));
    std::iota(indices.begin(), indices.end(), 0);
    std::vector<std::exception_ptr> failures(indices.size());
    std::atomic<int> done{0};
    QtConcurrent::blockingMap(indices, [&](int i) {
        try {
            task(i);
        } catch (...) {
            failures[std::size_t(i)] = std::current_exception();
        }
        done.fetch_add(1, std::memory_order_release);
    });
    const int finished = done.load(std::memory_order_acquire);
    Q_ASSERT(finished == int(indices.size()));
    Q_UNUSED(finished);
    for (const std::exception_ptr &failure : failures)
        if (failure)
            std::rethrow_exception(failure);
}
