// The loop over task indices shared by the calling thread and the global thread pool.
#include "design/foreachindex.h"

#include <QRunnable>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// How long a helper that has finished its loop waits for the next one, and how long the calling thread looks at the
// count of finished tasks before it sleeps. A search runs one loop per iteration, a fraction of a millisecond apart;
// waking a pool thread or the caller costs about as much as a small loop's work.
constexpr std::chrono::microseconds linger(200);
constexpr std::chrono::microseconds watchFinish(50);

// One loop, owned jointly by the calling thread and the helpers that take part, so that a helper that comes to it
// only after the loop has ended still finds it.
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

    bool allDone() const { return done.load(std::memory_order_acquire) == count; }

    const int count;
    const std::function<void(int)> &task;   // lives on the caller's stack; called only for indices below count
    std::vector<std::exception_ptr> failures;
    std::atomic<int> next{0};
    std::atomic<int> done{0};
    std::mutex mutex;
    std::condition_variable finished;
};

// A lock held for a few instructions only, so that the helpers joining a loop together wait by spinning instead of
// being put to sleep and woken by the system, which would cost them tens of microseconds.
class spinLock
{
public:
    void lock()
    {
        while (taken.exchange(true, std::memory_order_acquire))
            std::this_thread::yield();
    }
    void unlock() { taken.store(false, std::memory_order_release); }

private:
    std::atomic<bool> taken{false};
};

// The latest loop posted, where the helpers find it when they have finished their own. A helper counts from the
// moment it is started until it gives up waiting: it takes part in every loop posted meanwhile, so a poster starts
// only the helpers that the count lacks. The count and the loop number are sequentially consistent: a helper that
// gives up either sees a loop posted meanwhile or is not counted by its poster.
class loopBoard
{
public:
    // Makes the loop the latest; tells how many helpers will take part, and the loop's number.
    int post(const std::shared_ptr<indexLoop> &loop, unsigned &number)
    {
        {
            const std::lock_guard<spinLock> lock(latestLock);
            latest = loop;
            number = generation.fetch_add(1) + 1;
        }
        return helpers.load();
    }

    // Counts a helper about to be started.
    void addHelper() { helpers.fetch_add(1); }

    // Forgets the loop once it is done, so that it is freed with its last helper.
    void withdraw(const std::shared_ptr<indexLoop> &loop)
    {
        const std::lock_guard<spinLock> lock(latestLock);
        if (latest == loop)
            latest.reset();
    }

    // The latest loop when one was posted after the loop numbered `seen`, waited for a moment; `seen` becomes its
    // number. Null when none came: the helper is then no longer counted and ends.
    std::shared_ptr<indexLoop> nextAfter(unsigned &seen)
    {
        for (;;) {
            const auto until = std::chrono::steady_clock::now() + linger;
            while (generation.load() == seen && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
            if (generation.load() == seen) {
                helpers.fetch_sub(1);
                if (generation.load() == seen)
                    return nullptr;
                helpers.fetch_add(1);
            }
            const std::lock_guard<spinLock> lock(latestLock);
            seen = generation.load();
            // A loop already done and withdrawn leaves nothing to take: the helper waits for the next one.
            if (latest)
                return latest;
        }
    }

private:
    spinLock latestLock;
    std::shared_ptr<indexLoop> latest;
    std::atomic<unsigned> generation{0};
    std::atomic<int> helpers{0};
};

// Never destroyed: a helper may still linger on it while the program exits.
loopBoard &board()
{
    static loopBoard *const theBoard = new loopBoard;
    return *theBoard;
}

// A pool thread's share of a loop, and of the loops posted while it lingers after it. The first loop reaches the
// thread through an atomic that the caller releases after everything the tasks read is written: the pool's own queue
// orders it too, but under a lock inside Qt that the thread sanitizer cannot see.
class loopHelper : public QRunnable
{
public:
    loopHelper(const std::shared_ptr<indexLoop> &loop, unsigned number) : owner(loop), seen(number)
    {
        shared.store(loop.get(), std::memory_order_release);
    }

    void run() override
    {
        shared.load(std::memory_order_acquire)->work();
        owner.reset();
        for (std::shared_ptr<indexLoop> loop = board().nextAfter(seen); loop; loop = board().nextAfter(seen))
            loop->work();
    }

private:
    std::shared_ptr<indexLoop> owner;
    std::atomic<indexLoop *> shared{nullptr};
    unsigned seen;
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
    const int wanted = std::min(count - 1, pool->maxThreadCount() - 1);
    unsigned number = 0;
    const int joining = board().post(loop, number);
    for (int h = joining; h < wanted; ++h) {
        board().addHelper();
        pool->start(new loopHelper(loop, number));
    }
    loop->work();
    const auto until = std::chrono::steady_clock::now() + watchFinish;
    while (!loop->allDone() && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    {
        std::unique_lock<std::mutex> lock(loop->mutex);
        loop->finished.wait(lock, [&] { return loop->allDone(); });
    }
    board().withdraw(loop);
    for (const std::exception_ptr &failure : loop->failures)
        if (failure)
            std::rethrow_exception(failure);
}
