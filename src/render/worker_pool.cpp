// The worker pool: threads that live from the first render to the end of the program and take
// the tasks of the current schedule in order, within its window. Claims and results go through
// atomics; a thread sleeps only after it has found nothing to do for a short while, because
// waking a sleeping thread costs more than a quick row takes, and a busy host makes it slower.
#include "render/worker_pool.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "fpfault/mathhook.h"

namespace {

// How long a thread with nothing to do polls before it sleeps.
constexpr std::chrono::microseconds spin_time{200};
// How often a sleeping consumer wakes to run its idle work.
constexpr std::chrono::milliseconds idle_interval{2};

using Clock = std::chrono::steady_clock;

}  // namespace

class WorkerPool {
public:
    // Starts up to `workers` threads. The system may refuse one (a process limit, a container's
    // thread quota): the pool then keeps those it got, and says so once on stderr.
    explicit WorkerPool(int workers) {
        threads_.reserve(static_cast<size_t>(workers));
        for (int i = 0; i < workers; ++i) {
            try {
                threads_.emplace_back([this] { run(); });
            } catch (const std::system_error& e) {
                std::fprintf(stderr,
                             "%s: only %d of %d threads could be started (%s); computing on "
                             "those\n",
                             program_invocation_short_name, i + 1, workers + 1,
                             e.code().message().c_str());
                break;
            }
        }
    }
    // Worker threads running (the consumer not counted).
    int workers() const { return static_cast<int>(threads_.size()); }
    // Whether no schedule holds the pool: its workers only wait for one.
    bool idle() const { return owner_.load() == nullptr; }
    // Ends the workers, also when the program ends in the middle of a schedule: the current
    // one is cancelled, so each worker finishes at most the task it holds.
    ~WorkerPool() {
        if (TasksAhead* batch = owner_.load()) batch->cancelled_ = true;
        stopping_ = true;
        advance();
        {
            std::lock_guard lock(mutex_);
            work_.notify_all();
        }
        for (std::thread& thread : threads_) thread.join();
    }

    // Makes `batch` the pool's schedule; false when another one holds the pool.
    bool attach(TasksAhead* batch) {
        TasksAhead* none = nullptr;
        if (threads_.empty() || !owner_.compare_exchange_strong(none, batch)) return false;
        batch_.store(batch);
        advance();
        if (sleeping_.load() > 0) {
            std::lock_guard lock(mutex_);
            work_.notify_all();
        }
        return true;
    }

    // The window of the schedule moved on, or a new one came: wakes one sleeping worker.
    void window_moved() {
        advance();
        if (sleeping_.load() > 0) {
            std::lock_guard lock(mutex_);
            work_.notify_one();
        }
    }

    // Waits until `task` is computed and returns its slot. Meanwhile this thread computes the
    // tasks no worker has taken yet, `task` itself first if it is one; with nothing left to
    // take it polls, then sleeps in short waits that run idle().
    int await(TasksAhead* batch, int task, const std::function<void()>& idle) {
        const int slot = task % batch->window_;
        for (;;) {
            if (batch->done_in_[slot].load() == task) return slot;
            const int other = batch->claim();
            if (other < 0) break;
            batch->compute_and_publish(other);
        }
        const auto is_done = [&] { return batch->done_in_[slot].load() == task; };
        poll(is_done);
        while (!is_done()) {
            std::unique_lock lock(mutex_);
            consumer_waits_ = true;
            const bool woken = done_.wait_for(lock, idle_interval, is_done);
            consumer_waits_ = false;
            lock.unlock();
            if (!woken && idle) idle();
        }
        return slot;
    }

    // A task was computed, or a worker let go of the schedule: wakes the consumer if it sleeps.
    void tell_consumer() {
        if (consumer_waits_.load()) {
            std::lock_guard lock(mutex_);
            done_.notify_all();
        }
    }

    // Stops handing out tasks of batch and waits until no worker holds it.
    void detach(TasksAhead* batch) {
        batch->cancelled_ = true;
        batch_.store(nullptr);
        const auto released = [this] { return holders_.load() == 0; };
        poll(released);
        if (!released()) {
            std::unique_lock lock(mutex_);
            consumer_waits_ = true;
            done_.wait(lock, released);
            consumer_waits_ = false;
        }
        owner_.store(nullptr);
    }

private:
    void advance() { progress_.fetch_add(1); }

    // Polls done() for up to spin_time, yielding between tries.
    template <class Done>
    static void poll(Done done) {
        const auto until = Clock::now() + spin_time;
        while (!done() && Clock::now() < until) std::this_thread::yield();
    }

    void run() {
        uint64_t seen = 0;
        auto idle_since = Clock::now();
        for (;;) {
            if (stopping_.load()) return;
            const uint64_t now = progress_.load();
            if (now != seen) {
                seen = now;
                work();
                idle_since = Clock::now();
            } else if (Clock::now() - idle_since < spin_time) {
                std::this_thread::yield();
            } else {
                std::unique_lock lock(mutex_);
                sleeping_.fetch_add(1);
                work_.wait(lock, [&] { return progress_.load() != seen; });
                sleeping_.fetch_sub(1);
            }
        }
    }

    // Computes tasks of the current schedule until none can be claimed. The schedule is held
    // (holders_) before its pointer is read, so that detach() cannot end it under this thread.
    void work() {
        holders_.fetch_add(1);
        if (TasksAhead* batch = batch_.load()) {
            for (int task = batch->claim(); task >= 0; task = batch->claim()) {
                batch->compute_and_publish(task);
                // Each task leaves this thread's FP flags clear for the next one, as a render
                // that ends leaves them on the thread that computed it.
                fp_fault_taken();
                tell_consumer();
            }
        }
        holders_.fetch_sub(1);
        tell_consumer();
    }

    std::mutex mutex_;
    std::condition_variable work_;             // progress_ moved (sleeping workers)
    std::condition_variable done_;             // a task was computed or released (the consumer)
    std::atomic<TasksAhead*> owner_{nullptr};  // the schedule that holds the pool
    std::atomic<TasksAhead*> batch_{nullptr};  // the schedule workers take tasks of
    std::atomic<int> holders_{0};              // workers that may be reading batch_
    std::atomic<uint64_t> progress_{0};        // counts every change that may free a task
    std::atomic<int> sleeping_{0};             // workers asleep on work_
    std::atomic<bool> consumer_waits_{false};  // the consumer is asleep on done_
    std::atomic<bool> stopping_{false};
    std::vector<std::thread> threads_;  // last member: joined before the rest goes
};

namespace {

int default_threads() {
    if (const int n = parse_thread_count(std::getenv("FPLOT_THREADS")); n > 0) return n;
    const unsigned hardware = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp<unsigned>(hardware, min_threads, max_threads));
}

// Whether an idle pool may be left to the system at the program's end: in native programs,
// whose threads end with the process. The WebAssembly build's threads are web workers, which
// its runtime ends itself, so there the pool is ended as before.
#if defined(__EMSCRIPTEN__)
constexpr bool left_at_exit = false;
#else
constexpr bool left_at_exit = true;
#endif

struct PoolHolder {
    int threads = default_threads();
    // Made at the first schedule, so that a program that never renders starts no thread.
    std::unique_ptr<WorkerPool> pool;
    // At the end of the program an idle pool is left to the system, which ends its threads
    // with the process: ended one by one, each would be woken to free its buffers and its
    // stack, and every release of memory stops all the processors running the program (a
    // few milliseconds of a short render). A pool in the middle of a schedule is stopped and
    // joined, so that no worker writes into what the program's end destroys.
    ~PoolHolder() {
        if (left_at_exit && pool && pool->idle()) left_to_exit = pool.release();
    }
    static inline WorkerPool* left_to_exit = nullptr;
};

PoolHolder& holder() {
    static PoolHolder instance;
    return instance;
}

// A WebAssembly build without threads (the page's default) computes every task on its
// consumer, whatever the count of threads asked for.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
constexpr bool threads_available = false;
#else
constexpr bool threads_available = true;
#endif

// The pool, or nullptr when the tasks are computed by their consumer. The consumer computes
// too, so the pool has one worker less than there are computing threads. When fewer workers
// start than asked for, the threads are those it got; with none, the consumer computes all.
WorkerPool* pool() {
    PoolHolder& h = holder();
    if (h.threads <= 1 || !threads_available) return nullptr;
    if (!h.pool) {
        h.pool = std::make_unique<WorkerPool>(h.threads - 1);
        h.threads = h.pool->workers() + 1;
        if (h.threads == 1) h.pool.reset();
    }
    return h.pool.get();
}

// Slots of a schedule: enough that the threads seldom run out of tasks while the consumer waits
// for a slow one (rows of a picture differ in cost by a hundred times), and few enough that a
// render the user stops does not go on long.
int window_for(int threads) { return threads <= 1 ? 1 : 16 * threads; }

}  // namespace

int parse_thread_count(const char* text) {
    if (text == nullptr) return 0;
    const char* end = text + std::strlen(text);
    int n = 0;
    const auto [stop, error] = std::from_chars(text, end, n);
    if (error != std::errc{} || stop != end || n < min_threads || n > max_threads) return 0;
    return n;
}

std::string thread_environment_error() {
    const char* text = std::getenv("FPLOT_THREADS");
    if (text == nullptr || parse_thread_count(text) > 0) return {};
    return "FPLOT_THREADS='" + std::string(text) + "': the number of threads must be " +
           std::to_string(min_threads) + " to " + std::to_string(max_threads);
}

int worker_count() { return holder().threads; }

void set_worker_count(int threads) {
    PoolHolder& h = holder();
    h.pool.reset();
    h.threads = std::max(1, threads);
}

TasksAhead::TasksAhead(int count, Compute compute, int most_ahead)
    : count_(count),
      compute_(std::move(compute)),
      // A schedule of one task, or one task ahead, is its consumer's alone: it starts no pool.
      window_(count <= 1 || most_ahead <= 1 || pool() == nullptr
                  ? 1
                  : std::min({window_for(worker_count()), count_, most_ahead})),
      done_in_(static_cast<size_t>(window_)) {
    for (std::atomic<int>& task : done_in_) task.store(-1, std::memory_order_relaxed);
}

TasksAhead::~TasksAhead() { cancel(); }

int TasksAhead::claim() {
    int task = claimed_.load(std::memory_order_relaxed);
    for (;;) {
        if (cancelled_.load(std::memory_order_relaxed)) return -1;
        // The slot of task next_task_ - 1 is with the consumer until it asks for the next one.
        const int limit =
            std::min(count_, std::max(next_task_.load(std::memory_order_acquire) - 1, 0) + window_);
        if (task >= limit) return -1;
        if (claimed_.compare_exchange_weak(task, task + 1, std::memory_order_acq_rel)) return task;
    }
}

void TasksAhead::compute_and_publish(int task) {
    const int slot = task % window_;
    compute_(task, slot, cancelled_);
    done_in_[slot].store(task);
}

int TasksAhead::next(const std::function<void()>& idle) {
    const int task = next_task_.load(std::memory_order_relaxed);
    if (task == 0 && window_ > 1) on_pool_ = holder().pool->attach(this);
    if (!on_pool_) {
        next_task_.store(task + 1, std::memory_order_relaxed);
        const int slot = task % window_;
        compute_(task, slot, cancelled_);
        return slot;
    }
    next_task_.store(task + 1, std::memory_order_release);
    if (task > 0) holder().pool->window_moved();
    return holder().pool->await(this, task, idle);
}

void TasksAhead::cancel() {
    cancelled_ = true;
    if (!on_pool_) return;
    holder().pool->detach(this);
    on_pool_ = false;
}

void parallel_for(int items, const std::function<void(int)>& work) {
    TasksAhead tasks(items, [&](int task, int, const std::atomic<bool>&) { work(task); });
    for (int i = 0; i < items; ++i) tasks.next({});
}
