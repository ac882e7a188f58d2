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
    Method method{};
    Deflater() = default;
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    ~Deflater() {
        if (started) deflateEnd(&z);
    }
    // Ready for a new group of `m`; false when zlib has no memory.
    bool begin(Method m) {
        if (started && m.level == method.level && m.runs_only == method.runs_only)
            return deflateReset(&z) == Z_OK;
        if (started) deflateEnd(&z);
        z = z_stream{};
        z.zalloc = allocate_written;
        z.zfree = free_allocated;
        method = m;
        started = deflateInit2(&z, m.level, Z_DEFLATED, -15, 8,
                               m.runs_only ? Z_RLE : Z_DEFAULT_STRATEGY) == Z_OK;
        return started;
    }
    // Deflates `size` bytes after `dictionary` into out from `at` on, grown as needed, ended
    // by a sync flush. The bytes made.
    size_t run(const std::vector<uint8_t>& dictionary, const uint8_t* data, size_t size,
               std::vector<uint8_t>& out, size_t at = 0) {
        if (!dictionary.empty())
            deflateSetDictionary(&z, dictionary.data(), static_cast<uInt>(dictionary.size()));
        // A buffer kept from an earlier piece is large enough as it is, most of the time.
        const size_t bound = at + deflateBound(&z, static_cast<uLong>(size)) + 16;
        if (out.size() < bound) out.resize(bound);
        z.next_in = const_cast<uint8_t*>(data);
        z.avail_in = static_cast<uInt>(size);
        size_t produced = at;
        for (;;) {
            z.next_out = out.data() + produced;
            z.avail_out = static_cast<uInt>(out.size() - produced);
            deflate(&z, Z_SYNC_FLUSH);
            produced = out.size() - z.avail_out;
            if (z.avail_out > 0) break;
            out.resize(out.size() * 2);
        }
        return produced - at;
    }
};

ParallelDeflate::ParallelDeflate(Method method, int threads, Sink sink, size_t group_bytes)
    : method_(method),
      dictionary_bytes_(method.runs_only ? 0 : window_bytes),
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

bool ParallelDeflate::header() {
    if (header_written_) return true;
    header_written_ = true;
    const std::vector<uint8_t> bytes = zlib_header(method_);
    return sink_(bytes.data(), bytes.size());
}

bool ParallelDeflate::write_deflated(const uint8_t* data, size_t size, unsigned long adler,
                                     size_t input_bytes) {
    if (failed_) return false;
    if (!filling_.empty()) submit(false);
    for (;;) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (groups_.empty()) break;
        }
        if (!drain(true)) return false;
    }
    if (!header() || !sink_(data, size)) failed_ = true;
    adler_ = adler32_combine(adler_, adler, static_cast<z_off_t>(input_bytes));
    window_.clear();
    return !failed_;
}

bool ParallelDeflate::finish() {
    if (failed_) return false;
    if (!filling_.empty()) submit(true);
    while (!failed_) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (groups_.empty()) break;
        }
        drain(true);
    }
    // Every piece ended with a sync flush: the stream ends with an empty last block, as zlib
    // ends one with no input left.
    const uint8_t last_block[2] = {0x03, 0x00};
    if (failed_ || !header() || !sink_(last_block, sizeof last_block)) failed_ = true;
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
        if (!header()) failed_ = true;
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
    g.output_size = d.run(g.dictionary, g.input.data(), g.input.size(), g.output);
    g.adler = adler32(adler32(0, nullptr, 0), g.input.data(), static_cast<uInt>(g.input.size()));
}

bool ParallelDeflate::deflate_groups(Method method, const uint8_t* data, size_t size,
                                     size_t group_bytes, std::vector<uint8_t>& out,
                                     size_t& out_size, unsigned long& adler) {
    thread_local Deflater d;
    out_size = 0;
    adler = adler32(0, nullptr, 0);
    for (size_t at = 0; at < size; at += group_bytes) {
        const size_t n = std::min(group_bytes, size - at);
        if (!d.begin(method)) return false;
        out_size += d.run({}, data + at, n, out, out_size);
        adler =
            adler32_combine(adler, adler32(adler32(0, nullptr, 0), data + at, static_cast<uInt>(n)),
                            static_cast<z_off_t>(n));
    }
    return true;
}
