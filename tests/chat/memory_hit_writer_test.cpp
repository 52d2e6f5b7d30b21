// The hit writer behind recall, driven by an injected monotonic clock: the
// debounce, the back-off with its give-up, and the flush at quit.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>

#include "pet/base/file_lock.h"
#include "pet/chat/chat_memory.h"
#include "pet/chat/memory_entry_rules.h"
#include "pet/chat/memory_hit_queue.h"
#include "tests/support/captured_log.h"
#include "tests/support/child_process.h"
#include "tests/support/poll_until.h"
#include "tests/support/temp_data_dir.h"

namespace {

namespace fs = std::filesystem;
using pet::json::Json;
using namespace pet::chat;
using pet::testing::poll_until;

const QDateTime START(QDate(2026, 6, 1), QTime(12, 0), QTimeZone(8 * 3600));

// The worker reads the clock while the test moves it.
class SharedClock {
  public:
    void advance(double seconds) {
        double now = now_->load();
        while (!now_->compare_exchange_weak(now, now + seconds)) {
        }
    }
    std::function<double()> fn() const {
        return [now = now_] { return now->load(); };
    }

  private:
    std::shared_ptr<std::atomic<double>> now_ = std::make_shared<std::atomic<double>>(5000.0);
};

class HitWriter : public pet::testing::DataDirTest {
  protected:
    void SetUp() override {
        const std::string time = iso_text(START);
        const Json document = {{"version", 1},
                               {"entries",
                                {{{"id", "t"},
                                  {"text", "装修"},
                                  {"layer", "topic"},
                                  {"created_at", time},
                                  {"updated_at", time},
                                  {"hits", 1}},
                                 {{"id", "f"},
                                  {"text", "我养猫"},
                                  {"layer", "fact"},
                                  {"created_at", time},
                                  {"updated_at", time},
                                  {"hits", 1}}}}};
        data_.write_file(fs::relative(file(), data_.root()), pet::json::dump(document));
    }
    void TearDown() override {
        // No worker may run into the next test's files.
        ChatMemory(file(), options()).flush_hits(10.0);
    }

    fs::path file() const { return data_.root() / "sessions" / "cat" / "memory.json"; }
    ChatMemoryOptions options(int lock_timeout_ms = 1000) const {
        ChatMemoryOptions out;
        out.clock = [] { return START; };
        out.monotonic = clock_.fn();
        out.lock_timeout_ms = lock_timeout_ms;
        return out;
    }
    Json disk_entry(const std::string& id) const {
        const Json document = pet::json::parse(pet::testing::read_file(file()));
        for (const Json& entry : document["entries"]) {
            if (entry["id"] == id) {
                return entry;
            }
        }
        return Json();
    }

    SharedClock clock_;
};

TEST_F(HitWriter, SecondRecallWaitsForTheDebounceButLoadsAtOnce) {
    ChatMemory memory(file(), options());
    const QDateTime first = START.addSecs(1);
    const QDateTime second = START.addSecs(11);
    memory.note_recalled({"t", "t"}, first);
    ASSERT_TRUE(poll_until([&] { return disk_entry("t").value("hits", 0) == 2; }, 10.0));
    EXPECT_EQ(disk_entry("t")["last_hit_at"], iso_text(first));
    EXPECT_EQ(disk_entry("f")["hits"], 1);

    clock_.advance(10.0);
    memory.note_recalled({"t"}, second);
    EXPECT_EQ(memory.load()[0]["last_hit_at"], iso_text(second));
    clock_.advance(49.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(disk_entry("t")["hits"], 2);  // still inside the minute

    clock_.advance(1.0);
    ASSERT_TRUE(poll_until([&] { return disk_entry("t").value("hits", 0) == 3; }, 10.0));
    EXPECT_EQ(disk_entry("t")["last_hit_at"], iso_text(second));
    EXPECT_TRUE(memory.flush_hits(10.0));
}

TEST_F(HitWriter, FiveFailedWritesDropTheBatch) {
    pet::testing::CapturedLog log;
    ChatMemory memory(file(), options(1));
    const std::string before = pet::testing::read_file(file());
    {
        pet::FileLock other = pet::FileLock::try_once(lock_path_for(file()));
        ASSERT_TRUE(other.held());
        memory.note_recalled({"t"}, START.addSecs(5));
        // Time runs on while the writer backs off: 1, 2, 4 and 8 s.
        ASSERT_TRUE(poll_until(
            [&] {
                clock_.advance(2.0);
                return log.count_containing("对话记忆命中记录连续 5 次写盘失败，放弃本批") == 1;
            },
            20.0));
    }
    EXPECT_TRUE(memory.flush_hits(10.0));
    EXPECT_EQ(pet::testing::read_file(file()), before);
    EXPECT_EQ(log.count_containing("对话记忆跨进程锁获取超时"), 5);
}

TEST_F(HitWriter, FlushAtQuitKeepsItsBudgetWhileWritesFail) {
    pet::testing::CapturedLog log;
    ChatMemoryOptions real = options(1);
    real.monotonic = {};
    ChatMemory memory(file(), real);
    pet::FileLock other = pet::FileLock::try_once(lock_path_for(file()));
    ASSERT_TRUE(other.held());
    memory.note_recalled({"t"});
    const auto started = std::chrono::steady_clock::now();
    flush_pending_hits(0.3);
    const double spent =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_LT(spent, 5.0);  // a bound for slow machines, not a speed check
    EXPECT_EQ(log.count_containing("对话记忆命中队列退出前未写完: " + memory.path().string()), 1);
    other.release();
    EXPECT_TRUE(memory.flush_hits(10.0));
    EXPECT_EQ(disk_entry("t")["hits"], 2);
}

PET_TEST_CHILD(flush_without_queues) {
    return flush_pending_hits(1.0) == 0 ? 0 : 1;
}

TEST(HitWriterProcess, FlushWithoutQueuesIsZero) {
    auto child = pet::testing::ChildProcess::start("flush_without_queues");
    EXPECT_EQ(child.wait_for(30.0), 0);
}

}  // namespace
