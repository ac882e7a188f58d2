// One zlib stream compressed on several threads: the data is cut into groups, each deflated
// on its own with the 32 KiB before it as dictionary (none for runs only, so that a group
// deflates to the same bytes wherever it is compressed) and ended by a sync flush, the stream
// by an empty final block, so that the pieces joined in order are one valid stream; its
// Adler-32 is combined from the groups'. The pieces come out in order
// through a sink as they are ready, at most two groups more than threads are held at once,
// and the buffers of the groups handed out serve the next ones. Threads start as the groups
// need them, up to the number asked for. Pieces deflated elsewhere, by the threads that make
// their data, join the stream the same way.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class ParallelDeflate {
public:
    // Takes the compressed bytes in order; false stops the stream.
    using Sink = std::function<bool(const uint8_t* data, size_t size)>;

    // How the groups are deflated: a zlib level 1 to 9, and zlib's search of matches at every
    // distance or of runs of one byte only (Z_RLE: faster, and smaller for images of large
    // areas of one colour).
    struct Method {
        int level;
        bool runs_only;
    };
    // On `threads` threads (at least 1), groups of `group_bytes` input bytes.
    ParallelDeflate(Method method, int threads, Sink sink, size_t group_bytes = 128 * 1024);
    ~ParallelDeflate();
    ParallelDeflate(const ParallelDeflate&) = delete;
    ParallelDeflate& operator=(const ParallelDeflate&) = delete;

    // Appends data to the stream; false when the sink refused a piece or zlib had no memory.
    bool write(const uint8_t* data, size_t size);
    // Appends groups deflated by deflate_groups, of `input_bytes` bytes of input whose Adler-32
    // is `adler`, after everything written before it; false as write. A group after it takes
    // no dictionary.
    bool write_deflated(const uint8_t* data, size_t size, unsigned long adler, size_t input_bytes);
    // Ends the stream (the last group, the Adler-32) and hands out every piece left.
    bool finish();

    // Deflates `size` bytes with `method` (runs only) on the calling thread, with a zlib state
    // the thread keeps, into out (grown as needed), in groups of `group_bytes` as a stream of
    // those groups deflates them: pieces for write_deflated. Their size in out_size, the
    // input's Adler-32 in adler; false when zlib has no memory.
    static bool deflate_groups(Method method, const uint8_t* data, size_t size, size_t group_bytes,
                               std::vector<uint8_t>& out, size_t& out_size, unsigned long& adler);

private:
    struct Group {
        std::vector<uint8_t> input, dictionary, output;
        size_t output_size = 0;  // bytes of output made
        bool taken = false;      // a thread compresses it
        bool done = false;
        bool failed = false;  // zlib had no memory for it
        unsigned long adler = 0;
    };

    // zlib's state of one compressing thread, kept from group to group.
    struct Deflater;

    // Starts one more compressing thread unless `threads` run or the system refused one.
    bool start_thread();
    void submit(bool last);
    // Hands out the groups done at the front; with wait, waits for the front one first,
    // compressing groups no thread has taken meanwhile.
    bool drain(bool wait);
    void work();
    // Compresses a group with the thread's state; a lack of memory marks it failed.
    void compress(Group& g, Deflater& d) const;
    void deflate_group(Group& g, Deflater& d) const;
    // Hands out the zlib header before the first piece; false when the sink refused it.
    bool header();

    const Method method_;
    const size_t dictionary_bytes_;  // of the input before a group that its matches may reach
    const size_t group_bytes_;
    const size_t most_held_;
    const size_t most_threads_;
    Sink sink_;
    std::vector<uint8_t> filling_;
    std::vector<uint8_t> window_;  // the last dictionary_bytes_ of input before filling_
    std::vector<std::unique_ptr<Group>> spare_;  // handed out, their buffers kept for reuse
    std::unique_ptr<Deflater> own_;              // the writing thread's, when no thread could start
    unsigned long adler_;                        // of all the input handed out
    bool header_written_ = false;
    bool failed_ = false;

    std::mutex mutex_;
    std::condition_variable work_ready_, group_done_;
    std::deque<std::unique_ptr<Group>> groups_;  // in stream order
    bool stopping_ = false;
    int waiting_ = 0;                   // threads waiting for a group
    bool refused_ = false;              // the system refused a thread: no more are asked for
    std::vector<std::thread> threads_;  // started while every one was busy, up to most_threads_
};
