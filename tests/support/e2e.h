// Harness of the end-to-end tests: runs the fplot binary headless with an input script in a
// fresh working directory and reads back its dumps, shots and files.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace e2e {

struct Run {
    int exit_code = -1;
    std::string output;  // standard output and standard error of the run
    std::string dir;     // the working directory the run used (func.krv, shots, dumps)
};

// A fresh empty working directory under the test's temporary folder.
std::string fresh_dir(const std::string& name);
// Runs fplot in `dir` with FPLOT_VIDEO=headless, FPLOT_INPUT=<dir>/script.txt holding `script`,
// the given arguments and extra environment entries ("NAME=value"; LANG defaults to C).
Run run_fplot(const std::string& dir, const std::string& script,
              const std::vector<std::string>& args = {}, const std::vector<std::string>& env = {});

// Runs fplot as run_fplot does and sends it `signal` as soon as the file `ready` (a name in
// `dir`, such as a dump of the script) exists; from then on the run has 60 seconds to end.
Run run_fplot_stopped(const std::string& dir, const std::string& script, const std::string& ready,
                      int signal);

// The rows of a dump file (one string per console row, UTF-8).
std::vector<std::string> read_dump(const std::string& path);

struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;            // width*height*3
    uint32_t pixel(int x, int y) const;  // 0xRRGGBB
};
Image read_png(const std::string& path);

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);

}  // namespace e2e
