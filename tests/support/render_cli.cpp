// fplot-render runs for the tests: posix_spawn with standard output and error sent to files
// of the run's folder, read back once the program has ended.
#include "support/render_cli.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <stdexcept>

#include "support/e2e.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

pid_t spawn(const std::string& dir, const std::vector<std::string>& args, const std::string& out,
            const std::string& err) {
    std::vector<std::string> text{FPLOT_RENDER_BINARY};
    text.insert(text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : text) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    // The program starts with every signal at its default and none blocked, whatever the
    // test runner inherited (a shell's background job ignores SIGINT).
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start fplot-render");
    return pid;
}

// Output files of a run live beside its folder, so that the folder holds only what the
// program wrote.
std::string side_file(const std::string& dir, const char* what) {
    return dir + "." + what + ".txt";
}

}  // namespace

RenderRun run_render(const std::string& dir, const std::vector<std::string>& args) {
    const std::string out = side_file(dir, "stdout"), err = side_file(dir, "stderr");
    RenderRun run;
    run.exit_code = wait_render(spawn(dir, args, out, err));
    run.out = read_file(out);
    run.err = read_file(err);
    return run;
}

pid_t start_render(const std::string& dir, const std::vector<std::string>& args) {
    return spawn(dir, args, "/dev/null", "/dev/null");
}

int wait_render(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

std::vector<std::string> files_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

SignalledRun signal_at_progress(const std::string& dir, const std::vector<std::string>& args,
                                int sig) {
    std::vector<std::string> command{FPLOT_RENDER_BINARY};
    command.insert(command.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : command) argv.push_back(a.data());
    argv.push_back(nullptr);
    SignalledRun run;
    int terminal = -1;
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid < 0) throw std::runtime_error("forkpty failed");
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        execv(FPLOT_RENDER_BINARY, argv.data());
        _exit(127);
    }
    char chunk[256];
    for (ssize_t n; (n = read(terminal, chunk, sizeof chunk)) > 0;) {
        run.screen.append(chunk, static_cast<size_t>(n));
        if (!run.signalled && run.screen.find(" left ") != std::string::npos) {
            ::kill(pid, sig);
            run.signalled = true;
        }
    }
    close(terminal);
    while (waitpid(pid, &run.status, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error("waitpid failed");
    }
    return run;
}

std::string temporary_with_rows(const std::string& dir, const std::string& target) {
    for (const std::string& name : files_in(dir)) {
        struct stat st {};
        if (name != target && stat((dir + "/" + name).c_str(), &st) == 0 && st.st_size > 0)
            return name;
    }
    return "";
}

}  // namespace e2e
