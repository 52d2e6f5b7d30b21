#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "pet/agent_link/byte_offset_tailer.h"
#include "pet/agent_link/dir_glob_tailer.h"
#include "tests/support/captured_log.h"
#include "tests/support/child_process.h"
#include "tests/support/fake_clock.h"
#include "tests/support/temp_data_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace pet::agent_link;
using pet::platform::Liveness;

void append(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << bytes;
}

// Sets a file's modification time to `age_s` seconds ago.
void age_file(const fs::path& path, double age_s) {
    const auto when =
        std::chrono::system_clock::now() -
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(age_s));
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
    const struct timespec times[2] = {{ns / 1'000'000'000, ns % 1'000'000'000},
                                      {ns / 1'000'000'000, ns % 1'000'000'000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// A process id that is certainly free: a child that has been reaped.
pid_t reaped_pid() {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

class TailerTest : public pet::testing::DataDirTest {
  protected:
    fs::path file_ = data_.root() / "events.jsonl";
};

TEST_F(TailerTest, HistoryIsSkippedAndSplitLinesComeOnceWithTheirStart) {
    append(file_, std::string(10 * 1024 - 1, 'h') + "\n");
    ByteOffsetTailer tailer(file_);
    EXPECT_TRUE(tailer.read_new_lines_with_cursors().empty());

    append(file_, "one\n{\"half\":");
    const auto first = tailer.read_new_lines_with_cursors();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].text, "one");
    EXPECT_EQ(first[0].cursor.offset, 10 * 1024);
    EXPECT_EQ(first[0].cursor.path, file_.string());

    append(file_, "1}\n");
    const auto second = tailer.read_new_lines_with_cursors();
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].text, "{\"half\":1}");
    EXPECT_EQ(second[0].cursor.offset, 10 * 1024 + 4);
    EXPECT_TRUE(tailer.read_new_lines_with_cursors().empty());

    // Line ends, a byte-order mark and blank lines: counted, never shown.
    append(file_,
           "\xEF\xBB\xBF"
           "a\r\n\r\n  b \n");
    const auto third = tailer.read_new_lines_with_cursors();
    ASSERT_EQ(third.size(), 2u);
    EXPECT_EQ(third[0].text, "a");
    EXPECT_EQ(third[1].text, "b");
    EXPECT_EQ(third[1].cursor.offset, third[0].cursor.offset + 8);
}

TEST_F(TailerTest, ABurstIsReadInBoundedChunks) {
    append(file_, "");
    ByteOffsetTailer tailer(file_);
    tailer.read_new_lines_with_cursors();
    std::string burst;
    for (int i = 0; i < 2000; ++i) {
        char line[101];
        std::snprintf(line, sizeof line, "%099d\n", i);
        burst += line;
    }
    append(file_, burst);  // 200,000 bytes
    std::size_t lines = 0;
    for (const std::int64_t expected : {65536, 131072, 196608, 200000}) {
        lines += tailer.read_new_lines_with_cursors().size();
        EXPECT_EQ(tailer.offset(), expected);
    }
    EXPECT_EQ(lines, 2000u);
    EXPECT_TRUE(tailer.read_new_lines_with_cursors().empty());
}

TEST_F(TailerTest, AnOverLongLineIsDroppedAndTheNextDelivered) {
    for (const std::size_t length : {100'000u, 300'000u}) {
        SCOPED_TRACE(length);
        fs::remove(file_);
        append(file_, "");
        ByteOffsetTailer tailer(file_);
        tailer.read_new_lines_with_cursors();
        pet::testing::CapturedLog log;
        append(file_, std::string(length, 'x') + "\nnext\n");
        std::vector<std::string> got;
        for (int i = 0; i < 8; ++i) {
            for (auto& line : tailer.read_new_lines()) {
                got.push_back(line);
            }
        }
        EXPECT_EQ(got, std::vector<std::string>{"next"});
        EXPECT_GE(log.count_containing("tail 行超过 65536 字节上限，丢弃该超长行"), 1);
    }
}

TEST_F(TailerTest, TruncationAndReplacementRestartAtTheBeginning) {
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replaced" : "truncated");
        fs::remove(file_);
        append(file_, "old history that is long enough\n");
        ByteOffsetTailer tailer(file_);
        tailer.read_new_lines_with_cursors();
        append(file_, "seen\n");
        const auto before = tailer.read_new_lines_with_cursors();
        ASSERT_EQ(before.size(), 1u);
        if (replace) {
            const fs::path other = data_.root() / "other.jsonl";
            append(other, "new one\n");
            fs::rename(other, file_);
        } else {
            fs::resize_file(file_, 0);
            append(file_, "new one\n");
        }
        const auto after = tailer.read_new_lines_with_cursors();
        ASSERT_EQ(after.size(), 1u);
        EXPECT_EQ(after[0].text, "new one");
        EXPECT_EQ(after[0].cursor.offset, 0);
        EXPECT_EQ(after[0].cursor.identity != before[0].cursor.identity, replace);
    }
}

TEST_F(TailerTest, MissingOrOddFilesGiveNothing) {
    ByteOffsetTailer missing(file_);
    EXPECT_TRUE(missing.read_new_lines_with_cursors().empty());
    append(file_, "later\n");
    EXPECT_TRUE(missing.read_new_lines_with_cursors().empty());  // positions only
    fs::create_directory(data_.root() / "dir.jsonl");
    ByteOffsetTailer directory(data_.root() / "dir.jsonl");
    EXPECT_TRUE(directory.read_new_lines_with_cursors().empty());
    EXPECT_TRUE(directory.read_new_lines_with_cursors().empty());
}

// --- a writer in another process -------------------------------------------

// Line `seq` of the writer, whole: its text tells a fragment from it.
std::string writer_line(int seq) {
    const int length = 1 + (seq * 7919) % 3000;
    std::string line = "L" + std::to_string(seq) + ":";
    for (int i = 0; i < length; ++i) {
        line += static_cast<char>('a' + (seq * 7 + i) % 26);
    }
    return line + ":" + std::to_string(length);
}

// Appends lines in random chunks, reopening the path for each (as hook
// scripts do, so a replaced file gets the rest). Each chunk is written under
// the lock, with the progress beside it, so the test can reset the file
// between two chunks and know which line was cut.
PET_TEST_CHILD(tail_writer) {
    const std::string path = args.at(0);
    const int lock_fd = ::open(args.at(1).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    const int progress_fd = ::open(args.at(2).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    const int count = std::stoi(args.at(3));
    CHILD_CHECK(lock_fd >= 0 && progress_fd >= 0);
    std::mt19937 random(static_cast<unsigned>(std::stoul(args.at(4))));
    for (int seq = 0; seq < count; ++seq) {
        const std::string line = writer_line(seq) + "\n";
        std::size_t done = 0;
        while (done < line.size()) {
            const std::size_t chunk = std::min<std::size_t>(line.size() - done, 1 + random() % 700);
            CHILD_CHECK(::flock(lock_fd, LOCK_EX) == 0);
            const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
            CHILD_CHECK(fd >= 0);
            CHILD_CHECK(::write(fd, line.data() + done, chunk) == static_cast<ssize_t>(chunk));
            ::close(fd);
            done += chunk;
            char progress[32];
            const int n = std::snprintf(progress, sizeof progress, "%d %d\n", seq,
                                        done == line.size() ? 1 : 0);
            CHILD_CHECK(::pwrite(progress_fd, progress, static_cast<std::size_t>(n), 0) == n);
            CHILD_CHECK(::flock(lock_fd, LOCK_UN) == 0);
            if (random() % 3 == 0) {
                // Load shaping, not synchronisation: lets reads fall
                // between chunks.
                std::this_thread::sleep_for(std::chrono::microseconds(random() % 300));
            }
        }
    }
    return 0;
}

TEST_F(TailerTest, AWriterThatIsTruncatedAndRotatedLosesOnlyTheLinesItWasCutIn) {
    constexpr int LINES = 600;
    const fs::path lock = data_.root() / "writer.lock";
    const fs::path progress = data_.root() / "writer.progress";
    append(file_, "");
    // Small reads, so that lines are split across them as well.
    ByteOffsetTailer tailer(file_, 4096);
    tailer.read_new_lines_with_cursors();

    std::map<int, int> arrivals;
    std::set<int> cut_lines;
    const auto take = [&](const std::vector<TailedLine>& lines) {
        for (const auto& line : lines) {
            const auto colon = line.text.find(':');
            if (line.text.starts_with("L") && colon != std::string::npos) {
                const int seq = std::atoi(line.text.c_str() + 1);
                if (line.text == writer_line(seq)) {
                    ++arrivals[seq];
                }
            }
        }
    };
    const int lock_fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock_fd, 0);
    auto writer = pet::testing::ChildProcess::start(
        "tail_writer",
        {file_.string(), lock.string(), progress.string(), std::to_string(LINES), "77"});
    std::mt19937 random(5);
    int resets = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int exit_code = -1;
    while ((exit_code = writer.wait_for(0)) == -1 && std::chrono::steady_clock::now() < deadline) {
        take(tailer.read_new_lines_with_cursors());
        if (random() % 12 != 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            continue;
        }
        ASSERT_EQ(::flock(lock_fd, LOCK_EX), 0);
        // Everything complete so far is read before the reset.
        std::vector<TailedLine> drained;
        do {
            drained = tailer.read_new_lines_with_cursors();
            take(drained);
        } while (!drained.empty());
        int seq = -1;
        int complete = 1;
        if (FILE* in = std::fopen(progress.c_str(), "r")) {
            if (std::fscanf(in, "%d %d", &seq, &complete) != 2) {
                seq = -1;
            }
            std::fclose(in);
        }
        if (seq >= 0 && !complete) {
            cut_lines.insert(seq);
        }
        if (resets % 2 == 0) {
            fs::resize_file(file_, 0);
            // The tailer sees a truncation only while the file is shorter
            // than what it has read: before the writer goes on.
            take(tailer.read_new_lines_with_cursors());
        } else {
            const fs::path fresh = data_.root() / "fresh.jsonl";
            append(fresh, "");
            fs::rename(fresh, file_);
        }
        ++resets;
        ASSERT_EQ(::flock(lock_fd, LOCK_UN), 0);
    }
    ::close(lock_fd);
    ASSERT_EQ(exit_code, 0);
    for (int round = 0; round < 4; ++round) {
        take(tailer.read_new_lines_with_cursors());
    }
    EXPECT_GE(resets, 4);
    for (int seq = 0; seq < LINES; ++seq) {
        if (cut_lines.contains(seq)) {
            EXPECT_LE(arrivals[seq], 0) << seq;  // a cut line never comes whole
        } else {
            EXPECT_EQ(arrivals[seq], 1) << seq;
        }
    }
}

// --- a directory of bridge files -------------------------------------------

class DirTailerTest : public pet::testing::DataDirTest {
  protected:
    fs::path bridge_ = data_.root() / "kyv-pet-bridge";
    void SetUp() override { fs::create_directories(bridge_); }
};

TEST_F(DirTailerTest, TheNewestFilesAreReadWhateverTheirNames) {
    for (int i = 0; i < 70; ++i) {
        const fs::path file = bridge_ / ("kyv-" + std::to_string(1000 - i) + ".jsonl");
        append(file, "history\n");
        age_file(file, 1000.0 - i);  // a higher i is newer
    }
    append(bridge_ / "other.txt", "not a bridge file\n");
    DirGlobTailer tailer(bridge_, "kyv*.jsonl", 5.0, 64, {},
                         [](long long) { return Liveness::Alive; });
    EXPECT_TRUE(tailer.read_new_lines_with_cursors().empty());
    ASSERT_EQ(tailer.files().size(), 64u);
    for (int i = 0; i < 70; ++i) {
        append(bridge_ / ("kyv-" + std::to_string(1000 - i) + ".jsonl"),
               "line " + std::to_string(i) + "\n");
    }
    std::set<std::string> got;
    for (const auto& line : tailer.read_new_lines()) {
        got.insert(line);
    }
    EXPECT_EQ(got.size(), 64u);
    EXPECT_FALSE(got.contains("line 5"));
    EXPECT_TRUE(got.contains("line 6"));
    EXPECT_TRUE(got.contains("line 69"));
}

TEST_F(DirTailerTest, AFileCreatedLaterIsFoundAtTheNextReadAndReadFromItsEnd) {
    pet::testing::FakeClock clock;
    DirGlobTailer tailer(bridge_, "kyv*.jsonl", 5.0, 64, clock.fn());
    EXPECT_TRUE(tailer.read_new_lines_with_cursors().empty());
    append(bridge_ / "kyv-1.jsonl", "before it was found\n");
    EXPECT_TRUE(tailer.read_new_lines_with_cursors().empty());
    append(bridge_ / "kyv-1.jsonl", "after\n");
    EXPECT_EQ(tailer.read_new_lines(), std::vector<std::string>{"after"});
}

TEST_F(DirTailerTest, ADayOldFileOfAGoneWriterIsDeletedAndReportedOnce) {
    const pid_t gone = reaped_pid();
    const pid_t unprovable = reaped_pid();
    const fs::path dead_file = bridge_ / ("kyv-" + std::to_string(gone) + ".jsonl");
    const fs::path unknown_file = bridge_ / ("kyv-" + std::to_string(unprovable) + ".jsonl");
    const fs::path legacy_file = bridge_ / "kyv.jsonl";
    const fs::path fresh_file = bridge_ / ("kyv-" + std::to_string(::getpid()) + ".jsonl");
    for (const auto& file : {dead_file, unknown_file, legacy_file}) {
        append(file, "old\n");
        age_file(file, 25 * 3600.0);
    }
    append(fresh_file, "recent\n");
    std::vector<long long> probed;
    DirGlobTailer tailer(bridge_, "kyv*.jsonl", 5.0, 64, {}, [&](long long pid) {
        probed.push_back(pid);
        return pid == unprovable ? Liveness::Unknown : bridge_writer_alive(pid);
    });
    tailer.read_new_lines_with_cursors();
    EXPECT_FALSE(fs::exists(dead_file));
    EXPECT_TRUE(fs::exists(unknown_file));
    EXPECT_TRUE(fs::exists(legacy_file));
    EXPECT_TRUE(fs::exists(fresh_file));
    EXPECT_EQ(tailer.take_confirmed_dead(), std::set<std::string>{dead_file.string()});
    EXPECT_EQ(tailer.files().size(), 3u);
    // The fresh file is newer than a day: its writer is never asked.
    EXPECT_EQ(std::count(probed.begin(), probed.end(), ::getpid()), 0);

    tailer.reset();
    tailer.read_new_lines_with_cursors();
    EXPECT_TRUE(tailer.take_confirmed_dead().empty());
}

}  // namespace
