// Running a piece of a test in a forked child process, also as an ordinary user: tests run
// as root here and in CI, where permissions would not be checked at all.
#pragma once
#include <sys/types.h>

#include <functional>

namespace child_process {

// The ordinary user a child runs as: nobody (with its group and no others) when the tests
// run as root, else the user running them.
uid_t ordinary_uid();
gid_t ordinary_gid();
// The exit code of a child that could not become the ordinary user.
constexpr int cannot_drop_privileges = 77;

// Runs body in a child process and returns the child's exit code: what body returned, or
// 128 + the signal that ended it.
int run(const std::function<int()>& body);
// The same, with the child first made the ordinary user when it runs as root.
int run_as_ordinary_user(const std::function<int()>& body);

}  // namespace child_process
