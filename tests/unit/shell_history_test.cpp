// The formula history: the load rules of func.krv, saving, filing and the backup copy.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "services/history.h"

namespace fs = std::filesystem;

namespace {

std::string read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

// The file as the system writes it for the built-in history.
std::string builtin_file_bytes() {
    std::string bytes;
    for (const char* text : builtin_formulas) bytes += std::string(text) + '\0';
    return bytes + std::string(52, '\0');
}

// Each test runs in an empty directory of its own, from the built-in history.
class History : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() /
               ("fplot_history_" + std::to_string(getpid()) + "_" + info->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        old_cwd_ = fs::current_path();
        fs::current_path(dir_);
        restore_builtin_history();
    }
    void TearDown() override {
        fs::current_path(old_cwd_);
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir_);
    }
    // Every slot ends with a zero byte within its HISTLEN bytes.
    static void expect_all_terminated() {
        for (int i = 0; i < HISTMAX; ++i)
            EXPECT_NE(std::memchr(ExFunc[i], 0, HISTLEN), nullptr) << "slot " << i;
    }
    // The names in the directory besides the given ones (left-over temporary files).
    std::vector<std::string> other_files(std::initializer_list<std::string> known) const {
        std::vector<std::string> others;
        for (const auto& e : fs::directory_iterator(dir_)) {
            const std::string name = e.path().filename().string();
            if (std::find(known.begin(), known.end(), name) == known.end()) others.push_back(name);
        }
        return others;
    }

    fs::path dir_, old_cwd_;
};

TEST_F(History, BuiltInTableAndItsFile) {
    for (size_t i = 0; i < std::size(builtin_formulas); ++i)
        EXPECT_STREQ(ExFunc[i], builtin_formulas[i]);
    for (int i = 48; i < 100; ++i) EXPECT_STREQ(ExFunc[i], "") << i;
    EXPECT_STREQ(ExFunc[0], ":M+rp(80)+k(8)");
    EXPECT_STREQ(ExFunc[47], "-2*{(1)(40)((-1)^k/k*sin(k*x))}");
    ASSERT_TRUE(save_history());
    EXPECT_EQ(read_bytes("func.krv"), builtin_file_bytes());
    EXPECT_TRUE(other_files({"func.krv"}).empty());
}

TEST_F(History, MissingFileIsCreatedEmptyAndHistoryStays) {
    load_history();
    ASSERT_TRUE(fs::exists("func.krv"));
    EXPECT_EQ(fs::file_size("func.krv"), 0u);
    for (size_t i = 0; i < std::size(builtin_formulas); ++i)
        EXPECT_STREQ(ExFunc[i], builtin_formulas[i]);
}

TEST_F(History, EmptyFileLeavesBuiltIns) {
    write_bytes("func.krv", "");
    load_history();
    for (size_t i = 0; i < std::size(builtin_formulas); ++i)
        EXPECT_STREQ(ExFunc[i], builtin_formulas[i]);
    EXPECT_STREQ(ExFunc[48], "");
}

TEST_F(History, ThreeTextsFillTheFirstSlotsAndSaveWritesAllHundred) {
    write_bytes("func.krv", std::string("x^2\0sin(x)\0:M+rp(10)\0", 21));
    load_history();
    EXPECT_STREQ(ExFunc[0], "x^2");
    EXPECT_STREQ(ExFunc[1], "sin(x)");
    EXPECT_STREQ(ExFunc[2], ":M+rp(10)");
    for (int i = 3; i < 48; ++i) EXPECT_STREQ(ExFunc[i], builtin_formulas[i]);

    ASSERT_TRUE(save_history());
    std::string expected("x^2\0sin(x)\0:M+rp(10)\0", 21);
    for (int i = 3; i < 48; ++i) expected += std::string(builtin_formulas[i]) + '\0';
    expected += std::string(52, '\0');
    EXPECT_EQ(read_bytes("func.krv"), expected);
}

// Bytes that end the load early, and how the slot being read keeps its old tail.
TEST_F(History, LoadStopsAtEndMarks) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"byte 255", std::string("abc\0de\xff"
                                 "fg\0",
                                 10)},
        {"byte 26", std::string("abc\0de\x1a"
                                "fg\0",
                                10)},
        {"end of file", std::string("abc\0de", 6)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restore_builtin_history();
        write_bytes("func.krv", c.bytes);
        load_history();
        EXPECT_STREQ(ExFunc[0], "abc");
        EXPECT_EQ(std::string(ExFunc[1]), "de" + std::string(builtin_formulas[1] + 2));
        EXPECT_STREQ(ExFunc[2], builtin_formulas[2]);
        expect_all_terminated();
    }
}

TEST_F(History, CarriageReturnsAreSkipped) {
    write_bytes("func.krv", std::string("a\rb\0\r\rc\0", 8));
    load_history();
    EXPECT_STREQ(ExFunc[0], "ab");
    EXPECT_STREQ(ExFunc[1], "c");
}

TEST_F(History, LongRecordWithoutZeroIsCutAndTheNextSlotGoesOn) {
    std::string record;
    for (int i = 0; i < 200; ++i) record += static_cast<char>('A' + i % 26);
    write_bytes("func.krv", record + std::string("\0next\0", 6));
    load_history();
    EXPECT_EQ(std::string(ExFunc[0]), record.substr(0, 119));
    EXPECT_EQ(std::string(ExFunc[1]), record.substr(120));
    EXPECT_STREQ(ExFunc[2], "next");
    EXPECT_STREQ(ExFunc[3], builtin_formulas[3]);
    expect_all_terminated();
}

TEST_F(History, TruncatedLongRecordStaysTerminated) {
    write_bytes("func.krv", std::string(125, 'q'));
    load_history();
    EXPECT_EQ(std::string(ExFunc[0]), std::string(119, 'q'));
    EXPECT_EQ(std::string(ExFunc[1]), std::string(5, 'q') + (builtin_formulas[1] + 5));
    expect_all_terminated();
}

TEST_F(History, SaveAfterLoadReproducesTheFile) {
    file_formula("x^3-x");
    file_formula(":J+rp(40)");
    ASSERT_TRUE(save_history());
    const std::string written = read_bytes("func.krv");

    restore_builtin_history();
    load_history();
    EXPECT_STREQ(ExFunc[0], ":J+rp(40)");
    EXPECT_STREQ(ExFunc[1], "x^3-x");
    fs::remove("func.krv");
    ASSERT_TRUE(save_history());
    EXPECT_EQ(read_bytes("func.krv"), written);
}

TEST_F(History, FilingPushesOutTheBuiltInsAndPfuncStopsAt99) {
    PFUNC = 90;
    file_formula("first");
    EXPECT_STREQ(ExFunc[0], "first");
    EXPECT_STREQ(ExFunc[1], builtin_formulas[0]);
    EXPECT_STREQ(ExFunc[48], builtin_formulas[47]);
    EXPECT_EQ(PFUNC, 91);

    for (int i = 1; i < 100; ++i) file_formula(("f" + std::to_string(i)).c_str());
    EXPECT_EQ(PFUNC, 99);
    for (int i = 0; i < 99; ++i) EXPECT_EQ(std::string(ExFunc[i]), "f" + std::to_string(99 - i));
    EXPECT_STREQ(ExFunc[99], "first");
    file_formula("again");
    EXPECT_EQ(PFUNC, 99);
    EXPECT_STREQ(ExFunc[99], "f1");
}

TEST_F(History, FilingCutsAnOverlongTextAndIgnoresAnEmptyOne) {
    const std::string text(150, 'z');
    file_formula(text.c_str());
    EXPECT_EQ(std::string(ExFunc[0]), text.substr(0, 119));
    file_formula("");
    EXPECT_EQ(std::string(ExFunc[0]), text.substr(0, 119));
    EXPECT_EQ(PFUNC, 1);
    expect_all_terminated();
}

TEST_F(History, SaveOverADirectoryFailsAndLeavesIt) {
    fs::create_directory("func.krv");
    write_bytes("func.krv/inside", "keep");
    EXPECT_FALSE(save_history());
    ASSERT_TRUE(fs::is_directory("func.krv"));
    EXPECT_EQ(read_bytes("func.krv/inside"), "keep");
    EXPECT_TRUE(other_files({"func.krv"}).empty());
}

TEST_F(History, SaveInAReadOnlyDirectoryLeavesTheOldFile) {
    if (geteuid() == 0) GTEST_SKIP() << "root may write anywhere";
    const std::string old = std::string("old\0history\0", 12);
    write_bytes("func.krv", old);
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    file_formula("new");
    EXPECT_FALSE(save_history());
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    EXPECT_EQ(read_bytes("func.krv"), old);
    EXPECT_TRUE(other_files({"func.krv"}).empty());
}

// A write that runs out of room (here the file size limit, as on a full disk) must not
// damage the old file.
TEST_F(History, SaveThatCannotBeWrittenWholeLeavesTheOldFile) {
    const std::string old = std::string("old\0history\0", 12);
    write_bytes("func.krv", old);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved_ok = save_history();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_FALSE(saved_ok);
    EXPECT_EQ(read_bytes("func.krv"), old);
    EXPECT_TRUE(other_files({"func.krv"}).empty());
}

TEST_F(History, SaveKeepsThePermissionsOfTheOldFile) {
    write_bytes("func.krv", "x");
    fs::permissions("func.krv",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_TRUE(save_history());
    EXPECT_EQ(fs::status("func.krv").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(read_bytes("func.krv"), builtin_file_bytes());
}

TEST_F(History, BackupCopiesTheFileOnDisk) {
    const std::string on_disk("a\0b\xff\x1a\r\n", 7);
    write_bytes("func.krv", on_disk);
    write_bytes("func.old", "previous backup, longer than the new one");
    file_formula("only in memory");
    backup_history();
    EXPECT_EQ(read_bytes("func.old"), on_disk);
    EXPECT_EQ(read_bytes("func.krv"), on_disk);
    EXPECT_TRUE(other_files({"func.krv", "func.old"}).empty());
}

TEST_F(History, BackupWithoutFormulaFileKeepsTheOldBackup) {
    write_bytes("func.old", "previous");
    backup_history();
    EXPECT_EQ(read_bytes("func.old"), "previous");
    EXPECT_FALSE(fs::exists("func.krv"));
}

}  // namespace
