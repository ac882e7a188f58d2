// The groups of a parallel zlib stream, compressed by a small set of threads of its own and
// handed out in order by the thread that writes.
#include "parallel_deflate.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>

namespace {

constexpr size_t window_bytes = 32 * 1024;

// The zlib header: deflate with a 32 KiB window, no dictionary, the method's hint (the
// fastest for runs only, as zlib writes it).
std::vector<uint8_t> zlib_header(ParallelDeflate::Method method) {
    const int level = method.level;
    const int hint = method.runs_only || level <= 1 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    unsigned header = 0x7800u | static_cast<unsigned>(hint) << 6;
    header += 31 - header % 31;
    return {static_cast<uint8_t>(header >> 8), static_cast<uint8_t>(header & 0xFF)};
}

// zlib's state, written through once as it is allocated. zlib reads its hash chains before it
// first writes them (as it slides its window); a page first read maps the system's shared page
// of zeros, and the write that follows replaces it at the cost of a flush of the page tables
// on every processor that runs a thread of the program, which with many threads took most of
// a short render's time.
extern "C" voidpf allocate_written(voidpf, uInt items, uInt size) {
    const size_t bytes = static_cast<size_t>(items) * size;
    void* memory = std::malloc(bytes);
    if (memory != nullptr) std::memset(memory, 0, bytes);
    return memory;
}
extern "C" void free_allocated(voidpf, voidpf memory) { std::free(memory); }

}  // namespace

// Reset between groups rather than made again: a new state is some 256 KiB allocated and
// freed, and the freeing can hand pages back to the system at the cost of a stop of every
// thread of the program.
struct ParallelDeflate::Deflater {
    z_stream z{};
    bool started = false;
    Deflater() = default;
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    ~Deflater() {
        if (started) deflateEnd(&z);
    }
    // Ready for a new group; false when zlib has no memory.
    bool begin(Method method) {
        if (started) return deflateReset(&z) == Z_OK;
        z.zalloc = allocate_written;
        z.zfree = free_allocated;
        started = deflateInit2(&z, method.level, Z_DEFLATED, -15, 8,
                               method.runs_only ? Z_RLE : Z_DEFAULT_STRATEGY) == Z_OK;
        return started;
    }
};

ParallelDeflate::ParallelDeflate(Method method, int threads, Sink sink, size_t group_bytes)
    : method_(method),
      dictionary_bytes_(method.runs_only ? 1 : window_bytes),
      group_bytes_(std::max<size_t>(group_bytes, 1)),
      most_held_(static_cast<size_t>(std::max(threads, 1)) + 2),
      most_threads_(static_cast<size_t>(std::max(threads, 1))),
      sink_(std::move(sink)),
      adler_(adler32(0, nullptr, 0)) {
    filling_.reserve(group_bytes_);
}

bool ParallelDeflate::start_thread() {
    // The system may refuse threads (a process limit): the groups are then compressed by those
    // that started, or by the writing thread itself when none did.
    if (refused_ || threads_.size() >= most_threads_) return false;
    try {
        threads_.emplace_back([this] { work(); });
        return true;
    } catch (const std::system_error&) {
        refused_ = true;
        return false;
    }
}

ParallelDeflate::~ParallelDeflate() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    work_ready_.notify_all();
    for (std::thread& t : threads_) t.join();
}

bool ParallelDeflate::write(const uint8_t* data, size_t size) {
    while (size > 0 && !failed_) {
        const size_t n = std::min(size, group_bytes_ - filling_.size());
        filling_.insert(filling_.end(), data, data + n);
        data += n;
        size -= n;
        if (filling_.size() == group_bytes_) submit(false);
    }
    return !failed_;
}

bool ParallelDeflate::finish() {
    if (failed_) return false;
    submit(true);
    while (!failed_) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (groups_.empty()) break;
        }
        drain(true);
    }
    if (failed_) return false;
    const uint8_t trailer[4] = {static_cast<uint8_t>(adler_ >> 24),
                                static_cast<uint8_t>(adler_ >> 16),
                                static_cast<uint8_t>(adler_ >> 8), static_cast<uint8_t>(adler_)};
    failed_ = !sink_(trailer, sizeof trailer);
    return !failed_;
}

void ParallelDeflate::submit(bool last) {
    std::unique_ptr<Group> g;
    if (spare_.empty()) {
        g = std::make_unique<Group>();
    } else {
        g = std::move(spare_.back());
        spare_.pop_back();
        *g = Group{std::move(g->input), std::move(g->dictionary), std::move(g->output)};
    }
    g->dictionary = window_;
    g->input.swap(filling_);
    g->last = last;
    // The next group's dictionary: the input just before it.
    if (g->input.size() >= dictionary_bytes_) {
        window_.assign(g->input.end() - static_cast<std::ptrdiff_t>(dictionary_bytes_),
                       g->input.end());
    } else {
        window_.insert(window_.end(), g->input.begin(), g->input.end());
        if (window_.size() > dictionary_bytes_)
            window_.erase(window_.begin(),
                          window_.end() - static_cast<std::ptrdiff_t>(dictionary_bytes_));
    }
    filling_.clear();
    filling_.reserve(group_bytes_);
    // The first thread comes with the first group that is not the last: a stream of one group
    // is compressed by the writer.
    if (threads_.empty() && !last) start_thread();
    if (threads_.empty()) {
        if (!own_) own_ = std::make_unique<Deflater>();
        compress(*g, *own_);
        g->done = true;
    }
    size_t held = 0;
    bool more = false;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        groups_.push_back(std::move(g));
        held = groups_.size();
        const auto untaken =
            std::count_if(groups_.begin(), groups_.end(), [](const auto& h) { return !h->taken; });
        more = untaken > waiting_;
    }
    // Another thread only when the groups no thread has taken outnumber the threads waiting
    // for one (a thread woken late still counts as waiting): as many as keep up.
    if (!threads_.empty() && !(more && start_thread())) work_ready_.notify_one();
    drain(held >= most_held_);
}

bool ParallelDeflate::drain(bool wait) {
    for (;;) {
        std::unique_ptr<Group> g;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            while (wait && !groups_.empty() && !groups_.front()->done) {
                // Rather than wait, the writer compresses a group no thread has taken yet.
                const auto mine = std::find_if(groups_.begin(), groups_.end(),
                                               [](const auto& h) { return !h->taken; });
                if (mine == groups_.end()) {
                    group_done_.wait(lock);
                    continue;
                }
                Group& own = **mine;
                own.taken = true;
                lock.unlock();
                if (!own_) own_ = std::make_unique<Deflater>();
                compress(own, *own_);
                lock.lock();
                own.done = true;
            }
            if (groups_.empty() || !groups_.front()->done) return !failed_;
            g = std::move(groups_.front());
            groups_.pop_front();
        }
        wait = false;
        if (!header_written_) {
            const std::vector<uint8_t> header = zlib_header(method_);
            header_written_ = true;
            if (!sink_(header.data(), header.size())) failed_ = true;
        }
        if (g->failed ||
            (!failed_ && g->output_size > 0 && !sink_(g->output.data(), g->output_size)))
            failed_ = true;
        adler_ = adler32_combine(adler_, g->adler, static_cast<z_off_t>(g->input.size()));
        if (spare_.size() < most_held_) {
            // The input buffer of the group becomes the one filled after the next: swapped
            // into filling_ at the next submit.
            g->input.clear();
            spare_.push_back(std::move(g));
        }
        if (failed_) return false;
    }
}

void ParallelDeflate::work() {
    Deflater d;
    for (;;) {
        Group* g = nullptr;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            ++waiting_;
            work_ready_.wait(lock, [&] {
                if (stopping_) return true;
                for (const auto& h : groups_)
                    if (!h->taken) return true;
                return false;
            });
            --waiting_;
            if (stopping_) return;
            for (const auto& h : groups_) {
                if (!h->taken) {
                    g = h.get();
                    break;
                }
            }
            g->taken = true;
        }
        compress(*g, d);
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            g->done = true;
        }
        group_done_.notify_all();
    }
}

void ParallelDeflate::compress(Group& g, Deflater& d) const {
    try {
        deflate_group(g, d);
    } catch (const std::bad_alloc&) {
        g.failed = true;  // reported by the writer, as zlib's own lack of memory is
    }
}

void ParallelDeflate::deflate_group(Group& g, Deflater& d) const {
    if (!d.begin(method_)) {
        g.failed = true;
        return;
    }
    z_stream& z = d.z;
    if (!g.dictionary.empty())
        deflateSetDictionary(&z, g.dictionary.data(), static_cast<uInt>(g.dictionary.size()));
    // A buffer kept from an earlier group is large enough as it is, most of the time.
    const size_t bound = deflateBound(&z, static_cast<uLong>(g.input.size())) + 16;
    if (g.output.size() < bound) g.output.resize(bound);
    z.next_in = g.input.data();
    z.avail_in = static_cast<uInt>(g.input.size());
    const int flush = g.last ? Z_FINISH : Z_SYNC_FLUSH;
    size_t produced = 0;
    for (;;) {
        z.next_out = g.output.data() + produced;
        z.avail_out = static_cast<uInt>(g.output.size() - produced);
        const int status = deflate(&z, flush);
        produced = g.output.size() - z.avail_out;
        if (status == Z_STREAM_END || (flush == Z_SYNC_FLUSH && z.avail_out > 0)) break;
        g.output.resize(g.output.size() * 2);
    }
    g.output_size = produced;
    g.adler = adler32(adler32(0, nullptr, 0), g.input.data(), static_cast<uInt>(g.input.size()));
}
