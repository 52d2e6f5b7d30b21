#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <QTemporaryDir>

#include <sched.h>
#include <signal.h>
#include <cerrno>

#include "pet/base/file_lock.h"
#include "pet/media/frameseq_adoption.h"
#include "pet/media/frameseq_backoff.h"
#include "pet/media/frameseq_run.h"
#include "pet/media/frameseq_store.h"
#include "pet/media/frameseq_worker.h"
#include "pet/media/pack_checks.h"
#include "pet/media/webp_image.h"
#include "pet/platform/spawned_process.h"
#include "tests/media/hash_watch.h"
#include "tests/media/plenty_of_disk.h"
#include "tests/media/webm_fixture.h"
#include "tests/support/child_process.h"

namespace pet::media {
namespace {

namespace fs = std::filesystem;

// A character's "videos" with the given clips under "idle", and its root.
struct Character {
    QTemporaryDir tmp;
    fs::path videos;
    fs::path root;

    explicit Character(const std::vector<std::string>& names) {
        videos = fs::path(tmp.path().toStdString()) / "videos";
        root = fs::path(tmp.path().toStdString()) / "frameseq";
        fs::create_directories(videos / "idle");
        int frames = 4;
        for (const std::string& name : names) {
            fs::copy_file(
                testing::make_clip(testing::clip_dir(), "run-" + std::to_string(frames) + ".webm",
                                   frames, "64x36"),
                videos / "idle" / name);
            ++frames;
        }
    }
    fs::path video(const std::string& name) const { return videos / "idle" / name; }
};

std::set<std::string> listing(const fs::path& dir) {
    std::set<std::string> names;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        names.insert(fs::relative(it->path(), dir).string());
    return names;
}

TEST(FrameseqRun, ConvertsAndPublishesAnAdoptableGeneration) {
    Character character({"a.webm"});
    const ProvisionReport report = testing::provision_with_room(character.videos, character.root);
    EXPECT_EQ(report.converted, 1);
    EXPECT_EQ(report.failed, 0);

    const auto generation =
        current_generation(character.video("a.webm"), character.videos, character.root);
    ASSERT_TRUE(generation.has_value());
    EXPECT_EQ(adoption_of(*generation, *source_sha256(character.video("a.webm"))),
              Adoption::Current);
    EXPECT_EQ(frames_on_disk(*generation), 4);
    for (const std::string& name : listing(character.root)) {
        EXPECT_EQ(name.find(TMP_SUFFIX), std::string::npos) << name;
        EXPECT_EQ(name.find(REPLACE_SUFFIX), std::string::npos) << name;
    }

    const ProvisionReport again = testing::provision_with_room(character.videos, character.root);
    EXPECT_TRUE(again.idle);
    EXPECT_EQ(again.converted, 0);
}

TEST(FrameseqRun, SourceReplacedBetweenStagesIsNotPublishedAndBacksOff) {
    Character character({"a.webm"});
    const fs::path other =
        testing::make_clip(testing::clip_dir(), "run-replacement.webm", 7, "64x36");
    ProvisionOptions options;
    options.after_stage_one = [&](const fs::path& video) {
        fs::copy_file(other, video, fs::copy_options::overwrite_existing);
    };
    const ProvisionReport report =
        testing::provision_with_room(character.videos, character.root, options);
    EXPECT_EQ(report.failed, 1);
    EXPECT_EQ(report.converted, 0);
    EXPECT_FALSE(current_generation(character.video("a.webm"), character.videos, character.root));
    for (const std::string& name : listing(character.root))
        EXPECT_EQ(name.find(GEN_INFIX), std::string::npos) << name;

    const std::string key =
        backoff_key(character.video("a.webm"), character.videos, character.root);
    EXPECT_GT(backoff_remaining(read_backoff(character.root), key), 0.0);

    const ProvisionReport retry = testing::provision_with_room(character.videos, character.root);
    EXPECT_EQ(retry.deferred_backoff, 1);
    EXPECT_EQ(retry.failed + retry.converted, 0);
}

TEST(FrameseqRun, UnreadableVideoFailsIntoBackoff) {
    Character character({});
    std::ofstream(character.video("broken.webm")) << "not a webm at all";
    const ProvisionReport report = testing::provision_with_room(character.videos, character.root);
    EXPECT_EQ(report.failed, 1);
    EXPECT_FALSE(
        current_generation(character.video("broken.webm"), character.videos, character.root));
    EXPECT_GT(backoff_remaining(
                  read_backoff(character.root),
                  backoff_key(character.video("broken.webm"), character.videos, character.root)),
              0.0);
}

TEST(FrameseqRun, DiskHeadroomDefersWithoutTouchingTheBackoff) {
    Character character({"a.webm"});
    ProvisionOptions options;
    options.ffmpeg = "/nonexistent/ffmpeg";
    options.disk_free = [](const fs::path&) { return std::optional<long long>(943718400); };
    const ProvisionReport report = provision_once(character.videos, character.root, options);
    EXPECT_EQ(report.deferred_disk, 1);
    EXPECT_EQ(report.failed + report.converted, 0);
    EXPECT_FALSE(fs::exists(character.root / BACKOFF_NAME));

    const fs::path big = character.root / "big.bin";
    std::ofstream(big).close();
    fs::resize_file(big, 60000000);
    EXPECT_EQ(disk_headroom_bytes(big), 1200000000);
    EXPECT_EQ(disk_headroom_bytes(character.video("a.webm")), DISK_FREE_FLOOR_BYTES);
    EXPECT_EQ(disk_headroom_bytes(character.root / "missing.webm"), DISK_FREE_FLOOR_BYTES);
    EXPECT_TRUE(disk_free_bytes(character.root / "not" / "there").has_value());
}

TEST(FrameseqRun, AdmissionBudgetDefersTheRestOfThePlan) {
    Character character({"a.webm", "b.webm", "c.webm"});
    ProvisionOptions options;
    options.ffmpeg = "/nonexistent/ffmpeg";
    int calls = 0;
    options.spent_s = [&calls] { return calls++ == 0 ? 0.0 : ROUND_BUDGET_S + 1.0; };
    const ProvisionReport report =
        testing::provision_with_room(character.videos, character.root, options);
    EXPECT_TRUE(report.budget_stopped);
    EXPECT_EQ(report.deferred_budget, 3);
    EXPECT_EQ(report.failed + report.converted, 0);
}

// A busy machine stretches a conversion's wall time, not its processor
// time: a run that has waited far past its budget still starts every clip,
// while one whose conversions used the budget up leaves the rest.
TEST(FrameseqRun, AdmissionBudgetCountsProcessorTimeNotWaiting) {
    struct Case {
        const char* name;
        double budget_s;
        std::chrono::milliseconds wait_per_clip;
        int converted;
        int deferred;
    };
    const Case cases[] = {
        {"waited past the budget", 3.0, std::chrono::milliseconds(3200), 2, 0},
        {"spent past the budget", 1e-3, std::chrono::milliseconds(0), 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Character character({"a.webm", "b.webm"});
        ProvisionOptions options;
        options.budget_s = c.budget_s;
        options.after_stage_one = [&c](const fs::path&) {
            std::this_thread::sleep_for(c.wait_per_clip);
        };
        const ProvisionReport report =
            testing::provision_with_room(character.videos, character.root, options);
        EXPECT_EQ(report.converted, c.converted);
        EXPECT_EQ(report.deferred_budget, c.deferred);
        EXPECT_EQ(report.budget_stopped, c.deferred != 0);
    }
}

// Given lanes, a run converts clips side by side: two are between their
// stages at one moment, and every clip is published and counted once.
TEST(FrameseqRun, LanesConvertClipsSideBySideAndCountEachOnce) {
    Character character({"a.webm", "b.webm", "c.webm", "d.webm"});
    ProvisionOptions options;
    options.lanes = 2;
    std::mutex lock;
    std::condition_variable arrived;
    int inside = 0;
    int most = 0;
    options.after_stage_one = [&](const fs::path&) {
        std::unique_lock guard(lock);
        ++inside;
        most = std::max(most, inside);
        arrived.notify_all();
        // Waits for the other lane, with a bound: one lane alone goes on.
        arrived.wait_for(guard, std::chrono::seconds(30), [&] { return most >= 2; });
        --inside;
    };
    const ProvisionReport report =
        testing::provision_with_room(character.videos, character.root, options);
    EXPECT_EQ(most, 2);
    EXPECT_EQ(report.converted, 4);
    EXPECT_EQ(report.failed + report.skipped, 0);
    for (const char* name : {"a.webm", "b.webm", "c.webm", "d.webm"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(current_generation(character.video(name), character.videos, character.root));
    }
}

PET_TEST_CHILD(frameseq_run_while_locked) {
    const ProvisionReport report = testing::provision_with_room(args.at(0), args.at(1));
    if (!report.locked)
        return 1;
    return report.converted + report.failed + report.retired == 0 ? 0 : 2;
}

// The holder keeps the lock far past any stale time; a second process
// must still find it held and leave everything alone.
TEST(FrameseqRun, SecondProcessFindsTheLockHeldHoweverOld) {
    Character character({"a.webm"});
    fs::create_directories(character.root);
    FileLock lock = FileLock::try_once(character.root / LOCK_NAME);
    ASSERT_TRUE(lock.held());
    fs::last_write_time(character.root / LOCK_NAME,
                        fs::file_time_type::clock::now() - std::chrono::hours(1));
    const std::set<std::string> before = listing(character.root);

    auto child = pet::testing::ChildProcess::start(
        "frameseq_run_while_locked", {character.videos.string(), character.root.string()});
    EXPECT_EQ(child.wait_for(120.0), 0);

    EXPECT_EQ(listing(character.root), before);
    EXPECT_FALSE(FileLock::try_once(character.root / LOCK_NAME).held());
    EXPECT_TRUE(testing::provision_with_room(character.videos, character.root).locked);
    lock.release();
    EXPECT_EQ(testing::provision_with_room(character.videos, character.root).converted, 1);
}

TEST(FrameseqRun, ConvertClipRefusesATargetWithoutTheSourceStamp) {
    Character character({"a.webm"});
    const auto [published, error] =
        convert_clip(character.video("a.webm"), character.root / "idle" / "a.g000000000000");
    EXPECT_FALSE(published);
    EXPECT_EQ(error, "输出目录名不是源身份的世代目录: a.g000000000000（拒绝发布无戳缓存）");
}

TEST(FrameseqRun, LeftoverBuildDirectoryIsReplacedAndStaleTargetSetAside) {
    Character character({"a.webm"});
    const fs::path target =
        clip_out_dir(character.video("a.webm"), character.videos, character.root);
    fs::path build = target;
    build += TMP_SUFFIX;
    fs::create_directories(build);
    std::ofstream(build / "f_0999.webp") << "junk";
    fs::create_directories(target);
    std::ofstream(target / META_NAME) << "{}";

    const auto [published, error] = convert_clip(character.video("a.webm"), target);
    EXPECT_TRUE(published) << error;
    EXPECT_EQ(adoption_of(target, *source_sha256(character.video("a.webm"))), Adoption::Current);
    EXPECT_FALSE(fs::exists(build));
    fs::path aside = target;
    aside += REPLACE_SUFFIX;
    EXPECT_FALSE(fs::exists(aside));
    EXPECT_FALSE(fs::exists(target / "f_0999.webp"));
}

// A stage-one child that stalls must not keep the root locked: it is ended
// by the stall bound, and the clip fails into the backoff like any other.
TEST(FrameseqRun, StalledFfmpegIsEndedFailsIntoBackoffAndFreesTheLock) {
    Character character({"a.webm"});
    const fs::path hung = character.root.parent_path() / "hung-ffmpeg.sh";
    std::ofstream(hung) << "#!/bin/sh\nexec sleep 600\n";
    fs::permissions(hung, fs::perms::owner_all);
    ProvisionOptions options;
    options.ffmpeg = hung;
    options.bound = ConvertBound{60.0, 1.0};
    const ProvisionReport report =
        testing::provision_with_room(character.videos, character.root, options);
    EXPECT_EQ(report.failed, 1);
    EXPECT_GT(
        backoff_remaining(read_backoff(character.root),
                          backoff_key(character.video("a.webm"), character.videos, character.root)),
        0.0);
    EXPECT_TRUE(FileLock::try_once(character.root / LOCK_NAME).held());
    EXPECT_FALSE(current_generation(character.video("a.webm"), character.videos, character.root));
}

// Clips with legacy frame folders migrate one per root and process start,
// however many runs (pets) come; the attempt spends the slot.
TEST(FrameseqRun, OneMigrationPerRootAndProcess) {
    Character character({"a.webm", "b.webm"});
    for (const char* name : {"a", "b"}) {
        fs::create_directories(character.root / "idle" / name);
        std::ofstream(character.root / "idle" / name / "f_0001.webp") << "old";
    }
    const ProvisionReport first = testing::provision_with_room(character.videos, character.root);
    EXPECT_EQ(first.migrations, 1);
    EXPECT_EQ(first.converted, 1);
    EXPECT_EQ(first.deferred_budget, 1);
    EXPECT_TRUE(current_generation(character.video("a.webm"), character.videos, character.root));

    const ProvisionReport second = testing::provision_with_room(character.videos, character.root);
    EXPECT_EQ(second.migrations, 0);
    EXPECT_EQ(second.converted, 0);
    EXPECT_EQ(second.deferred_budget, 1);
}

void expect_no_leftovers(const fs::path& root) {
    for (const std::string& name : listing(root)) {
        EXPECT_EQ(name.find(TMP_SUFFIX), std::string::npos) << name;
        EXPECT_EQ(name.find(REPLACE_SUFFIX), std::string::npos) << name;
    }
}

TEST(FrameseqRun, CancelWhileFfmpegRunsEndsItAndCountsTheClipSkipped) {
    Character character({"a.webm"});
    std::atomic<bool> cancel{false};
    ProvisionOptions options;
    options.cancel = [&cancel] { return cancel.load(); };
    options.on_child = [&cancel](std::shared_ptr<platform::SpawnedProcess> child) {
        if (child) {
            cancel.store(true);
            child->terminate();
        }
    };
    const ProvisionReport report =
        testing::provision_with_room(character.videos, character.root, options);
    EXPECT_EQ(report.skipped, 1);
    EXPECT_EQ(report.failed + report.converted, 0);
    EXPECT_FALSE(current_generation(character.video("a.webm"), character.videos, character.root));
    EXPECT_FALSE(fs::exists(character.root / BACKOFF_NAME));
    expect_no_leftovers(character.root);
}

// The provisioning worker's run is background work: its thread is in the
// idle scheduling class, its children are asked to be, and it converts on
// half the processors.
TEST(FrameseqRun, TheWorkersRunIsInTheBackgroundOnHalfTheProcessors) {
    struct Recording final : FrameseqProvisionWorker {
        using FrameseqProvisionWorker::FrameseqProvisionWorker;
        ProvisionReport provision(const ProvisionOptions& options) override {
            policy = ::sched_getscheduler(0);
            seen = options;
            return {};
        }
        int policy = -1;
        ProvisionOptions seen;
    };
    Recording worker("/nonexistent/videos", "/nonexistent/frameseq");
    worker.start();
    ASSERT_TRUE(worker.wait(120000));
    EXPECT_EQ(worker.policy, SCHED_IDLE);
    EXPECT_TRUE(worker.seen.background);
    EXPECT_EQ(worker.seen.lanes, default_conversion_lanes());
    cpu_set_t allowed;
    ASSERT_EQ(::sched_getaffinity(0, sizeof(allowed), &allowed), 0);
    EXPECT_EQ(default_conversion_lanes(), std::max(1, CPU_COUNT(&allowed) / 2));
}

TEST(FrameseqRun, CancelledWorkerStillFinishesAndLeavesNoBuildDirectory) {
    Character character({"a.webm"});
    FrameseqProvisionWorker worker(character.videos, character.root);
    std::atomic<bool> finished{false};
    QObject::connect(&worker, &FrameseqProvisionWorker::finished_work,
                     [&finished] { finished.store(true); });
    worker.start();
    worker.cancel();
    worker.cancel();
    ASSERT_TRUE(worker.wait(120000));
    EXPECT_TRUE(finished.load());
    EXPECT_EQ(worker.report().failed, 0);
    expect_no_leftovers(character.root);
}

// The conversion's process dies by SIGKILL in stage one (just after FFmpeg
// started; FFmpeg itself runs on) or in stage two (a frame or two already
// rewritten; the stop question is asked before each frame).
PET_TEST_CHILD(frameseq_killed_run) {
    const std::string stage = args.at(2);
    const fs::path pid_file = args.at(3);
    ProvisionOptions options;
    options.on_child = [&](std::shared_ptr<platform::SpawnedProcess> child) {
        if (child && stage == "one") {
            std::ofstream(pid_file) << child->pid();
            std::raise(SIGKILL);
        }
    };
    bool in_stage_two = false;
    int questions_in_stage_two = 0;
    options.after_stage_one = [&](const fs::path&) { in_stage_two = true; };
    options.cancel = [&] {
        if (stage == "two" && in_stage_two && ++questions_in_stage_two == 3) {
            std::raise(SIGKILL);
        }
        return false;
    };
    testing::provision_with_room(args.at(0), args.at(1), options);
    return 1;
}

// Gone, or a zombie that nobody here can reap: either way it writes no more.
bool process_gone(pid_t pid) {
    if (::kill(pid, 0) != 0 && errno == ESRCH)
        return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t paren = text.rfind(')');
    return paren != std::string::npos && text.size() > paren + 2 && text[paren + 2] == 'Z';
}

TEST(FrameseqRun, KilledConversionLeavesNothingAdoptedAndTheNextRunRecovers) {
    for (const std::string stage : {"one", "two"}) {
        SCOPED_TRACE(stage);
        Character character({"a.webm"});
        const fs::path pid_file = character.root.parent_path() / "ffmpeg.pid";
        auto child = pet::testing::ChildProcess::start(
            "frameseq_killed_run",
            {character.videos.string(), character.root.string(), stage, pid_file.string()});
        EXPECT_EQ(child.wait_for(120.0), 128 + SIGKILL);
        if (stage == "one") {
            // The orphaned FFmpeg may still be writing into the build directory.
            pid_t orphan = 0;
            std::ifstream(pid_file) >> orphan;
            ASSERT_GT(orphan, 0);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
            while (!process_gone(orphan) && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ASSERT_TRUE(process_gone(orphan));
        }
        if (stage == "two") {
            // Killed mid-conversion: the half-rewritten build directory is left.
            bool build_left = false;
            for (const auto& entry : fs::recursive_directory_iterator(character.root)) {
                build_left |= entry.is_directory() && entry.path().extension() == ".tmp";
            }
            EXPECT_TRUE(build_left);
        }
        EXPECT_FALSE(
            current_generation(character.video("a.webm"), character.videos, character.root));
        for (const auto& [base, generations] : scan_generations(character.root))
            EXPECT_TRUE(generations.empty()) << base;

        const ProvisionReport next = testing::provision_with_room(character.videos, character.root);
        EXPECT_EQ(next.converted, 1);
        EXPECT_TRUE(
            current_generation(character.video("a.webm"), character.videos, character.root));
        expect_no_leftovers(character.root);
    }
}

// A cancel at quit is seen within one chunk of hashing: planning a large
// video does not read it to its end first, and a cancelled plan is neither
// converted nor noted as a failure.
TEST(FrameseqRun, CancelStopsPlanningWithinOneChunkOfHashing) {
    Character character({});
    const fs::path big = character.video("big.webm");
    std::ofstream(big).close();
    fs::resize_file(big, 64LL * 1024 * 1024);
    testing::HashWatch watch;
    std::atomic<bool> cancel{false};
    watch.on_chunk([&cancel] { cancel.store(true); });
    ProvisionOptions options;
    options.cancel = [&cancel] { return cancel.load(); };
    const ProvisionReport report =
        testing::provision_with_room(character.videos, character.root, options);
    EXPECT_EQ(watch.chunks(big), 1);
    EXPECT_FALSE(report.idle);
    EXPECT_EQ(report.converted + report.failed + report.skipped, 0);
    EXPECT_FALSE(fs::exists(character.root / BACKOFF_NAME));
    EXPECT_TRUE(FileLock::try_once(character.root / LOCK_NAME).held());
}

// The plan hashes each video once and hands the identity to the
// conversion, which reads the video once more only to see that stage one
// worked on the same content.
TEST(FrameseqRun, AConvertedVideoIsHashedToPlanAndOnceMoreToCheckIt) {
    Character character({"a.webm"});
    testing::HashWatch watch;
    EXPECT_EQ(testing::provision_with_room(character.videos, character.root).converted, 1);
    EXPECT_EQ(watch.chunks(character.video("a.webm")), 2);
}

// A generation whose frames were found undecodable is built again in its
// place once its backoff has passed; until then it stays marked, through
// any later failure, so no start adopts it.
TEST(FrameseqRun, BadGenerationIsRebuiltAfterItsBackoff) {
    Character character({"a.webm"});
    const fs::path video = character.video("a.webm");
    ASSERT_EQ(testing::provision_with_room(character.videos, character.root).converted, 1);
    const fs::path generation = *current_generation(video, character.videos, character.root);
    const fs::path frame = generation / frame_file_name(2);
    std::ofstream(frame, std::ios::trunc) << "not a webp";
    ASSERT_TRUE(decode_webp_file(frame).isNull());
    ASSERT_TRUE(record_bad_generation(video, character.videos, character.root, generation, 30.0));

    const std::string key = backoff_key(video, character.videos, character.root);
    const std::set<fs::path> marked{generation_key_path(generation)};
    BackoffTable table = read_backoff(character.root);
    EXPECT_GT(backoff_remaining(table, key), 0.0);
    EXPECT_EQ(bad_generations_of(table, character.root), marked);
    const ProvisionReport waiting = testing::provision_with_room(character.videos, character.root);
    EXPECT_EQ(waiting.deferred_backoff, 1);
    EXPECT_EQ(waiting.converted + waiting.failed, 0);

    // A failure recorded meanwhile keeps the mark.
    note_failure(table, key, "another failure");
    EXPECT_EQ(bad_generations_of(table, character.root), marked);
    table[key]["retry_after"] = 1.0;
    ASSERT_TRUE(write_backoff(character.root, table));

    const ProvisionReport rebuilt = testing::provision_with_room(character.videos, character.root);
    EXPECT_EQ(rebuilt.converted, 1);
    EXPECT_EQ(current_generation(video, character.videos, character.root), generation);
    EXPECT_FALSE(decode_webp_file(frame).isNull());
    EXPECT_FALSE(fs::exists(character.root / BACKOFF_NAME));
    EXPECT_EQ(adopt_source_generations({{"a", video}}, character.videos, character.root),
              (AdoptedDirs{{"a", generation}}));
    expect_no_leftovers(character.root);
}

}  // namespace
}  // namespace pet::media
