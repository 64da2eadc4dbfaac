// The loop over task indices shared by the calling thread and the global thread pool.
#include "design/foreachindex.h"

#include <QRunnable>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// One loop, owned jointly by the calling thread and the helpers it started, so that a helper that starts only after
// the loop has ended still finds it.
struct indexLoop
{
    indexLoop(int count, const std::function<void(int)> &task) : count(count), task(task), failures(count) {}

    // Takes indices until none is left.
    void work()
    {
        for (int i = next.fetch_add(1, std::memory_order_relaxed); i < count;
             i = next.fetch_add(1, std::memory_order_relaxed)) {
            try {
                task(i);
            } catch (...) {
                failures[std::size_t(i)] = std::current_exception();
            }
            if (done.fetch_add(1, std::memory_order_acq_rel) + 1 == count) {
                const std::lock_guard<std::mutex> lock(mutex);
                finished.notify_all();
            }
        }
    }

    const int count;
    const std::function<void(int)> &task;   // lives on the caller's stack; called only for indices below count
    std::vector<std::exception_ptr> failures;
    std::atomic<int> next{0};
    std::atomic<int> done{0};
    std::mutex mutex;
    std::condition_variable finished;
};

// A pool thread's share of a loop. The loop reaches the thread through an atomic that the caller releases after
// everything the tasks read is written: the pool's own queue orders it too, but under a lock inside Qt that the
// thread sanitizer cannot see.
class loopHelper : public QRunnable
{
public:
    explicit loopHelper(const std::shared_ptr<indexLoop> &loop) : owner(loop)
    {
        shared.store(loop.get(), std::memory_order_release);
    }

    void run() override
    {
        shared.load(std::memory_order_acquire)->work();
    }

private:
    std::shared_ptr<indexLoop> owner;
    std::atomic<indexLoop *> shared{nullptr};
};

} // namespace

void forEachIndex(int count, bool inPool, const std::function<void(int)> &task)
{
    if (!inPool || count <= 1) {
        for (int i = 0; i < count; ++i)
            task(i);
        return;
    }
    const auto loop = std::make_shared<indexLoop>(count, task);
    // The calling thread works as well, so the helpers and it together fill the pool's threads.
    QThreadPool *pool = QThreadPool::globalInstance();
    const int helpers = std::min(count - 1, pool->maxThreadCount() - 1);
    for (int h = 0; h < helpers; ++h)
        pool->start(new loopHelper(loop));
    loop->work();
    {
        std::unique_lock<std::mutex> lock(loop->mutex);
        loop->finished.wait(lock, [&] { return loop->done.load(std::memory_order_acquire) == count; });
    }
    for (const std::exception_ptr &failure : loop->failures)
        if (failure)
            std::rethrow_exception(failure);
}
