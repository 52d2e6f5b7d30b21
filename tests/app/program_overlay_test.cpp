// The overlay as the program assembles it, in this process: the real
// application shell builds the real overlay shell through the program's
// own factory, whose pets get real media libraries of the built-in
// character (offscreen, private data folder).
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QApplication>
#include <QCoreApplication>
#include <QThread>

#include "pet/app/app_shell.h"
#include "pet/app/instance_gate.h"
#include "pet/app/overlay_shell_adapter.h"
#include "pet/base/data_dir.h"
#include "pet/base/named_thread.h"
#include "pet/config/config.h"
#include "pet/coordination/feature_activation.h"
#include "pet/coordination/render_topology.h"
#include "pet/media/catalogue.h"
#include "pet/media/clip.h"
#include "pet/media/ffmpeg_locator.h"
#include "pet/media/first_frame_registry.h"
#include "pet/media/frameseq_store.h"
#include "pet/media/media_workers.h"
#include "pet/media/movie_library.h"
#include "pet/media/session_gate.h"
#include "pet/overlay/overlay_shell.h"
#include "pet/platform/thread_event.h"
#include "pet/profiles/active_pet_set.h"
#include "pet/sprite/pet_sprite.h"
#include "tests/support/captured_log.h"
#include "tests/support/own_character.h"
#include "tests/support/scoped_env.h"
#include "tests/support/slot_test_files.h"

namespace pet::app {
namespace {
namespace fs = std::filesystem;
using pet::testing::CapturedLog;
using pet::testing::ScopedEnv;

// Decoders start on a busy two-core machine, also under a sanitizer.
constexpr double CLIP_START_BOUND_S = 60.0;

bool process_events_until(const std::function<bool()>& done, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

void emit_about_to_quit() {
    QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection);
}

class ProgramOverlay : public pet::testing::DataDirTest {
  protected:
    void SetUp() override {
        if (!media::FfmpegLocator::instance().available()) {
            GTEST_SKIP() << media::FfmpegLocator::instance().unavailable_reason();
        }
        features::reset_snapshot_for_tests();
        topology::reset_capture_snapshot_for_tests();
        fs::create_directories(dir());
        // Clips play from the test's own copy of the character.
        pet::testing::own_builtin_character(data_);
        gate_ = acquire_overlay_instance_gate(dir());
        deps_.make_overlay_shell = make_overlay_shell;
        // The delayed start steps have nothing to reach here.
        deps_.schedule = [](int, std::function<void()>) {};
    }
    void TearDown() override {
        shell_.reset();
        topology::reset_capture_snapshot_for_tests();
        media::set_session_ending(false);
    }

    fs::path dir() const { return data_dir(); }

    void start_shell(const std::vector<int>& active, int slot = 0) {
        ASSERT_TRUE(save_active_set(dir(), json::Json(active), OnBroken::BackupOverwrite).ok());
        config_ = std::make_shared<Config>(std::nullopt, std::string());
        auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
        shell_ = std::make_unique<AppShell>(*app, config_, true, slot, *gate_, deps_);
        shell_->start();
        adapter_ = dynamic_cast<OverlayShellAdapter*>(shell_->overlay_shell());
        ASSERT_NE(adapter_, nullptr);
    }

    overlay::OverlayShell& overlay() { return adapter_->shell(); }

    std::vector<media::MovieLibrary*> libraries() {
        std::vector<media::MovieLibrary*> out;
        for (sprite::PetSprite* sprite : overlay().roster().all_sprites()) {
            out.push_back(
                dynamic_cast<media::MovieLibrary*>(overlay().roster().library_of(sprite)));
        }
        return out;
    }

    bool any_clip_running() {
        for (media::MovieLibrary* library : libraries()) {
            for (const auto& [name, clip] : library->movies()) {
                if (clip->is_running()) {
                    return true;
                }
            }
        }
        return false;
    }

    // Nothing of the run goes into the source tree's character folder.
    ScopedEnv no_conversion_{std::string(media::ENV_DISABLE), "0"};
    ScopedEnv overlay_topology_{topology::ENV_TOPOLOGY, "overlay"};
    ScopedEnv parent_topology_{topology::ENV_PARENT_TOPOLOGY, std::nullopt};
    std::unique_ptr<OverlayInstanceGate> gate_;
    std::shared_ptr<Config> config_;
    AppShellDeps deps_;
    std::unique_ptr<AppShell> shell_;
    OverlayShellAdapter* adapter_ = nullptr;
};

TEST_F(ProgramOverlay, EveryPetsLibraryIsMadeByThePetInstanceWithItsSettings) {
    pet::testing::put_json(dir() / "config.json", {{"media_prewarm", "minimal"},
                                                   {"first_frame_cache_max_mb", 16},
                                                   {"idle_low_fps_enabled", true}});
    CapturedLog log;
    start_shell({0, 2});

    ASSERT_EQ(overlay().roster().active_slots(), (std::vector<int>{0, 2}));
    for (media::MovieLibrary* library : libraries()) {
        ASSERT_NE(library, nullptr);
        EXPECT_EQ(library->prewarm_policy(), "minimal");
        // The power-saving switch keeps background decoding off.
        EXPECT_FALSE(library->prewarm_enabled());
    }
    EXPECT_EQ(media::FirstFrameRegistry::instance().budget(), 16LL * 1024 * 1024);
    const auto loaded =
        log.matching(std::string("素材加载完成：") + std::string(media::DEFAULT_CHARACTER) + " ");
    EXPECT_EQ(loaded.size(), 2u);
}

TEST_F(ProgramOverlay, SelectingASlotShowsThatPetAndAnUnknownSlotChangesNothing) {
    start_shell({0, 2}, /*slot=*/2);
    OverlayShellPort& port = *adapter_;
    sprite::PetSprite* second = overlay().roster().sprite_for_slot(2);
    ASSERT_NE(second, nullptr);
    const auto hide_all = [&] {
        second->set_visible(false);
        for (overlay::ScreenHost* host : overlay().topology().hosts()) {
            host->overlay().hide();
        }
    };

    hide_all();
    EXPECT_FALSE(port.select_slot(5));
    EXPECT_FALSE(second->visible());
    EXPECT_FALSE(port.is_visible());

    EXPECT_TRUE(port.select_slot(2));
    EXPECT_TRUE(second->visible());
    EXPECT_TRUE(port.is_visible());
    EXPECT_TRUE(overlay().roster().main_sprite()->visible());
}

TEST_F(ProgramOverlay, MediaWorkersAreJoinedOnlyOnceTheOverlayHasStoppedItsClips) {
    start_shell({0, 2});
    ASSERT_TRUE(process_events_until([this] { return any_clip_running(); }, CLIP_START_BOUND_S));

    // A worker of our own, enlisted like every media worker: its stop is
    // called by the join, and looks at the pets' libraries at that moment.
    struct AtJoin {
        bool seen = false;
        bool clip_running = false;
        bool main_library_shut_down = false;
    };
    auto at_join = std::make_shared<AtJoin>();
    auto released = std::make_shared<platform::ThreadEvent>();
    auto probe = std::make_shared<NamedThread>("join-probe");
    probe->start([released] { released->wait_for(120.0); });
    auto* main_library = dynamic_cast<media::MovieLibrary*>(
        overlay().roster().library_of(overlay().roster().main_sprite()));
    ASSERT_NE(main_library, nullptr);
    media::MediaWorkers::instance().enlist(probe, [this, at_join, released, main_library] {
        at_join->seen = true;
        at_join->clip_running = any_clip_running();
        at_join->main_library_shut_down = main_library->warming().shut_down();
        released->set();
    });

    emit_about_to_quit();

    ASSERT_TRUE(at_join->seen);
    EXPECT_FALSE(at_join->clip_running);
    EXPECT_TRUE(at_join->main_library_shut_down);
    EXPECT_FALSE(probe->alive());
}

}  // namespace
}  // namespace pet::app
