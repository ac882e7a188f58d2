// Running a piece of a test in a forked child process, also as an ordinary user.
#include "support/child_process.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace child_process {
namespace {
constexpr uid_t nobody = 65534;
constexpr gid_t nogroup = 65534;
}  // namespace

uid_t ordinary_uid() { return geteuid() == 0 ? nobody : geteuid(); }
gid_t ordinary_gid() { return geteuid() == 0 ? nogroup : getegid(); }

int run(const std::function<int()>& body) {
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) _exit(body());
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int run_as_ordinary_user(const std::function<int()>& body) {
    return run([&] {
        if (geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setresgid(nogroup, nogroup, nogroup) != 0 ||
             setresuid(nobody, nobody, nobody) != 0))
            return cannot_drop_privileges;
        return body();
    });
}

}  // namespace child_process
