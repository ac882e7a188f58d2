// The published history: what the main thread published is what a save at the end writes,
// also when the save runs on another thread while the main thread changes and publishes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "services/history.h"
#include "support/history_dir.h"

namespace fs = std::filesystem;

namespace {

using history_test::read_bytes;

// Each test runs in an empty directory of its own, from the built-in history.
class PublishedHistory : public history_test::HistoryDirectory {};

// Every slot holds `letter` repeated to its slot number plus one (slot 99 is 100 letters).
void fill_all_slots(char letter) {
    for (int i = 0; i < 100; ++i) {
        std::memset(ExFunc[i], 0, sizeof ExFunc[i]);
        std::memset(ExFunc[i], letter, static_cast<size_t>(i) + 1);
    }
}

TEST_F(PublishedHistory, ASaveWritesTheLastPublishedTableNotTheCurrentOne) {
    publish_history();
    file_formula("x^2+1");
    ASSERT_TRUE(save_published_history());
    EXPECT_EQ(read_bytes("func.krv").substr(0, 15), std::string(":M+rp(80)+k(8)") + '\0');

    publish_history();
    ASSERT_TRUE(save_published_history());
    EXPECT_EQ(read_bytes("func.krv").substr(0, 20), std::string("x^2+1") + '\0' + ":M+rp(80)+k(8)");
}

TEST_F(PublishedHistory, SavesOnAnotherThreadNeverMixTwoTables) {
    std::atomic<bool> done = false;
    std::thread changer([&] {
        for (int round = 0; !done; ++round) {
            fill_all_slots(round % 2 == 0 ? 'a' : 'b');
            publish_history();
        }
    });
    int mixed = 0;
    for (int save = 0; save < 200; ++save) {
        ASSERT_TRUE(save_published_history());
        const std::string bytes = read_bytes("func.krv");
        // A whole table: the letters of every slot are those of slot 0.
        const char letter = bytes.front();
        for (const char c : bytes) {
            if (c != '\0' && c != letter) ++mixed;
        }
    }
    done = true;
    changer.join();
    EXPECT_EQ(mixed, 0);
}

}  // namespace
