#include "pet/app/instance_gate.h"

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include <unistd.h>

#include "tests/support/temp_data_dir.h"

namespace pet::app {
namespace {
namespace fs = std::filesystem;
using pet::testing::read_file;

int count(const std::string& text, const std::string& fragment) {
    int n = 0;
    for (auto at = text.find(fragment); at != std::string::npos; at = text.find(fragment, at + 1)) {
        ++n;
    }
    return n;
}

class InstanceGate : public pet::testing::DataDirTest {
  protected:
    fs::path dir() const { return data_.root() / "data"; }
    std::string trace() const { return read_file(dir() / GATE_TRACE_NAME); }
    const std::string own_pid = std::to_string(::getpid());
};

TEST_F(InstanceGate, AcquireTwiceTracesOnceReleaseTwiceUnlocksOnce) {
    OverlayInstanceGate gate(dir());
    EXPECT_TRUE(gate.acquire());
    EXPECT_TRUE(gate.acquire());
    EXPECT_TRUE(gate.held());
    EXPECT_TRUE(fs::exists(gate.path()));
    EXPECT_EQ(gate.holder_pid(), ::getpid());
    EXPECT_EQ(count(trace(), "acquired pid=" + own_pid + " lock=" + gate.path().string()), 1);

    gate.release();
    gate.release();
    EXPECT_FALSE(gate.held());
    EXPECT_FALSE(gate.acquired());
    EXPECT_FALSE(fs::exists(gate.path()));
    // Released means free for the next start.
    EXPECT_TRUE(acquire_overlay_instance_gate(dir())->held());
}

TEST_F(InstanceGate, HeldLockRefusesAndTracesTheHolder) {
    OverlayInstanceGate first(dir());
    ASSERT_TRUE(first.acquire());
    OverlayInstanceGate second(dir());
    EXPECT_FALSE(second.acquire());
    EXPECT_FALSE(second.acquired());
    second.release();  // holds nothing: the holder's file stays
    EXPECT_TRUE(fs::exists(first.path()));
    EXPECT_EQ(count(trace(), "refused pid=" + own_pid + " holder=" + own_pid + " lock="), 1);
}

TEST_F(InstanceGate, NoLockFilePossibleLetsTheStartThroughUnprotected) {
    std::ofstream(data_.root() / "not-a-folder") << "x";
    OverlayInstanceGate gate(data_.root() / "not-a-folder" / "data");
    EXPECT_TRUE(gate.acquire());
    EXPECT_TRUE(gate.acquired());
    EXPECT_FALSE(gate.held());
    gate.release();
    EXPECT_FALSE(gate.acquired());
}

TEST_F(InstanceGate, UnreadableHolderIsPidZero) {
    OverlayInstanceGate missing(dir());
    EXPECT_EQ(missing.holder_pid(), 0);
    fs::create_directories(dir());
    std::ofstream(dir() / GATE_LOCK_NAME) << "not a lock";
    OverlayInstanceGate garbage(dir());
    EXPECT_EQ(garbage.holder_info().pid, 0);
}

TEST_F(InstanceGate, TraceIsMovedAsideAtItsCapInsteadOfGrowing) {
    fs::create_directories(dir());
    const std::string old_lines(GATE_TRACE_MAX_BYTES, 'o');
    std::ofstream(dir() / GATE_TRACE_NAME) << old_lines;

    OverlayInstanceGate gate(dir());
    ASSERT_TRUE(gate.acquire());
    EXPECT_EQ(read_file(dir() / (std::string(GATE_TRACE_NAME) + ".1")), old_lines);
    EXPECT_EQ(count(trace(), "\n"), 1);
    EXPECT_EQ(count(trace(), "acquired pid="), 1);

    // Below the cap lines are appended; the next time it is full the older
    // copy is replaced, so at most two files of bounded size exist.
    const fs::path trace_path = dir() / "pet-small-trace.log";
    for (int i = 0; i < 7; ++i) {
        append_capped_trace(trace_path, "line " + std::to_string(i), 16);
    }
    EXPECT_EQ(read_file(trace_path), "line 6\n");
    EXPECT_EQ(read_file(trace_path.string() + ".1"), "line 3\nline 4\nline 5\n");
    EXPECT_FALSE(fs::exists(trace_path.string() + ".2"));
}

}  // namespace
}  // namespace pet::app
