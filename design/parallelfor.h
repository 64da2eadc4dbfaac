// A loop over task indices run by Qt's global thread pool, for the grid tables and the candidate scoring.
#pragma once

#include <QtConcurrent>

#include <atomic>
#include <numeric>
#include <vector>

// Runs task(i) for i = 0 … count − 1 in the global thread pool, the calling thread taking part, and returns once
// every task has run. A task must not throw. Each task ends with a release on a counter that the caller acquires
// before it returns, so whatever the tasks wrote is ordered before the return where the thread sanitizer sees it:
// the pool's own completion barrier orders it as well, but on futexes inside Qt, which the sanitizer cannot see.
template <class Task>
void parallelFor(int count, Task task)
{
    std::vector<int> indices(std::size_t(count > 0 ? count : 0));
    std::iota(indices.begin(), indices.end(), 0);
    std::atomic<int> done{0};
    QtConcurrent::blockingMap(indices, [&](int i) {
        task(i);
        done.fetch_add(1, std::memory_order_release);
    });
    const int finished = done.load(std::memory_order_acquire);
    Q_ASSERT(finished == int(indices.size()));
    Q_UNUSED(finished);
}
