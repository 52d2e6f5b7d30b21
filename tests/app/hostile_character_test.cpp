// A user character made only of broken clip files (empty, cut off, claiming
// a huge frame, links to a device, a system file, the root or themselves),
// chosen in the main pet's profile: the real program shows the built-in
// character instead, starts no endless decoders and ends within its quit
// bound when asked to.
#include <csignal>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <QProcess>

#include "pet/app/pet_log_file.h"
#include "pet/base/data_dir.h"
#include "pet/base/json_state_files.h"
#include "pet/base/log_message_bound.h"
#include "pet/base/logging.h"
#include "pet/media/catalogue.h"
#include "tests/app/program_process.h"
#include "tests/support/broken_clips.h"

namespace pet::app {
namespace {
namespace fs = std::filesystem;
using pet::testing::BrokenClip;
using pet::testing::read_file;
using testing::start_program;
using testing::wait_until;

// Starting up under a sanitizer on a busy two-core machine takes seconds.
constexpr double START_BOUND_S = 120.0;
// The program's own bounded quit steps (media workers 3 s, memory hits
// 2 s, a conversion run 2 s) with room for a loaded machine; a quit that
// waits for every broken clip in turn takes far longer.
constexpr double QUIT_BOUND_S = 20.0;
// What the pet runs with its built-in character (GUI, spawner, warmers, its
// readers, more of them waiting for their start on a loaded machine: 81
// seen at load 25); a restart loop adds a few threads a second without end,
// which the watch is long enough to carry past the bound.
constexpr std::size_t THREAD_BOUND = 100;
constexpr double WATCH_S = 16.0;
constexpr std::size_t PETS = 129;
// Its clip's reader and one being retired, and the first warm of its
// interaction clips (a batch and its workers), besides what all pets share.
constexpr std::size_t THREADS_PER_PET = 6;
// 129 pets start one after the other on the GUI thread.
constexpr double MANY_START_BOUND_S = 200.0;

const std::string HOSTILE = "hostile";

fs::path builtin_character_dir() {
    return fs::path(build_paths::source_root()) / "assets" / "characters" /
           std::string(media::DEFAULT_CHARACTER);
}

std::size_t thread_count(qint64 pid) {
    std::error_code ec;
    std::size_t count = 0;
    for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/task", ec), end;
         !ec && it != end; it.increment(ec)) {
        ++count;
    }
    return count;
}

// The built-in character's folder layout with every clip replaced by a
// broken one of `kind`.
void write_hostile_character(BrokenClip kind) {
    const fs::path source = builtin_character_dir();
    const fs::path target = data_dir() / "characters" / HOSTILE;
    fs::create_directories(target);
    fs::copy_file(source / "manifest.json", target / "manifest.json");
    for (const auto& entry : fs::recursive_directory_iterator(source / "videos")) {
        if (entry.path().extension() == ".webm") {
            const fs::path relative = entry.path().lexically_relative(source);
            pet::testing::write_broken_clip(kind, entry.path(), target / relative);
        }
    }
}

// The program started with `data_`'s folders, up to its event loop; its
// pid, or 0 when it did not get there within `bound_s` (the log says why).
qint64 start_to_event_loop(QProcess& pet, const pet::testing::TempDataDir& data, double bound_s) {
    start_program(pet, data, {});
    if (!pet.waitForStarted(int(START_BOUND_S * 1000))) {
        return 0;
    }
    const qint64 pid = pet.processId();
    const fs::path log = data_dir() / pet_log_file_name(pid);
    wait_until(
        [&] {
            return read_file(log).find("进入事件循环") != std::string::npos ||
                   pet.state() == QProcess::NotRunning;
        },
        bound_s);
    return pet.state() == QProcess::Running ? pid : 0;
}

// The most threads the process had at once while watched.
std::size_t most_threads_while_watched(qint64 pid) {
    std::size_t most = 0;
    wait_until(
        [&] {
            most = std::max(most, thread_count(pid));
            return false;
        },
        WATCH_S);
    return most;
}

// SIGTERM, then whether it ended within `bound_s`; one that did not is
// killed so that the test leaves nothing behind.
bool terminates_within(QProcess& pet, double bound_s) {
    ::kill(static_cast<pid_t>(pet.processId()), SIGTERM);
    const bool ended = pet.waitForFinished(int(bound_s * 1000));
    if (pet.state() != QProcess::NotRunning) {
        pet.kill();
        pet.waitForFinished(10'000);
    }
    return ended;
}

using HugeActiveSet = pet::testing::DataDirTest;

class HostileCharacter : public pet::testing::DataDirTest,
                         public ::testing::WithParamInterface<BrokenClip> {};

TEST_P(HostileCharacter, BuiltInCharacterIsShownThreadsStayFewAndQuitIsBounded) {
    write_hostile_character(GetParam());
    const fs::path profile = data_dir() / "config-slot-0.json";
    data_.write_file(profile.lexically_relative(data_.root()),
                     "{\"version\": 4, \"character\": \"" + HOSTILE + "\"}");

    QProcess pet;
    const qint64 pid = start_to_event_loop(pet, data_, START_BOUND_S);
    const fs::path log = data_dir() / pet_log_file_name(pet.processId());
    ASSERT_GT(pid, 0) << read_file(log);
    const std::string fell_back =
        "角色 " + HOSTILE + " 素材缺失，回退默认角色 " + std::string(media::DEFAULT_CHARACTER);
    EXPECT_NE(read_file(log).find(fell_back), std::string::npos) << read_file(log);
    const JsonDictRead stored = read_json_dict(profile);
    ASSERT_TRUE(stored.ok() && stored.data);
    EXPECT_EQ(stored.data->value("character", ""), std::string(media::DEFAULT_CHARACTER));

    EXPECT_LE(most_threads_while_watched(pid), THREAD_BOUND);

    EXPECT_TRUE(terminates_within(pet, QUIT_BOUND_S));
    EXPECT_EQ(pet.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(pet.exitCode(), 0);
}

// An active set of ten thousand slots restores the 129 pets a process can
// hold: the damaged set's one log line stays short, the media threads stay
// bounded per pet and the quit keeps the bound of a single pet (the pets
// start their clips a few per tick, so a tick never holds the signal for
// long).
TEST_F(HugeActiveSet, RestoresEveryPetWithBoundedThreadsLogLinesAndQuit) {
    std::string listed;
    for (int slot = 0; slot < 10'000; ++slot) {
        listed += (slot ? ", " : "") + std::to_string(slot);
    }
    data_.write_file((data_dir() / "overlay-active-pets.json").lexically_relative(data_.root()),
                     "{\"version\": 2, \"slots\": [" + listed + "]}");

    QProcess pet;
    const qint64 pid = start_to_event_loop(pet, data_, MANY_START_BOUND_S);
    const fs::path log = data_dir() / pet_log_file_name(pet.processId());
    ASSERT_GT(pid, 0) << read_file(log);

    EXPECT_LE(most_threads_while_watched(pid), THREAD_BOUND + PETS * THREADS_PER_PET);

    const bool quit_in_time = terminates_within(pet, QUIT_BOUND_S);
    const std::string text = read_file(log);
    EXPECT_TRUE(quit_in_time) << "the log's end:\n"
                              << text.substr(text.size() -
                                             std::min<std::size_t>(text.size(), 12'000));
    EXPECT_EQ(pet.exitCode(), 0);

    EXPECT_NE(text.find("活跃集合丢弃非法条目 [129, 130,"), std::string::npos);
    std::size_t longest = 0;
    for (std::size_t begin = 0; begin < text.size();) {
        const std::size_t end = std::min(text.find('\n', begin), text.size());
        longest = std::max(longest, end - begin);
        begin = end + 1;
    }
    // The line's date, time and level, and the note of the full length.
    EXPECT_LE(longest, log::MAX_MESSAGE_BYTES + 200);
}

INSTANTIATE_TEST_SUITE_P(EveryKind, HostileCharacter,
                         ::testing::ValuesIn(pet::testing::every_broken_clip()),
                         [](const ::testing::TestParamInfo<BrokenClip>& info) {
                             std::string name = pet::testing::broken_clip_name(info.param);
                             std::erase(name, '-');
                             return name;
                         });

}  // namespace
}  // namespace pet::app
