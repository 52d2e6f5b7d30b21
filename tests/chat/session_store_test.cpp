#include "pet/chat/session_store.h"

#include <sys/types.h>

#include <cerrno>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <random>
#include <system_error>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/captured_log.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_data_dir.h"

namespace pet::chat {
namespace {

namespace fs = std::filesystem;
using json::Json;
using pet::testing::ChildProcess;

[[noreturn]] void fail_with(int error) {
    throw fs::filesystem_error("op", std::error_code(error, std::generic_category()));
}

ChatMessage message(const std::string& role, const std::string& content) {
    ChatMessage out;
    out.role = role;
    out.content = content;
    return out;
}

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> out;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        out.push_back(it->path().filename().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The system's operations, with the writes held back until released so
// that a test can look at what is still pending.
struct GatedOps {
    std::mutex lock;
    std::condition_variable released_cv;
    bool released = false;
    std::shared_ptr<SessionFileOps> ops =
        std::make_shared<SessionFileOps>(*SessionFileOps::system());

    GatedOps() {
        const auto write = ops->write_synced;
        ops->write_synced = [this, write](const fs::path& path, const std::string& bytes) {
            std::unique_lock<std::mutex> hold(lock);
            released_cv.wait(hold, [&] { return released; });
            hold.unlock();
            write(path, bytes);
        };
    }
    void release() {
        std::lock_guard<std::mutex> hold(lock);
        released = true;
        released_cv.notify_all();
    }
};

class SessionStoreTest : public ::testing::Test {
  protected:
    pet::testing::TempDataDir data_;
    fs::path dir_ = data_.config_home();
};

TEST_F(SessionStoreTest, RootsFollowThePet) {
    EXPECT_EQ(SessionStore(dir_).root(), dir_ / "sessions");
    EXPECT_EQ(SessionStore(dir_, "slot-0").root(), dir_ / "sessions");
    EXPECT_EQ(SessionStore(dir_, "slot-3").root(), dir_ / "sessions-slot-3");
}

TEST_F(SessionStoreTest, SavesLandOnDiskInTheSessionForm) {
    SessionStore store(dir_);
    ChatSession session = store.create("cat", "openai-main", "你好");
    session.messages.push_back(message("user", "第一"));
    ASSERT_TRUE(store.save(session));
    session.messages.push_back(message("assistant", "第二"));
    ASSERT_TRUE(store.save(session));
    ASSERT_TRUE(store.flush());

    const std::string text = pet::testing::read_file(store.path_of(session));
    EXPECT_EQ(text, json::dump(session.to_dict())) << "the second snapshot";
    EXPECT_EQ(text.rfind("{\n  \"", 0), 0u) << "indented by two";
    EXPECT_NE(text.back(), '\n') << "no line end after the closing brace";
    EXPECT_NE(text.find("第二"), std::string::npos) << "non-ASCII written as itself";
    EXPECT_EQ(names_in(store.root() / "cat"),
              std::vector<std::string>{session.session_id + ".json"})
        << "no temporary file is left";
}

TEST_F(SessionStoreTest, ReadsSeeWhatIsStillWaitingToBeWritten) {
    GatedOps gate;
    SessionStore store(dir_, "", gate.ops);
    ChatSession kept = store.create("cat", "p", "");
    ChatSession dropped = store.create("cat", "p", "");
    kept.messages.push_back(message("user", "还没写盘"));
    ASSERT_TRUE(store.save(kept));
    ASSERT_TRUE(store.save(dropped));
    ASSERT_TRUE(store.remove(dropped));

    const auto loaded = store.load(kept.session_id);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->messages.size(), 1u);
    EXPECT_FALSE(store.load(dropped.session_id, "cat").has_value());
    const auto listed = store.list("cat");
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].session_id, kept.session_id);
    EXPECT_FALSE(fs::exists(store.path_of(kept))) << "still held back";

    gate.release();
    ASSERT_TRUE(store.flush());
    EXPECT_TRUE(fs::exists(store.path_of(kept)));
    EXPECT_FALSE(fs::exists(store.path_of(dropped)));
    EXPECT_EQ(store.list("cat").size(), 1u);
}

TEST_F(SessionStoreTest, SavesInTheSameMillisecondListTheNewerConversationFirst) {
    // One click leaves a conversation and begins another: both saved at the
    // same instant, whichever file the folder lists first.
    for (const bool left_first : {true, false}) {
        SessionStore store(dir_ / (left_first ? "a" : "b"));
        ChatSession left = store.create("cat", "p", "");
        ChatSession begun = store.create("cat", "p", "");
        ASSERT_TRUE(store.save(left));
        ASSERT_TRUE(store.save(begun));
        ASSERT_TRUE(store.flush());
        const auto restamp = [&](const ChatSession& session, const char* created) {
            const fs::path file = store.root() / "cat" / (session.session_id + ".json");
            std::ifstream in(file);
            Json data = json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
            data["created_at"] = created;
            data["updated_at"] = "2026-01-01T00:00:02.000000+00:00";
            std::ofstream(file) << json::dump(data);
        };
        restamp(left, left_first ? "2026-01-01T00:00:00.000000+00:00"
                                 : "2026-01-01T00:00:01.000000+00:00");
        restamp(begun, left_first ? "2026-01-01T00:00:01.000000+00:00"
                                  : "2026-01-01T00:00:00.000000+00:00");
        const auto listed = store.list("cat");
        ASSERT_EQ(listed.size(), 2u);
        EXPECT_EQ(listed[0].session_id, left_first ? begun.session_id : left.session_id);
    }
}

TEST_F(SessionStoreTest, ListIsNewestFirstAndSkipsMemoryAndSetAsideFiles) {
    SessionStore store(dir_);
    ChatSession older = store.create("cat", "p", "");
    ChatSession newer = store.create("cat", "p", "");
    ASSERT_TRUE(store.save(older));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));  // a later updated_at text
    ASSERT_TRUE(store.save(newer));
    ASSERT_TRUE(store.flush());
    std::ofstream(store.root() / "cat" / CHARACTER_MEMORY_FILE) << R"({"entries": []})";
    std::ofstream(store.root() / "cat" / "broken.json") << "{ not json";
    std::ofstream(store.root() / "cat" / "other.json") << R"({"session_id": "x"})";

    pet::testing::CapturedLog log;
    const auto listed = store.list("cat");
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].session_id, newer.session_id);
    EXPECT_EQ(listed[1].session_id, older.session_id);

    // Both bad files were set aside, each under a name of its own.
    int set_aside = 0;
    for (const std::string& name : names_in(store.root() / "cat")) {
        if (name.find(".corrupt-") != std::string::npos) {
            ++set_aside;
            EXPECT_EQ(name.substr(name.size() - 5), ".json") << name;
            EXPECT_NE(name.find("-" + std::to_string(::getpid()) + "-"), std::string::npos) << name;
        }
    }
    EXPECT_EQ(set_aside, 2);
    EXPECT_TRUE(fs::exists(store.root() / "cat" / CHARACTER_MEMORY_FILE));
    EXPECT_EQ(store.list("cat").size(), 2u);
    EXPECT_EQ(names_in(store.root() / "cat").size(), 5u) << "nothing is set aside twice";
}

TEST_F(SessionStoreTest, ATransientReadFailureIsRetriedAndNeverSetsTheFileAside) {
    SessionStore writer(dir_);
    ChatSession session = writer.create("cat", "p", "");
    ASSERT_TRUE(writer.save(session));
    ASSERT_TRUE(writer.flush());

    for (int error : {EACCES, EIO}) {
        SCOPED_TRACE(error);
        auto ops = std::make_shared<SessionFileOps>(*SessionFileOps::system());
        int reads = 0;
        int failures = 99;
        ops->sleep = [](double) {};
        ops->read = [&](const fs::path& path) {
            if (++reads <= failures) {
                FileBytes busy;
                busy.status = FileBytes::Status::Unreadable;
                busy.error_number = error;
                return busy;
            }
            return read_file_bytes(path);
        };
        SessionStore reader(dir_, "", ops);
        EXPECT_FALSE(reader.load(session.session_id, "cat").has_value());
        EXPECT_TRUE(fs::exists(writer.path_of(session))) << "never set aside";
        reads = 0;
        failures = 1;
        EXPECT_TRUE(reader.load(session.session_id, "cat").has_value()) << "the retry reads it";
    }
    EXPECT_EQ(names_in(writer.root() / "cat").size(), 1u);
}

TEST_F(SessionStoreTest, AnIdUnderTwoCharactersLoadsFromTheFirstInSortedOrder) {
    SessionStore store(dir_);
    for (const char* character : {"zebra", "ant", "mole"}) {
        fs::create_directories(store.root() / character);
        std::ofstream(store.root() / character / "same.json")
            << Json{{"session_id", "same"}, {"character_id", character}}.dump();
    }
    const auto loaded = store.load("same");
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->character_id, "ant");
}

TEST_F(SessionStoreTest, AFailedWriteOrRemovalIsReportedByOneFlush) {
    auto ops = std::make_shared<SessionFileOps>(*SessionFileOps::system());
    bool fail = true;
    ops->move = [&](const fs::path& from, const fs::path& to) {
        if (fail) {
            fail_with(EIO);
        }
        rename_move(from, to);
    };
    const auto remove = ops->remove;
    ops->remove = [&](const fs::path& path) {
        if (fail) {
            fail_with(EIO);
        }
        remove(path);
    };
    SessionStore store(dir_, "", ops);
    ChatSession session = store.create("cat", "p", "");
    fail = false;
    ASSERT_TRUE(store.save(session));
    ASSERT_TRUE(store.flush());
    const std::string before = pet::testing::read_file(store.path_of(session));

    fail = true;
    session.messages.push_back(message("user", "丢失"));
    ASSERT_TRUE(store.save(session));
    EXPECT_FALSE(store.flush());
    EXPECT_TRUE(store.flush()) << "each failure is reported once";
    EXPECT_EQ(pet::testing::read_file(store.path_of(session)), before)
        << "the previous file stays whole";
    EXPECT_EQ(names_in(store.root() / "cat").size(), 1u) << "the temporary file is removed";

    ASSERT_TRUE(store.remove(session));
    EXPECT_FALSE(store.flush());
    EXPECT_TRUE(fs::exists(store.path_of(session)));
}

TEST_F(SessionStoreTest, ARefusedReplaceIsRetriedWithGrowingPauses) {
    auto ops = std::make_shared<SessionFileOps>(*SessionFileOps::system());
    std::vector<double> sleeps;
    int refusals = 3;
    ops->sleep = [&](double seconds) { sleeps.push_back(seconds); };
    ops->move = [&](const fs::path& from, const fs::path& to) {
        if (refusals-- > 0) {
            fail_with(EACCES);
        }
        rename_move(from, to);
    };
    SessionStore store(dir_, "", ops);
    ChatSession session = store.create("cat", "p", "");
    ASSERT_TRUE(store.save(session));
    ASSERT_TRUE(store.flush());
    EXPECT_EQ(sleeps, (std::vector<double>{0.05, 0.1, 0.2}));
    EXPECT_TRUE(fs::exists(store.path_of(session)));

    sleeps.clear();
    refusals = 100;
    ASSERT_TRUE(store.save(session));
    EXPECT_FALSE(store.flush()) << "six refusals fail the write";
    EXPECT_EQ(sleeps, (std::vector<double>{0.05, 0.1, 0.2, 0.4, 0.8}));
}

TEST_F(SessionStoreTest, AppendTakesInWhatAnotherFrontEndSaved) {
    SessionStore window(dir_);
    SessionStore bubble(dir_);
    ChatSession never_saved = window.create("cat", "p", "");
    const auto none = window.append_messages(never_saved, {message("user", "x")});
    EXPECT_FALSE(none.first.has_value());
    EXPECT_FALSE(none.second);

    ChatSession mine = window.create("cat", "p", "");
    ASSERT_TRUE(window.save(mine));
    ChatSession theirs = mine;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));  // a later updated_at text
    const auto first =
        bubble.append_messages(theirs, {message("user", "气泡问"), message("assistant", "气泡答")});
    ASSERT_TRUE(first.first.has_value());
    EXPECT_FALSE(first.second) << "nothing changed elsewhere yet";

    const auto second = window.append_message(mine, message("user", "窗口问"));
    ASSERT_TRUE(second.first.has_value());
    EXPECT_TRUE(second.second) << "the bubble saved meanwhile";
    std::vector<std::string> contents;
    for (const ChatMessage& m : second.first->messages) {
        contents.push_back(m.content);
    }
    EXPECT_EQ(contents, (std::vector<std::string>{"气泡问", "气泡答", "窗口问"}));
    ASSERT_TRUE(window.flush());
    EXPECT_EQ(window.load(mine.session_id, "cat")->messages.size(), 3u);
}

TEST_F(SessionStoreTest, ClosingOneRootLeavesTheOthersWriting) {
    GatedOps gate;
    SessionStore a(dir_, "slot-1", gate.ops);
    SessionStore b(dir_, "slot-2");
    ChatSession held = a.create("cat", "p", "");
    ASSERT_TRUE(a.save(held));
    auto closing =
        std::async(std::launch::async, [&] { return close_writer_for_root(a.root(), 10.0); });
    // The close waits on the held write; root B goes on meanwhile.
    ChatSession other = b.create("cat", "p", "");
    EXPECT_TRUE(b.save(other));
    EXPECT_TRUE(b.flush());
    gate.release();
    EXPECT_TRUE(closing.get());
    EXPECT_TRUE(fs::exists(a.path_of(held)));
    EXPECT_TRUE(a.save(held)) << "the next save starts a new writer";
    EXPECT_TRUE(a.flush());
}

TEST_F(SessionStoreTest, AClosedWriterKeepsItsFirstResult) {
    SessionStore store(dir_, "slot-5");
    ChatSession session = store.create("cat", "p", "");
    ASSERT_TRUE(store.save(session));
    const auto writer = registered_session_writer(store.root());
    ASSERT_TRUE(writer);
    EXPECT_TRUE(writer->close(10.0));
    pet::testing::CapturedLog log;
    EXPECT_FALSE(writer->submit(store.path_of(session), "{}"));
    EXPECT_EQ(log.count_containing("会话写盘 worker 已关闭，拒绝提交: "), 1);
    EXPECT_TRUE(writer->close(0.0));
    EXPECT_TRUE(fs::exists(store.path_of(session)));
}

// A permanent close ends writing for the whole process, hence a child.
PET_TEST_CHILD(close_sessions_for_good) {
    pet::testing::CapturedLog log;
    SessionStore store(args.at(0));
    ChatSession session = store.create("cat", "p", "");
    CHILD_CHECK(store.save(session));
    CHILD_CHECK(close_all_writers(10.0, true));
    CHILD_CHECK(!store.save(session));
    CHILD_CHECK(!store.remove(session));
    CHILD_CHECK(log.count_containing("会话保存被拒绝（写盘已全局关闭）: " + session.session_id) ==
                1);
    CHILD_CHECK(log.count_containing("会话删除被拒绝（写盘已全局关闭）: " + session.session_id) ==
                1);
    CHILD_CHECK(store.load(session.session_id).has_value());
    CHILD_CHECK(store.list("cat").size() == 1);
    CHILD_CHECK(store.flush());
    return 0;
}

TEST_F(SessionStoreTest, APermanentCloseRefusesEverySaveAfterIt) {
    ChildProcess child = ChildProcess::start("close_sessions_for_good", {dir_.string()});
    EXPECT_EQ(child.wait_for(30.0), 0);
}

// Saves one growing session as fast as it can until killed.
PET_TEST_CHILD(save_growing_session) {
    SessionStore store(args.at(0));
    ChatSession session = store.create("cat", "p", "");
    session.session_id = "growing";
    if (auto existing = store.load("growing", "cat")) {
        session = *existing;
    }
    for (int i = 0;; ++i) {
        session.messages.push_back(message(i % 2 ? "assistant" : "user", std::string(200, 'x')));
        CHILD_CHECK(store.save(session));
        if (i % 8 == 0) {
            store.flush();
        }
    }
}

TEST_F(SessionStoreTest, KillingTheWriterAtAnyMomentLeavesWholeFiles) {
    std::mt19937 random(20261217);
    std::uniform_int_distribution<int> moment_ms(5, 80);
    for (int round = 0; round < 50; ++round) {
        ChildProcess child = ChildProcess::start("save_growing_session", {dir_.string()});
        std::this_thread::sleep_for(std::chrono::milliseconds(moment_ms(random)));
        child.kill();
        ASSERT_EQ(child.wait_for(10.0), 128 + 9) << "round " << round;
    }
    const fs::path folder = SessionStore(dir_).root() / "cat";
    for (const std::string& name : names_in(folder)) {
        if (name.size() > 5 && name.substr(name.size() - 5) == ".json") {
            EXPECT_NO_THROW(
                ChatSession::from_dict(json::parse(pet::testing::read_file(folder / name))))
                << name;
        }
    }
    SessionStore store(dir_);
    const auto listed = store.list("cat");
    EXPECT_LE(listed.size(), 1u);
    for (const std::string& name : names_in(folder)) {
        EXPECT_EQ(name.find(".corrupt-"), std::string::npos) << name;
    }
}

}  // namespace
}  // namespace pet::chat
