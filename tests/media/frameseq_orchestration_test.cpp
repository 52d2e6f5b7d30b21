// A library's provisioning runs, with scripted workers standing in for the
// conversion itself: start, retry behind the lock, adoption, cancel and the
// orphan set with its wait at the end of the process.
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include "pet/media/frameseq_clip.h"
#include "pet/media/frameseq_orchestration.h"
#include "pet/media/library_loading.h"
#include "pet/media/movie_library.h"
#include "tests/media/plenty_of_disk.h"
#include "tests/media/webm_fixture.h"
#include "tests/support/captured_log.h"
#include "tests/support/child_application.h"
#include "tests/support/child_process.h"

namespace pet::media {
namespace {

namespace fs = std::filesystem;

constexpr int WAIT_MS = 60000;

using Script = std::function<ProvisionReport(const ProvisionOptions&)>;

class ScriptedWorker final : public FrameseqProvisionWorker {
  public:
    ScriptedWorker(Script script, QObject* parent)
        : FrameseqProvisionWorker({}, {}, parent), script_(std::move(script)) {}

  protected:
    ProvisionReport provision(const ProvisionOptions& options) override { return script_(options); }

  private:
    Script script_;
};

// A one-clip WebM character whose runs are scripted; counts the runs made.
struct Scripted {
    QTemporaryDir tmp;
    fs::path videos;
    std::shared_ptr<std::atomic<int>> runs = std::make_shared<std::atomic<int>>(0);

    Scripted() {
        videos = fs::path(tmp.path().toStdString()) / "prov" / "videos";
        fs::create_directories(videos / "idle");
        fs::copy_file(testing::make_clip(testing::clip_dir(), "prov-4.webm", 4, "64x36"),
                      videos / "idle" / "stand.webm");
    }

    MovieLibraryOptions options(Script script) const {
        MovieLibraryOptions options;
        options.character_id = "prov";
        options.asset_dir = videos;
        options.provisioning.start_delay_ms = 0;
        options.provisioning.make_worker = [runs = runs, script](const fs::path&, const fs::path&,
                                                                 QObject* parent) {
            ++*runs;
            return new ScriptedWorker(script, parent);
        };
        return options;
    }
};

// The videos folder of a character with an idle "stand" and a "walk" to
// convert for real.
fs::path stand_and_walk(const QTemporaryDir& tmp, const char* character) {
    const fs::path videos = fs::path(tmp.path().toStdString()) / character / "videos";
    fs::create_directories(videos / "idle");
    fs::create_directories(videos / "move");
    fs::copy_file(testing::make_clip(testing::clip_dir(), "prov-4.webm", 4, "64x36"),
                  videos / "idle" / "stand.webm");
    fs::copy_file(testing::make_clip(testing::clip_dir(), "prov-5.webm", 5, "64x36"),
                  videos / "move" / "walk.webm");
    return videos;
}

// The first request schedules the one run; later ones do nothing, and
// PET_FRAMESEQ=0 switches provisioning off.
TEST(FrameseqOrchestration, OnlyTheFirstRequestActsUnlessSwitchedOff) {
    for (const bool disabled : {false, true}) {
        if (disabled)
            ::setenv("PET_FRAMESEQ", " 0 ", 1);
        Scripted character;
        MovieLibrary library(
            nullptr, character.options([](const ProvisionOptions&) { return ProvisionReport{}; }));
        library.maybe_provision_frameseq();
        library.maybe_provision_frameseq();
        ::unsetenv("PET_FRAMESEQ");
        EXPECT_EQ(library.provisioning().requested(), !disabled);
        QTest::qWait(200);
        EXPECT_EQ(*character.runs, disabled ? 0 : 1);
    }
}

// Only a run that converted or retired something changes the map; the
// summary line is written either way.
TEST(FrameseqOrchestration, ARescanFollowsOnlyARunThatChangedSomething) {
    struct Case {
        int converted;
        int retired;
        bool rescans;
    };
    for (const Case c : {Case{0, 0, false}, Case{1, 0, true}, Case{0, 2, true}}) {
        Scripted character;
        pet::testing::CapturedLog log;
        MovieLibrary library(nullptr, character.options([c](const ProvisionOptions&) {
            ProvisionReport report;
            report.converted = c.converted;
            report.retired = c.retired;
            report.idle = c.converted + c.retired == 0;
            return report;
        }));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !library.frameseq_rescan_pending(); }, WAIT_MS));
        QSignalSpy rescans(&library, &MovieLibrary::frameseq_rescanned);
        library.maybe_provision_frameseq();
        ASSERT_TRUE(QTest::qWaitFor([&] { return log.count_containing("帧序列首跑供给收尾") == 1; },
                                    WAIT_MS));
        EXPECT_EQ(log.count_containing("（本轮无事可做）"), c.rescans ? 0 : 1);
        EXPECT_EQ(library.frameseq_rescan_pending() || rescans.count() > 0, c.rescans);
        EXPECT_FALSE(library.provisioning().running());
    }
}

// Another instance holding the conversion lock: eight retries, the delay
// doubling up to its cap, then nothing until the next start.
TEST(FrameseqOrchestration, LockedRunsAreRetriedEightTimesWithGrowingDelays) {
    Scripted character;
    auto delays = std::make_shared<std::vector<int>>();
    MovieLibraryOptions options = character.options([](const ProvisionOptions&) {
        ProvisionReport report;
        report.locked = true;
        return report;
    });
    options.provisioning.retry_base_ms = 4;
    options.provisioning.retry_max_ms = 60;
    MovieLibrary* library_seen = nullptr;
    auto inner = options.provisioning.make_worker;
    options.provisioning.make_worker = [&, inner](const fs::path& v, const fs::path& r,
                                                  QObject* parent) {
        delays->push_back(library_seen->provisioning().timer_interval_ms());
        return inner(v, r, parent);
    };
    MovieLibrary library(nullptr, options);
    library_seen = &library;
    library.maybe_provision_frameseq();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return *character.runs == 9 && !library.provisioning().running() &&
                   !library.provisioning().timer_active();
        },
        WAIT_MS));
    QTest::qWait(200);
    EXPECT_EQ(*character.runs, 9);
    EXPECT_EQ(library.provisioning().round(), nullptr);
    EXPECT_EQ(*delays, (std::vector<int>{0, 4, 8, 16, 32, 60, 60, 60, 60}));
}

// A run that waits to be let go, or cancelled; says which ended it.
struct HeldRun {
    std::shared_ptr<std::atomic<bool>> started = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> release = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);

    Script script() const {
        return [started = started, release = release,
                cancelled = cancelled](const ProvisionOptions& options) {
            started->store(true);
            while (!release->load() && !options.cancel())
                QThread::msleep(5);
            cancelled->store(options.cancel());
            ProvisionReport report;
            report.converted = 1;
            return report;
        };
    }
};

// Pets of one character join the first one's round: one run, which goes on
// when the pet that started it is gone, and whose result every remaining
// library adopts (one rescan per frame-sequence map: the two libraries of
// one media record share theirs, the third has its own). After it, the
// process makes no other round for the character.
TEST(FrameseqOrchestration, LibrariesOfOneCharacterShareOneRound) {
    Scripted character;
    HeldRun held;
    pet::testing::CapturedLog log;
    auto founder = std::make_unique<MovieLibrary>(nullptr, character.options(held.script()));
    MovieLibrary sibling(nullptr, character.options(held.script()));
    MovieLibraryOptions other_record = character.options(held.script());
    other_record.character_id = "prov-alias";
    MovieLibrary alias(nullptr, other_record);
    for (MovieLibrary* library : {founder.get(), &sibling, &alias}) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !library->frameseq_rescan_pending(); }, WAIT_MS));
        library->maybe_provision_frameseq();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.started->load(); }, WAIT_MS));
    EXPECT_EQ(*character.runs, 1);
    EXPECT_NE(sibling.provisioning().round(), nullptr);
    EXPECT_EQ(sibling.provisioning().round(), founder->provisioning().round());
    EXPECT_EQ(alias.provisioning().round(), founder->provisioning().round());
    EXPECT_EQ(sibling.frameseq_table(), founder->frameseq_table());
    EXPECT_NE(alias.frameseq_table(), founder->frameseq_table());

    QSignalSpy sibling_rescans(&sibling, &MovieLibrary::frameseq_rescanned);
    QSignalSpy alias_rescans(&alias, &MovieLibrary::frameseq_rescanned);
    EXPECT_TRUE(founder->cancel_frameseq_provision());
    founder.reset();
    QTest::qWait(50);
    EXPECT_FALSE(held.cancelled->load());
    EXPECT_TRUE(sibling.provisioning().running());

    held.release->store(true);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return sibling_rescans.count() == 1 && alias_rescans.count() == 1; }, WAIT_MS));
    EXPECT_FALSE(held.cancelled->load());
    EXPECT_EQ(log.count_containing("帧序列首跑供给收尾"), 1);
    EXPECT_FALSE(sibling.provisioning().running());

    MovieLibrary late(nullptr, character.options(held.script()));
    late.maybe_provision_frameseq();
    QTest::qWait(100);
    EXPECT_EQ(late.provisioning().round(), nullptr);
    EXPECT_EQ(*character.runs, 1);
}

// Leaving is free while another pet of the character remains; the last
// one out cancels the run within the bound. A pet shown afterwards starts
// a new round.
TEST(FrameseqOrchestration, TheLastLibraryToLeaveCancelsTheRound) {
    Scripted character;
    HeldRun held;
    auto first = std::make_unique<MovieLibrary>(nullptr, character.options(held.script()));
    auto second = std::make_unique<MovieLibrary>(nullptr, character.options(held.script()));
    first->maybe_provision_frameseq();
    second->maybe_provision_frameseq();
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.started->load(); }, WAIT_MS));

    first->stop_all_clips();
    QTest::qWait(50);
    EXPECT_FALSE(held.cancelled->load());
    EXPECT_TRUE(second->provisioning().running());
    second.reset();
    // The bounded wait has seen the run end.
    EXPECT_TRUE(held.cancelled->load());
    EXPECT_EQ(*character.runs, 1);

    HeldRun again;
    MovieLibrary shown_later(nullptr, character.options(again.script()));
    shown_later.maybe_provision_frameseq();
    ASSERT_TRUE(QTest::qWaitFor([&] { return again.started->load(); }, WAIT_MS));
    EXPECT_EQ(*character.runs, 2);
    again.release->store(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown_later.provisioning().running(); }, WAIT_MS));
}

// With the real conversion: the clips of a character shown by three pets
// are planned once and converted once, and all three play the result.
TEST(FrameseqOrchestration, ThreePetsOfACharacterPlanAndConvertItOnce) {
    QTemporaryDir tmp;
    const fs::path videos = stand_and_walk(tmp, "trio");
    MovieLibraryOptions options;
    options.character_id = "trio";
    options.asset_dir = videos;
    options.provisioning.start_delay_ms = 0;
    options.provisioning = testing::with_plenty_of_disk(options.provisioning);
    const LibraryCounters before = library_counters();

    std::vector<std::unique_ptr<MovieLibrary>> pets;
    for (int i = 0; i < 3; ++i) {
        pets.push_back(std::make_unique<MovieLibrary>(nullptr, options));
        pets.back()->maybe_provision_frameseq();
    }
    const auto all_converted = [&] {
        for (const auto& pet : pets)
            for (const char* name : {"stand", "walk"})
                if (pet->clip_kind(name).backend != ClipBackend::FrameSeq)
                    return false;
        return !pets.front()->provisioning().running();
    };
    ASSERT_TRUE(QTest::qWaitFor(all_converted, 4 * WAIT_MS));
    const LibraryCounters after = library_counters();
    EXPECT_EQ(after.provision_plans - before.provision_plans, 1);
    EXPECT_EQ(after.clip_conversions - before.clip_conversions, 2);
    for (const auto& pet : pets)
        EXPECT_NE(dynamic_cast<FrameSeqClip*>(pet->movie("walk", true)), nullptr);
}

// A clip the run has published is adopted while the run still converts
// the next one, so pets need not play its video until the run ends.
TEST(FrameseqOrchestration, ClipsPublishedDuringARunAreAdoptedBeforeItEnds) {
    QTemporaryDir tmp;
    const fs::path videos = stand_and_walk(tmp, "pair");
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto held = std::make_shared<std::atomic<int>>(-1);
    MovieLibraryOptions options;
    options.character_id = "pair";
    options.asset_dir = videos;
    options.provisioning.start_delay_ms = 0;
    options.provisioning.make_worker = [release, held](const fs::path& videos_dir,
                                                       const fs::path& root, QObject* parent) {
        return new ScriptedWorker(
            [videos_dir, root, release, held](const ProvisionOptions& given) {
                ProvisionOptions one_lane = given;
                one_lane.lanes = 1;
                // The second clip waits between its stages until released.
                auto stages = std::make_shared<int>(0);
                one_lane.after_stage_one = [release, held, stages, given](const fs::path& video) {
                    if ((*stages)++ == 0)
                        return;
                    held->store(video.filename() == "walk.webm" ? 1 : 0);
                    while (!release->load() && !given.cancel())
                        QThread::msleep(10);
                };
                return testing::provision_with_room(videos_dir, root, one_lane);
            },
            parent);
    };
    MovieLibrary library(nullptr, options);
    library.maybe_provision_frameseq();
    ASSERT_TRUE(QTest::qWaitFor([&] { return held->load() >= 0; }, 4 * WAIT_MS));
    const char* first = held->load() == 1 ? "stand" : "walk";
    const char* second = held->load() == 1 ? "walk" : "stand";
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return library.clip_kind(first).backend == ClipBackend::FrameSeq; }, WAIT_MS));
    EXPECT_TRUE(library.provisioning().running());
    EXPECT_EQ(library.clip_kind(second).backend, ClipBackend::WebM);

    release->store(true);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !library.provisioning().running() &&
                   library.clip_kind(second).backend == ClipBackend::FrameSeq;
        },
        4 * WAIT_MS));
}

// The run is taken out of the library by the shutdown: its late signal,
// even with something converted, registers nothing.
TEST(FrameseqOrchestration, ARunEndingAfterShutdownIsIgnored) {
    Scripted character;
    auto started = std::make_shared<std::atomic<bool>>(false);
    MovieLibrary library(nullptr, character.options([started](const ProvisionOptions& options) {
        started->store(true);
        while (!options.cancel())
            QThread::msleep(5);
        ProvisionReport report;
        report.converted = 1;
        return report;
    }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !library.frameseq_rescan_pending(); }, WAIT_MS));
    pet::testing::CapturedLog log;
    QSignalSpy rescans(&library, &MovieLibrary::frameseq_rescanned);
    library.maybe_provision_frameseq();
    ASSERT_TRUE(QTest::qWaitFor([&] { return started->load(); }, WAIT_MS));
    library.shutdown();
    EXPECT_TRUE(library.cancel_frameseq_provision());
    QTest::qWait(100);
    EXPECT_EQ(rescans.count(), 0);
    EXPECT_FALSE(library.frameseq_rescan_pending());
    EXPECT_EQ(log.count_containing("帧序列首跑供给收尾"), 0);
}

// Logoff: the run is cancelled first and every clip stopped; nothing is
// closed, and the library keeps serving its clips.
TEST(FrameseqOrchestration, StoppingAllClipsCancelsTheRunAndKeepsTheClips) {
    Scripted character;
    auto started = std::make_shared<std::atomic<bool>>(false);
    MovieLibrary library(nullptr, character.options([started](const ProvisionOptions& options) {
        started->store(true);
        while (!options.cancel())
            QThread::msleep(5);
        return ProvisionReport{};
    }));
    Clip* stand = library.movie("stand");
    library.maybe_provision_frameseq();
    ASSERT_TRUE(QTest::qWaitFor([&] { return started->load(); }, WAIT_MS));
    library.stop_all_clips();
    EXPECT_FALSE(library.provisioning().running());
    EXPECT_FALSE(library.warming().shut_down());
    EXPECT_EQ(library.movie("stand"), stand);
    EXPECT_TRUE(stand->start());
    stand->stop();
}

// A run that ignores its cancel: the cancel gives up after its bound, the
// run goes to the orphan set, and the library is destroyed while it runs.
TEST(FrameseqOrchestration, ARunIgnoringCancelIsOrphanedAndTheLibraryCanGo) {
    Scripted character;
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto started = std::make_shared<std::atomic<bool>>(false);
    QPointer<FrameseqProvisionWorker> run;
    MovieLibraryOptions options = character.options([release, started](const ProvisionOptions&) {
        started->store(true);
        while (!release->load())
            QThread::msleep(5);
        return ProvisionReport{};
    });
    auto inner = options.provisioning.make_worker;
    options.provisioning.make_worker = [&, inner](const fs::path& v, const fs::path& r,
                                                  QObject* parent) {
        FrameseqProvisionWorker* made = inner(v, r, parent);
        run = made;
        return made;
    };
    auto library = std::make_unique<MovieLibrary>(nullptr, options);
    library->maybe_provision_frameseq();
    ASSERT_TRUE(QTest::qWaitFor([&] { return started->load(); }, WAIT_MS));
    const std::size_t orphans_before = provision_orphan_count();

    pet::testing::CapturedLog log;
    EXPECT_FALSE(library->cancel_frameseq_provision());
    EXPECT_EQ(log.count_containing("帧序列供给线程 2000ms 内未退出"), 1);
    EXPECT_EQ(provision_orphan_count(), orphans_before + 1);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->parent(), nullptr);
    EXPECT_TRUE(library->cancel_frameseq_provision());  // nothing left to cancel
    library.reset();
    EXPECT_TRUE(run && run->isRunning());

    // The quit's wait for orphans is bounded: a run that goes on is left
    // running and referenced.
    EXPECT_EQ(join_provision_orphans(0.1), orphans_before + 1);
    EXPECT_TRUE(run && run->isRunning());
    release->store(true);
    EXPECT_EQ(join_provision_orphans(WAIT_MS / 1000.0), orphans_before);
    EXPECT_TRUE(run.isNull());
}

// A run orphaned at quit that ends a moment later still ends before the
// process does: the end of the application object waits for it.
PET_TEST_CHILD(orphan_outlives_quit) {
    pet::testing::ChildApplication<QCoreApplication> app("orphan");
    const fs::path done = args.at(0);
    auto* worker = new ScriptedWorker(
        [done](const ProvisionOptions&) {
            QThread::msleep(300);  // deaf to the cancel
            std::ofstream(done) << "ended";
            return ProvisionReport{};
        },
        nullptr);
    worker->start();
    worker->cancel();
    orphan_provision_run(worker);
    return 0;
}

TEST(FrameseqOrchestration, AnOrphanedRunEndsBeforeTheProcess) {
    QTemporaryDir tmp;
    const fs::path done = fs::path(tmp.path().toStdString()) / "ended";
    auto child = pet::testing::ChildProcess::start("orphan_outlives_quit", {done.string()});
    ASSERT_EQ(child.wait_for(60.0), 0);
    EXPECT_TRUE(fs::exists(done));
}

}  // namespace
}  // namespace pet::media
