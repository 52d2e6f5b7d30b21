#include "pet/chat/memory_file_locks.h"

#include <cerrno>
#include <fstream>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/captured_log.h"
#include "tests/support/temp_data_dir.h"

namespace pet::chat {
namespace {

namespace fs = std::filesystem;

const StrictReadWording WORDING{"probe failed: %s (%s)", "read failed: %s (%s)"};

[[noreturn]] void fail_with(int error) {
    throw fs::filesystem_error("op", std::error_code(error, std::generic_category()));
}

void write_text(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

int temp_files_beside(const fs::path& path) {
    int count = 0;
    for (const auto& item : fs::directory_iterator(path.parent_path())) {
        if (item.path().extension() == ".tmp") {
            ++count;
        }
    }
    return count;
}

// System operations whose sleeps are recorded, not slept, and which check
// that no back-off ever holds the I/O lock.
struct RecordingOps {
    std::mutex& io_lock;
    std::vector<double> sleeps;
    bool slept_holding_lock = false;
    MemoryFileOps ops = MemoryFileOps::system();

    explicit RecordingOps(std::mutex& lock) : io_lock(lock) {
        ops.sleep = [this](double seconds) {
            sleeps.push_back(seconds);
            if (!io_lock.try_lock()) {
                slept_holding_lock = true;
            } else {
                io_lock.unlock();
            }
        };
    }
};

TEST(MemoryFileLocks, PathsNamingOneFileShareEveryLock) {
    pet::testing::TempDataDir data;
    const fs::path dir = data.config_home();
    fs::create_directories(dir / "sub");
    fs::create_symlink(dir, dir / "link");
    const fs::path direct = dir / "x.json";
    for (const fs::path& other :
         {dir / "sub" / ".." / "x.json", dir / "." / "x.json", dir / "link" / "x.json"}) {
        SCOPED_TRACE(other.string());
        EXPECT_EQ(lock_key(other), lock_key(direct));
        EXPECT_EQ(lock_for(other), lock_for(direct));
        EXPECT_EQ(io_lock_for(other), io_lock_for(direct));
        EXPECT_EQ(lock_path_for(other), lock_path_for(direct));
    }
    EXPECT_EQ(lock_path_for(direct), resolved(direct).parent_path() / "x.json.lock");
    EXPECT_NE(lock_for(direct), lock_for(dir / "y.json"));
    EXPECT_NE(io_lock_for(direct), io_lock_for(dir / "y.json"));

    // The writer lock re-enters on one thread; the I/O lock does not.
    auto writer = lock_for(direct);
    std::lock_guard<std::recursive_mutex> outer(*writer);
    EXPECT_TRUE(lock_for(direct)->try_lock());
    lock_for(direct)->unlock();
}

TEST(MemoryFileLocks, NarrowRetryBacksOffOutsideTheLockForSharingConflictsOnly) {
    std::mutex io_lock;
    RecordingOps recording(io_lock);
    int calls = 0;
    retry_with_narrow_lock(
        io_lock,
        [&] {
            EXPECT_FALSE(io_lock.try_lock()) << "each step runs under the I/O lock";
            if (++calls <= 2) {
                fail_with(EACCES);
            }
        },
        5, recording.ops.sleep);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(recording.sleeps, (std::vector<double>{0.02, 0.04}));
    EXPECT_FALSE(recording.slept_holding_lock);

    // Doubling stops at 0.2 s and the last conflict reaches the caller.
    recording.sleeps.clear();
    calls = 0;
    EXPECT_THROW(retry_with_narrow_lock(
                     io_lock, [&] { ++calls, fail_with(EPERM); }, 6, recording.ops.sleep),
                 std::system_error);
    EXPECT_EQ(calls, 6);
    EXPECT_EQ(recording.sleeps, (std::vector<double>{0.02, 0.04, 0.08, 0.16, 0.2}));

    // Anything else is not waited for.
    recording.sleeps.clear();
    calls = 0;
    EXPECT_THROW(retry_with_narrow_lock(
                     io_lock, [&] { ++calls, fail_with(EIO); }, 5, recording.ops.sleep),
                 std::system_error);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(recording.sleeps.empty());
}

TEST(MemoryFileLocks, StrictReadTellsAFailedReadFromAnEmptyOrDamagedOne) {
    pet::testing::TempDataDir data;
    const fs::path file = data.config_home() / "memory.json";
    std::mutex io_lock;
    const MemoryFileOps ops = RecordingOps(io_lock).ops;

    const StrictRead absent = read_entries_strict(file, io_lock, WORDING, ops);
    EXPECT_FALSE(absent.failed);
    EXPECT_FALSE(absent.damaged);
    EXPECT_TRUE(absent.entries.empty());

    struct Case {
        const char* name;
        std::string bytes;
        bool damaged;
        std::size_t entries;
    };
    const std::vector<Case> cases = {
        {"entries", R"({"entries": [{"a": 1}, 7]})", false, 2},
        {"empty list", R"({"entries": []})", false, 0},
        {"a list", "[1, 2]", true, 0},
        {"no entries", R"({"apps": {}})", true, 0},
        {"entries not a list", R"({"entries": {}})", true, 0},
        {"not JSON", "{\"entries\": [", true, 0},
        {"not UTF-8", "{\"entries\": [\"\xff\"]}", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_text(file, c.bytes);
        const StrictRead got = read_entries_strict(file, io_lock, WORDING, ops);
        EXPECT_FALSE(got.failed);
        EXPECT_EQ(got.damaged, c.damaged);
        ASSERT_TRUE(got.entries.is_array());
        EXPECT_EQ(got.entries.size(), c.entries);
    }
}

TEST(MemoryFileLocks, StrictReadFailsOnAProbeErrorOrAConflictThatOutlastsItsAttempts) {
    pet::testing::TempDataDir data;
    const fs::path file = data.config_home() / "memory.json";
    write_text(file, R"({"entries": [1]})");
    std::mutex io_lock;
    RecordingOps recording(io_lock);
    pet::testing::CapturedLog log;

    MemoryFileOps ops = recording.ops;
    int reads = 0;
    ops.read = [&](const fs::path&) {
        ++reads;
        FileBytes busy;
        busy.status = FileBytes::Status::Unreadable;
        busy.error_number = EACCES;
        return busy;
    };
    EXPECT_TRUE(read_entries_strict(file, io_lock, WORDING, ops).failed);
    EXPECT_EQ(reads, MEMORY_READ_ATTEMPTS);
    EXPECT_GT(log.count_containing("read failed: " + file.string()), 0);

    // A conflict that clears within the attempts reads normally.
    reads = 0;
    ops.read = [&](const fs::path& path) {
        if (++reads == 1) {
            FileBytes busy;
            busy.status = FileBytes::Status::Unreadable;
            busy.error_number = EACCES;
            return busy;
        }
        return read_file_bytes(path);
    };
    const StrictRead cleared = read_entries_strict(file, io_lock, WORDING, ops);
    EXPECT_FALSE(cleared.failed);
    EXPECT_EQ(cleared.entries.size(), 1u);

    // A file that vanished between the probe and the read is empty.
    ops.read = [](const fs::path&) { return FileBytes{}; };
    EXPECT_FALSE(read_entries_strict(file, io_lock, WORDING, ops).failed);

    ops.probe = [](const fs::path&) { return EIO; };
    EXPECT_TRUE(read_entries_strict(file, io_lock, WORDING, ops).failed);
    EXPECT_GT(log.count_containing("probe failed: " + file.string()), 0);
    for (int absent : {ENOENT, ENOTDIR, ELOOP}) {
        ops.probe = [absent](const fs::path&) { return absent; };
        EXPECT_FALSE(read_entries_strict(file, io_lock, WORDING, ops).failed) << absent;
    }
}

TEST(MemoryFileLocks, WriteReplacesThroughConflictsAndLeavesNoTemporaryFile) {
    pet::testing::TempDataDir data;
    const fs::path file = data.config_home() / "deep" / "memory.json";
    std::mutex io_lock;
    RecordingOps recording(io_lock);
    MemoryFileOps ops = recording.ops;
    int replaces = 0;
    ops.replace = [&](const fs::path& from, const fs::path& to) {
        if (++replaces <= 2) {
            fail_with(EACCES);
        }
        EXPECT_EQ(from.filename().string().rfind("memory.json.", 0), 0u) << from;
        EXPECT_EQ(from.extension(), ".tmp");
        rename_move(from, to);
    };
    write_memory_file(file, "new", io_lock, ops);
    EXPECT_EQ(pet::testing::read_file(file), "new");
    EXPECT_EQ(replaces, 3);
    EXPECT_EQ(recording.sleeps, (std::vector<double>{0.02, 0.04})) << "about 0.06 s of back-off";
    EXPECT_FALSE(recording.slept_holding_lock);
    EXPECT_EQ(temp_files_beside(file), 0);

    ops.replace = [](const fs::path&, const fs::path&) { fail_with(EIO); };
    EXPECT_THROW(write_memory_file(file, "lost", io_lock, ops), std::system_error);
    EXPECT_EQ(pet::testing::read_file(file), "new") << "the old file stays whole";
    EXPECT_EQ(temp_files_beside(file), 0);
}

TEST(MemoryFileLocks, DeleteReportsWhetherTheFileIsReallyGone) {
    pet::testing::TempDataDir data;
    const fs::path file = data.config_home() / "memory.json";
    std::mutex io_lock;
    RecordingOps recording(io_lock);
    MemoryFileOps ops = recording.ops;
    pet::testing::CapturedLog log;

    EXPECT_TRUE(delete_memory_file(file, io_lock, "p %s (%s)", "d %d: %s (%s)", ops));
    write_text(file, "{}");
    EXPECT_TRUE(delete_memory_file(file, io_lock, "p %s (%s)", "d %d: %s (%s)", ops));
    EXPECT_FALSE(fs::exists(file));

    write_text(file, "{}");
    int removes = 0;
    ops.remove = [&](const fs::path&) { ++removes, fail_with(EACCES); };
    EXPECT_FALSE(delete_memory_file(file, io_lock, "p %s (%s)", "d %d: %s (%s)", ops));
    EXPECT_EQ(removes, MEMORY_UNLINK_ATTEMPTS);
    EXPECT_GT(log.count_containing("d 5: " + file.string()), 0);

    ops.remove = [](const fs::path&) { fail_with(ENOENT); };
    EXPECT_TRUE(delete_memory_file(file, io_lock, "p %s (%s)", "d %d: %s (%s)", ops))
        << "a file that vanished meanwhile counts as deleted";

    ops.probe = [](const fs::path&) { return EIO; };
    EXPECT_FALSE(delete_memory_file(file, io_lock, "p %s (%s)", "d %d: %s (%s)", ops));
}

TEST(MemoryFileLocks, CrossProcessLockWaitsItsTimeOutForAnotherHolder) {
    pet::testing::TempDataDir data;
    const fs::path file = data.config_home() / "new-folder" / "memory.json";
    pet::testing::CapturedLog log;
    {
        CrossProcessLock first(file, 50, "f %s (%s)", "t %d %s");
        ASSERT_TRUE(first.held());
        EXPECT_TRUE(fs::exists(lock_path_for(file)));
        // A fresh descriptor is refused as another process would be.
        CrossProcessLock second(file, 50, "f %s (%s)", "t %d %s");
        EXPECT_FALSE(second.held());
        EXPECT_GT(log.count_containing("t 50 " + resolved(file).string()), 0);
    }
    CrossProcessLock again(file, 50, "f %s (%s)", "t %d %s");
    EXPECT_TRUE(again.held());
}

}  // namespace
}  // namespace pet::chat
