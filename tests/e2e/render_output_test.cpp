// Where fplot-render writes its image: new and existing files, links, devices, FIFOs,
// standard output, and the paths it refuses before computing, each checked for its exit
// code, what became of the path and that no temporary file is left beside it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/e2e.h"
#include "support/render_cli.h"

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

const std::vector<std::string> small_image = {":M+rp(60)+k(16)", "--size", "64x40", "-q"};
const std::string old_bytes = "old contents\n";

// The PNG that small_image gives, written to a new file.
const std::string& reference_png() {
    static const std::string bytes = [] {
        const std::string dir = e2e::fresh_dir("reference");
        std::vector<std::string> args = small_image;
        args.insert(args.end(), {"-o", "reference.png"});
        EXPECT_EQ(e2e::run_render(dir, args).exit_code, 0);
        return e2e::read_file(dir + "/reference.png");
    }();
    return bytes;
}

e2e::RenderRun render_to(const std::string& dir, const std::string& output) {
    std::vector<std::string> args = small_image;
    args.insert(args.end(), {"-o", output});
    return e2e::run_render(dir, args);
}

struct stat status_of(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st;
}

mode_t mode_of(const std::string& path) { return status_of(path).st_mode & 07777; }

mode_t new_file_mode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

struct Target {
    const char* name;
    std::string output;                              // the -o argument
    std::function<void(const std::string&)> before;  // prepares the run's folder
    int exit_code;
    const char* says;  // on standard error; empty when nothing is said
    Names files;       // the folder's names afterwards
    std::function<void(const std::string&, const e2e::RenderRun&)> check;
};

void nothing(const std::string&) {}

// clang-format off
const Target targets[] = {
    {"new file", "out.png", nothing, 0, "", {"out.png"},
     [](const std::string& dir, const e2e::RenderRun&) {
         EXPECT_EQ(e2e::read_file(dir + "/out.png"), reference_png());
         EXPECT_EQ(mode_of(dir + "/out.png"), new_file_mode());
     }},
    {"existing file keeping its mode and owner", "out.png",
     [](const std::string& dir) {
         e2e::write_file(dir + "/out.png", old_bytes);
         ASSERT_EQ(chmod((dir + "/out.png").c_str(), 0604), 0);
         if (geteuid() == 0) {
             ASSERT_EQ(chown((dir + "/out.png").c_str(), child_process::ordinary_uid(),
                             child_process::ordinary_gid()), 0);
         }
     },
     0, "", {"out.png"},
     [](const std::string& dir, const e2e::RenderRun&) {
         EXPECT_EQ(e2e::read_file(dir + "/out.png"), reference_png());
         const struct stat st = status_of(dir + "/out.png");
         EXPECT_EQ(st.st_mode & 07777, 0604u);
         if (geteuid() == 0) {
             EXPECT_EQ(st.st_uid, child_process::ordinary_uid());
         }
     }},
    {"upper-case extension", "OUT.PNG", nothing, 0, "", {"OUT.PNG"},
     [](const std::string& dir, const e2e::RenderRun&) {
         EXPECT_EQ(e2e::read_file(dir + "/OUT.PNG"), reference_png());
     }},
    {"name as long as the folder allows", std::string(251, 'n') + ".png", nothing, 0, "",
     {std::string(251, 'n') + ".png"},
     [](const std::string& dir, const e2e::RenderRun&) {
         EXPECT_EQ(e2e::read_file(dir + "/" + std::string(251, 'n') + ".png"), reference_png());
     }},
    {"symbolic link to a file", "link.png",
     [](const std::string& dir) {
         fs::create_directory(dir + "/real");
         e2e::write_file(dir + "/real/image.png", old_bytes);
         fs::create_symlink("real/image.png", dir + "/link.png");
     },
     0, "", {"link.png", "real"},
     [](const std::string& dir, const e2e::RenderRun&) {
         EXPECT_EQ(fs::read_symlink(dir + "/link.png"), "real/image.png");
         EXPECT_EQ(e2e::read_file(dir + "/real/image.png"), reference_png());
         EXPECT_EQ(e2e::files_in(dir + "/real"), Names{"image.png"});
     }},
    {"dangling symbolic link", "link.png",
     [](const std::string& dir) { fs::create_symlink("made.png", dir + "/link.png"); },
     0, "", {"link.png", "made.png"},
     [](const std::string& dir, const e2e::RenderRun&) {
         EXPECT_EQ(fs::read_symlink(dir + "/link.png"), "made.png");
         EXPECT_EQ(e2e::read_file(dir + "/made.png"), reference_png());
     }},
    {"standard output", "-", nothing, 0, "", {},
     [](const std::string&, const e2e::RenderRun& run) { EXPECT_EQ(run.out, reference_png()); }},
    {"/dev/stdout", "/dev/stdout", nothing, 0, "", {},
     [](const std::string&, const e2e::RenderRun& run) { EXPECT_EQ(run.out, reference_png()); }},
    {"read-only file", "out.png",
     [](const std::string& dir) {
         e2e::write_file(dir + "/out.png", old_bytes);
         ASSERT_EQ(chmod((dir + "/out.png").c_str(), 0444), 0);
     },
     3, "cannot write out.png: the file is read-only", {"out.png"},
     [](const std::string& dir, const e2e::RenderRun&) {
         EXPECT_EQ(e2e::read_file(dir + "/out.png"), old_bytes);
         EXPECT_EQ(mode_of(dir + "/out.png"), 0444u);
     }},
    {"existing folder", "out.png",
     [](const std::string& dir) { fs::create_directory(dir + "/out.png"); },
     3, "cannot write out.png: Is a directory", {"out.png"},
     [](const std::string& dir, const e2e::RenderRun&) {
         EXPECT_TRUE(fs::is_directory(dir + "/out.png"));
         EXPECT_TRUE(e2e::files_in(dir + "/out.png").empty());
     }},
    {"missing folder", "missing/out.png", nothing,
     3, "cannot write missing/out.png: No such file or directory", {}, nullptr},
    {"another extension", "out.jpg", nothing,
     3, "cannot write out.jpg: the name does not end in .png", {}, nullptr},
    {"link to a file of another extension", "link.png",
     [](const std::string& dir) {
         e2e::write_file(dir + "/notes.txt", old_bytes);
         fs::create_symlink("notes.txt", dir + "/link.png");
     },
     0, "", {"link.png", "notes.txt"},
     [](const std::string& dir, const e2e::RenderRun&) {
         EXPECT_EQ(e2e::read_file(dir + "/notes.txt"), reference_png());
     }},
};
// clang-format on

TEST(RenderOutput, EachTargetIsWrittenOrRefusedAndNoTemporaryFileIsLeft) {
    int number = 0;
    for (const Target& t : targets) {
        SCOPED_TRACE(t.name);
        const std::string dir = e2e::fresh_dir("target" + std::to_string(++number));
        t.before(dir);
        const e2e::RenderRun run = render_to(dir, t.output);
        EXPECT_EQ(run.exit_code, t.exit_code) << run.err;
        if (*t.says == '\0') {
            EXPECT_EQ(run.err, "");
        } else {
            EXPECT_NE(run.err.find(t.says), std::string::npos) << run.err;
        }
        EXPECT_EQ(e2e::files_in(dir), t.files);
        if (t.check) t.check(dir, run);
    }
}

// A FIFO is written in place once its reader is there; the FIFO stays.
TEST(RenderOutput, FifoIsWrittenToItsReader) {
    const std::string dir = e2e::fresh_dir("fifo");
    const std::string fifo = dir + "/pipe.png";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    std::string received;
    std::thread reader([&] { received = e2e::read_file(fifo); });
    const e2e::RenderRun run = render_to(dir, "pipe.png");
    // Should the program have ended without opening the FIFO, this ends the reader's wait.
    const int release = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (release >= 0) close(release);
    reader.join();
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(received, reference_png());
    EXPECT_TRUE(S_ISFIFO(status_of(fifo).st_mode));
    EXPECT_EQ(e2e::files_in(dir), Names{"pipe.png"});
}

// A listening Unix socket is connected to and written; the socket file stays.
TEST(RenderOutput, SocketIsWrittenToItsListener) {
    const std::string dir = e2e::fresh_dir("socket");
    const std::string path = dir + "/socket.png";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    std::string received;
    std::thread reader([&] {
        const int connection = accept(listener, nullptr, nullptr);
        char chunk[4096];
        for (ssize_t n; (n = read(connection, chunk, sizeof chunk)) > 0;)
            received.append(chunk, static_cast<size_t>(n));
        close(connection);
    });
    const e2e::RenderRun run = render_to(dir, "socket.png");
    // Should the program have ended without connecting, this ends the reader's wait.
    const int release = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    connect(release, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    close(release);
    reader.join();
    close(listener);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(received, reference_png());
    EXPECT_TRUE(S_ISSOCK(status_of(path).st_mode));
    EXPECT_EQ(e2e::files_in(dir), Names{"socket.png"});
}

// /dev/stdout is the program's own standard output: written where the shell left it, after
// what came before, not over it.
TEST(RenderOutput, DevStdoutContinuesTheShellsRedirection) {
    const std::string dir = e2e::fresh_dir("stdout");
    std::string command = "cd '" + dir + "' && { echo header; '" FPLOT_RENDER_BINARY "'";
    for (const std::string& arg : small_image) command += " '" + arg + "'";
    command += " -o /dev/stdout; } > both.bin";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_EQ(e2e::read_file(dir + "/both.bin"), "header\n" + reference_png());
    EXPECT_EQ(e2e::files_in(dir), Names{"both.bin"});
}

// Private copies of /dev/null and /dev/full (making device files needs root): the image goes
// into the device, the write error of a full one is said with its path, and the devices stay
// devices.
TEST(RenderOutput, DevicesAreWrittenInPlaceAndStayDevices) {
    const std::string dir = e2e::fresh_dir("devices");
    for (const auto& [name, minor] : {std::pair{"null", 3}, std::pair{"full", 7}}) {
        const std::string path = dir + "/" + name;
        if (mknod(path.c_str(), S_IFCHR | 0666, makedev(1, minor)) != 0)
            GTEST_SKIP() << "making device files needs root";
        ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    }
    const e2e::RenderRun null_run = render_to(dir, "null");
    EXPECT_EQ(null_run.exit_code, 0) << null_run.err;
    const e2e::RenderRun full_run = render_to(dir, "full");
    EXPECT_EQ(full_run.exit_code, 3);
    EXPECT_NE(full_run.err.find("cannot write full: No space left on device"), std::string::npos)
        << full_run.err;
    // A poster fails at its first block of bytes, while the threads are computing rows ahead:
    // the render stops there, on one thread or many.
    for (const char* threads : {"1", "5"}) {
        const e2e::RenderRun poster =
            e2e::run_render(dir, {":RE<(sin(x*y)+y^2)*500>+k(16)", "--size", "20000x20000",
                                  "--threads", threads, "-q", "-o", "full"});
        EXPECT_EQ(poster.exit_code, 3) << threads;
        EXPECT_EQ(poster.err, "fplot-render: cannot write full: No space left on device\n");
    }
    for (const char* name : {"null", "full"}) {
        const struct stat st = status_of(dir + "/" + name);
        EXPECT_TRUE(S_ISCHR(st.st_mode)) << name;
        EXPECT_EQ(st.st_mode & 07777, 0666u) << name;
    }
    EXPECT_EQ(e2e::files_in(dir), (Names{"full", "null"}));
}

// A 1 MB file system of its own, filled up (mounting one needs root, in a mount namespace of
// a child process): the render fails with the system's reason, the old file stays as it was
// and no temporary file is left.
TEST(RenderOutput, FullDiskKeepsTheOldFile) {
    const std::string dir = e2e::fresh_dir("full_disk");
    const std::string disk = dir + "/disk";
    fs::create_directory(disk);
    enum Result {
        as_expected,
        wrong_exit,
        wrong_message,
        old_file_changed,
        leftovers,
        no_mount = 77
    };
    const int result = child_process::run([&] {
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("fplot-test", disk.c_str(), "tmpfs", 0, "size=1m") != 0)
            return int{no_mount};
        e2e::write_file(disk + "/poster.png", old_bytes);
        {
            std::ofstream filler(disk + "/filler", std::ios::binary);
            const std::string block(4096, 'f');
            while (filler.write(block.data(), block.size())) filler.flush();
        }
        const e2e::RenderRun run =
            e2e::run_render(disk, {":M+rp(60)+k(16)", "--scale", "4", "-q", "-o", "poster.png"});
        if (run.exit_code != 3) return int{wrong_exit};
        if (run.err.find("cannot write poster.png: No space left on device") == std::string::npos)
            return int{wrong_message};
        if (e2e::read_file(disk + "/poster.png") != old_bytes) return int{old_file_changed};
        if (e2e::files_in(disk) != Names{"filler", "poster.png"}) return int{leftovers};
        return int{as_expected};
    });
    if (result == no_mount) GTEST_SKIP() << "mounting a file system needs root";
    EXPECT_EQ(result, as_expected);
}

// As an ordinary user (nobody when the tests run as root, since root may write anything): a
// folder the user cannot write, a file whose mode does not let the user write it in a folder
// where a rename would have replaced it, and another user's file in a sticky folder, which
// the rename at the end could not replace, are refused before computing.
TEST(RenderOutput, OrdinaryUserIsRefusedWhatTheModesForbid) {
    const std::string dir = e2e::fresh_dir("ordinary");
    const std::string home = dir + "/home";
    fs::create_directory(home);
    fs::create_directory(home + "/locked");
    fs::create_directory(home + "/open");
    e2e::write_file(home + "/open/theirs.png", old_bytes);
    ASSERT_EQ(chmod((home + "/open/theirs.png").c_str(), 0644), 0);
    for (const char* folder : {"", "/locked", "/open"})
        ASSERT_EQ(chown((home + folder).c_str(), child_process::ordinary_uid(),
                        child_process::ordinary_gid()),
                  0);
    ASSERT_EQ(chmod((home + "/locked").c_str(), 0555), 0);
    struct Case {
        std::string folder, output, says;
    };
    std::vector<Case> cases = {
        {home + "/locked", "out.png",
         "cannot write out.png: cannot create a file in .: Permission denied"}};
    // Files of root's: one that nobody may not write, though nobody's folder would let it be
    // replaced; one that nobody may write but not replace, in a sticky folder of root's.
    if (geteuid() == 0) {
        fs::create_directory(home + "/sticky");
        ASSERT_EQ(chmod((home + "/sticky").c_str(), 01777), 0);
        e2e::write_file(home + "/sticky/shared.png", old_bytes);
        ASSERT_EQ(chmod((home + "/sticky/shared.png").c_str(), 0666), 0);
        cases.push_back(
            {home + "/open", "theirs.png", "cannot write theirs.png: Permission denied"});
        cases.push_back({home + "/sticky", "shared.png",
                         "cannot write shared.png: the file is another user's in a sticky folder"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        const int code = child_process::run_as_ordinary_user(
            [&] { return render_to(c.folder, c.output).exit_code; });
        if (code == child_process::cannot_drop_privileges) GTEST_SKIP() << "cannot become nobody";
        EXPECT_EQ(code, 3);
        EXPECT_NE(e2e::read_file(c.folder + ".stderr.txt").find(c.says), std::string::npos)
            << e2e::read_file(c.folder + ".stderr.txt");
    }
    EXPECT_TRUE(e2e::files_in(home + "/locked").empty());
    EXPECT_EQ(e2e::files_in(home + "/open"), Names{"theirs.png"});
    EXPECT_EQ(e2e::read_file(home + "/open/theirs.png"), old_bytes);
    if (geteuid() == 0) {
        EXPECT_EQ(e2e::files_in(home + "/sticky"), Names{"shared.png"});
        EXPECT_EQ(e2e::read_file(home + "/sticky/shared.png"), old_bytes);
    }
}

// On a terminal, a stop signal in the middle of a poster ends the progress line, so that the
// shell's prompt starts a line of its own, and the program ends by the signal.
TEST(RenderOutput, StopSignalEndsTheProgressLine) {
    const std::string dir = e2e::fresh_dir("progress");
    const e2e::SignalledRun run = e2e::signal_at_progress(
        dir, {":M+rp(10)", "--size", "100000x100000", "-o", "big.png"}, SIGTERM);
    ASSERT_TRUE(run.signalled) << run.screen;
    EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGTERM) << run.screen;
    EXPECT_TRUE(run.screen.ends_with("\n")) << run.screen;
    EXPECT_TRUE(e2e::files_in(dir).empty());
}

}  // namespace
