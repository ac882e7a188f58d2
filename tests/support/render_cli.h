// Runs fplot-render from the end-to-end tests: to completion with its standard output and
// error kept apart, or started in the background for tests that signal it.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace e2e {

struct RenderRun {
    int exit_code = -1;  // 128 + the signal number when a signal ended it
    std::string out, err;
};

// Runs fplot-render with `args` in `dir` and waits for it to end.
RenderRun run_render(const std::string& dir, const std::vector<std::string>& args);
// Starts fplot-render with `args` in `dir`, its output thrown away; returns its process id.
pid_t start_render(const std::string& dir, const std::vector<std::string>& args);
// Waits for a started run to end; its exit code as run_render gives it.
int wait_render(pid_t pid);
// The names of the files in `dir`, hidden ones included, sorted.
std::vector<std::string> files_in(const std::string& dir);
// A run of fplot-render on a terminal of its own, signalled once its progress line shows.
struct SignalledRun {
    bool signalled = false;  // the progress line showed and the signal was sent
    int status = 0;          // as waitpid gives it
    std::string screen;      // what the terminal showed
};
// Runs fplot-render with `args` in `dir` on a pseudo-terminal and sends it `sig` as soon as
// its progress line shows the time left; returns once it has ended.
SignalledRun signal_at_progress(const std::string& dir, const std::vector<std::string>& args,
                                int sig);
// The temporary file beside `target` in `dir`, once it holds rows of the image; empty while
// there is none.
std::string temporary_with_rows(const std::string& dir, const std::string& target);

}  // namespace e2e
