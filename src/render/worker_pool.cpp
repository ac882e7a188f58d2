// The worker pool: threads that live from the first render to the end of the program, handing
// out the tasks of the current schedule in order, within its window.
#include "render/worker_pool.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include "fpfault/mathhook.h"

// How long the consumer polls for a result before it sleeps.
constexpr std::chrono::microseconds spin_time{100};

class WorkerPool {
public:
    explicit WorkerPool(int workers) {
        for (int i = 0; i < workers; ++i) threads_.emplace_back([this] { run(); });
    }
    // Ends the workers, also when the program ends in the middle of a schedule: the current
    // one is cancelled, so each worker finishes at most the task it holds.
    ~WorkerPool() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            if (batch_) batch_->cancelled_ = true;
        }
        work_.notify_all();
        threads_.clear();
    }

    int workers() const { return static_cast<int>(threads_.size()); }

    // Makes `batch` the pool's schedule; false when another one holds the pool.
    bool attach(TasksAhead* batch) {
        {
            std::lock_guard lock(mutex_);
            if (batch_ || threads_.empty()) return false;
            batch_ = batch;
        }
        work_.notify_all();
        return true;
    }

    // Waits until task is computed, running idle() between short waits; returns its slot. A task
    // no worker has taken yet is computed by the consumer itself: waking a worker and then being
    // woken by it would cost more than a quick row takes.
    int await(TasksAhead* batch, int task, const std::function<void()>& idle) {
        std::unique_lock lock(mutex_);
        batch->next_task_ = task + 1;
        const int slot = task % batch->window_;
        if (batch->claimed_ == task && !batch->cancelled_) {
            ++batch->claimed_;
            ++batch->running_;
            work_.notify_one();  // the window moved on by one task
            lock.unlock();
            batch->compute_(task, slot, batch->cancelled_);
            lock.lock();
            batch->done_in_[slot] = task;
            --batch->running_;
            done_.notify_all();
            return slot;
        }
        work_.notify_one();  // the window moved on by one task
        spin_for(lock, [&] { return batch->done_in_[slot] == task; });
        while (batch->done_in_[slot] != task) {
            if (done_.wait_for(lock, std::chrono::milliseconds(2)) == std::cv_status::timeout &&
                idle) {
                lock.unlock();
                idle();
                lock.lock();
            }
        }
        return slot;
    }

    // Waits up to spin_time for done() by polling with the lock released: a result moments away
    // costs less to poll for than a sleep and a wake-up, which a busy host can make slow.
    template <class Done>
    void spin_for(std::unique_lock<std::mutex>& lock, Done done) {
        const auto until = std::chrono::steady_clock::now() + spin_time;
        while (!done() && std::chrono::steady_clock::now() < until) {
            lock.unlock();
            std::this_thread::yield();
            lock.lock();
        }
    }

    // Stops handing out tasks of batch and waits until none is being computed.
    void detach(TasksAhead* batch) {
        std::unique_lock lock(mutex_);
        batch->cancelled_ = true;
        done_.wait(lock, [batch] { return batch->running_ == 0; });
        if (batch_ == batch) batch_ = nullptr;
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            work_.wait(lock, [this] { return stopping_ || (batch_ && batch_->claimable()); });
            if (stopping_) return;
            TasksAhead* batch = batch_;
            const int task = batch->claimed_++;
            const int slot = task % batch->window_;
            ++batch->running_;
            lock.unlock();
            batch->compute_(task, slot, batch->cancelled_);
            // Each task leaves this thread's FP flags clear for the next one, as a render
            // that ends leaves them on the thread that computed it.
            fp_fault_taken();
            lock.lock();
            batch->done_in_[slot] = task;
            --batch->running_;
            done_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable work_;  // a task can be claimed, or the pool ends
    std::condition_variable done_;  // a task was computed
    TasksAhead* batch_ = nullptr;
    bool stopping_ = false;
    std::vector<std::jthread> threads_;  // last member: joined before the rest goes
};

namespace {

// The FPLOT_THREADS override, 0 when it is absent or not a count of 1 to 1024.
int threads_from_environment() {
    const char* text = std::getenv("FPLOT_THREADS");
    if (text == nullptr) return 0;
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || n < 1 || n > 1024) return 0;
    return static_cast<int>(n);
}

int default_threads() {
    if (const int n = threads_from_environment(); n > 0) return n;
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

struct PoolHolder {
    int threads = default_threads();
    // Made at the first schedule, so that a program that never renders starts no thread.
    std::unique_ptr<WorkerPool> pool;
};

PoolHolder& holder() {
    static PoolHolder instance;
    return instance;
}

// The pool, or nullptr when the tasks are computed by their consumer.
WorkerPool* pool() {
    PoolHolder& h = holder();
    if (h.threads <= 1) return nullptr;
    if (!h.pool) h.pool = std::make_unique<WorkerPool>(h.threads);
    return h.pool.get();
}

// Slots of a schedule: enough for each worker to hold one task while the rest wait computed.
int window_for(int workers) { return workers <= 0 ? 1 : 4 * workers; }

}  // namespace

int worker_count() { return holder().threads; }

void set_worker_count(int threads) {
    PoolHolder& h = holder();
    h.pool.reset();
    h.threads = std::max(1, threads);
}

TasksAhead::TasksAhead(int count, Compute compute) : count_(count), compute_(std::move(compute)) {
    const WorkerPool* p = pool();
    window_ = p == nullptr ? 1 : std::min(window_for(p->workers()), std::max(count_, 1));
    done_in_.assign(window_, -1);
}

TasksAhead::~TasksAhead() { cancel(); }

bool TasksAhead::claimable() const {
    if (cancelled_ || claimed_ >= count_) return false;
    // The slot of task next_task_ - 1 is with the consumer until it asks for the next one.
    return claimed_ < std::max(next_task_ - 1, 0) + window_;
}

int TasksAhead::next(const std::function<void()>& idle) {
    const int task = next_task_;
    if (task == 0 && window_ > 1) on_pool_ = holder().pool->attach(this);
    if (!on_pool_) {
        ++next_task_;
        const int slot = task % window_;
        compute_(task, slot, cancelled_);
        return slot;
    }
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
