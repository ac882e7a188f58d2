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

}  // namespace e2e
