#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

#include <chrono>
#include <cmath>
#include <map>
#include <thread>

#include <sys/stat.h>

#include "pet/base/config_write_lock.h"
#include "pet/base/json_state_files.h"
#include "pet/media/catalogue.h"
#include "pet/overlay/mounted_pet.h"
#include "pet/overlay/overlay_shell.h"
#include "pet/overlay/pet_slots.h"
#include "pet/profiles/active_pet_set.h"
#include "pet/profiles/runtime_markers.h"
#include "pet/profiles/slot_generations.h"
#include "pet/profiles/slot_profile_store.h"
#include "pet/sprite/pet_sprite.h"
#include "tests/sprite/fake_clip_library.h"
#include "tests/support/captured_log.h"
#include "tests/support/temp_data_dir.h"

namespace pet::overlay {
namespace {

namespace fs = std::filesystem;

struct SlotShell : testing::DataDirTest {
    fs::path dir() const { return data_.config_home(); }
    // Operation → library → calls.
    std::map<std::string, std::map<const media::ClipLibrary*, int>> calls;
    std::vector<std::pair<QString, int>> notices;
    double now = 100.0;

    std::function<void(media::ClipLibrary&)> count(const std::string& op) {
        return [this, op](media::ClipLibrary& library) { ++calls[op][&library]; };
    }

    OverlayShellOptions options(std::vector<int> active) {
        OverlayShellOptions out;
        out.config_dir = dir();
        out.active_slots = std::move(active);
        out.load_library = [](const std::string& id) {
            auto library = std::make_unique<testing::FakeClipLibrary>(id);
            library->add("idle", {QImage(media::CANVAS_W, media::CANVAS_H, QImage::Format_ARGB32)});
            return library;
        };
        out.library_ops = {.shutdown = count("shutdown"),
                           .stop_all_clips = count("stop_all_clips"),
                           .cancel_provision = count("cancel"),
                           .pause_warm = count("pause_warm"),
                           .resume_warm = count("resume_warm")};
        out.show_bubble = [this](const QString& text, int ms) {
            notices.emplace_back(text, ms);
            return true;
        };
        out.monotonic = [this] { return now; };
        return out;
    }

    void store(int slot, const json::Json& values) {
        ASSERT_TRUE(write_profile_settings(dir(), slot, values).ok());
    }

    static QRect screen_rect(OverlayShell& shell, sprite::PetSprite* sprite) {
        ScreenHost* host = shell.topology().host_of(sprite);
        return shell.topology().screen_of_sprite(sprite)->availableGeometry().translated(
            -host->overlay().geometry().topLeft());
    }

    static std::pair<double, double> ratios_of(OverlayShell& shell, sprite::PetSprite* sprite) {
        const auto geometry =
            geometry_in(sprite->body_rect(), sprite->scale(), "", screen_rect(shell, sprite));
        return {geometry->rx, geometry->ry};
    }
};

TEST(PetGeometry, RatiosRoundTripAndAnEmptyRectangleGivesNothing) {
    const QRect bounds(0, 0, 800, 600);
    const QPointF pos = pos_from_ratios(0.5, 0.25, QSizeF(100, 50), QPointF(10, 20), bounds);
    EXPECT_EQ(pos, QPointF(400 - 50 - 10, 150 - 25 - 20));
    const auto geometry =
        geometry_in(QRect(pos.toPoint() + QPoint(10, 20), QSize(100, 50)), 0.0, "up", bounds);
    ASSERT_TRUE(geometry);
    EXPECT_NEAR(geometry->rx, 0.5, 0.002);
    EXPECT_NEAR(geometry->ry, 0.25, 0.002);
    EXPECT_EQ(geometry->scale, 1.0);
    EXPECT_FALSE(geometry_json(*geometry).contains("facing"));
    EXPECT_FALSE(geometry_in(QRect(0, 0, 10, 10), 1.0, "left", QRect(0, 0, 0, 600)));
    // The new body beside the main body while it fits, else the default
    // corner; the body's margin inside the canvas does not push it away.
    const QRect body(30, 10, 40, 30);
    EXPECT_EQ(spawn_pos(bounds, QSize(100, 50), body, QRect(100, 200, 50, 50), 2),
              QPointF(150 + 48 - 30, 200 - 10));
    EXPECT_EQ(spawn_pos(bounds, QSize(100, 50), body, QRect(700, 200, 50, 50), 1),
              QPointF(default_corner_pos(bounds, QSize(100, 50))));
}

TEST_F(SlotShell, SpawnRestoresAStoredProfileAtItsRatiosAndAdvancesItsGeneration) {
    store(0, {{"scale", 0.2}});
    store(1, {{"scale", 0.2}});
    store(2, {{"scale", 0.25}, {"rx", 0.3}, {"ry", 0.6}, {"character", "other"}});
    ASSERT_TRUE(save_active_set(dir(), json::Json::array({0, 1})).ok());
    OverlayShell shell(options({0, 1}));
    const std::int64_t before = read_generations_strict(dir()).generation_of(2);

    ASSERT_EQ(shell.roster().spawn_pet(), 2);
    sprite::PetSprite* pet = shell.roster().sprite_for_slot(2);
    ASSERT_TRUE(pet);
    EXPECT_EQ(read_generations_strict(dir()).generation_of(2), before + 1);
    EXPECT_EQ(shell.roster().generation_token(pet), before + 1);
    EXPECT_DOUBLE_EQ(pet->scale(), 0.25);
    EXPECT_EQ(shell.roster().library_of(pet)->character_id(), "other");
    const auto [rx, ry] = ratios_of(shell, pet);
    EXPECT_NEAR(rx, 0.3, 0.01);
    EXPECT_NEAR(ry, 0.6, 0.01);
    EXPECT_EQ(load_active_set(dir()).slot_list, (std::vector<int>{0, 1, 2}));
    // A restored profile is not rewritten by the build.
    EXPECT_EQ(read_slot_profile(dir(), 2).data["rx"], 0.3);

    // The next spawn has no profile: it is seeded from slot 0 and saves
    // where it appeared.
    ASSERT_EQ(shell.roster().spawn_pet(), 3);
    const SlotProfile seeded = read_slot_profile(dir(), 3);
    EXPECT_EQ(seeded.data["scale"], 0.2);
    EXPECT_TRUE(seeded.data.contains("rx"));
}

TEST_F(SlotShell, SpawnedPetsWithoutAPlaceStartBesideTheMainPetsBody) {
    // The built-in character's body box: a wide transparent margin around
    // the body inside the canvas. The main pet has no stored place, so it
    // stands in the default corner.
    const fs::path box = testing::write_body_box_root(data_.root() / "box", 223, 103, 387, 330);
    OverlayShellOptions opts = options({0});
    opts.load_library = [box](const std::string& id) {
        auto library = std::make_unique<testing::FakeClipLibrary>(id, box);
        library->add("idle", {QImage(media::CANVAS_W, media::CANVAS_H, QImage::Format_ARGB32)});
        return library;
    };
    OverlayShell shell(std::move(opts));
    sprite::PetSprite* main = shell.roster().main_sprite();
    ASSERT_TRUE(main);
    const QRect main_body = main->body_rect();
    ASSERT_EQ(main->pos(),
              QPointF(default_corner_pos(screen_rect(shell, main), main->rect().size())));
    std::vector<QRect> bodies{main_body};
    for (int n = 1; n <= 2; ++n) {
        SCOPED_TRACE(n);
        ASSERT_EQ(shell.roster().spawn_pet(), n);
        const QRect body = shell.roster().sprite_for_slot(n)->body_rect();
        EXPECT_EQ(body.topLeft(),
                  QPoint(main_body.x() + main_body.width() + 24 * n, main_body.top()));
        EXPECT_TRUE(screen_rect(shell, main).contains(body));
        // Where it appeared is its stored place from now on.
        const SlotProfile stored = read_slot_profile(dir(), n);
        EXPECT_TRUE(stored.data.contains("rx") && stored.data.contains("ry"));
        bodies.push_back(body);
    }
    EXPECT_FALSE(bodies[0].intersects(bodies[1]) || bodies[0].intersects(bodies[2]));
}

TEST_F(SlotShell, QuitSavesEveryPositionStopsEveryClipOnceAndARestartRestoresThem) {
    for (int slot : {0, 1, 2}) {
        store(slot, {{"scale", 0.2}});
    }
    std::map<int, QPointF> moved;
    {
        OverlayShell shell(options({0}));
        ASSERT_EQ(shell.roster().spawn_pet(), 1);
        ASSERT_EQ(shell.roster().spawn_pet(), 2);
        const std::map<int, QPointF> targets = {{0, {50, 60}}, {1, {200, 120}}, {2, {330, 240}}};
        for (const auto& [slot, pos] : targets) {
            shell.roster().sprite_for_slot(slot)->set_pos(pos);
            moved[slot] = shell.roster().sprite_for_slot(slot)->pos();
        }
        // The order of the application's aboutToQuit handlers.
        shell.on_session_end();
        shell.on_about_to_quit();
        shell.on_session_end();

        ASSERT_EQ(calls["stop_all_clips"].size(), 3u);
        for (const auto& [library, n] : calls["stop_all_clips"]) {
            EXPECT_EQ(n, 1);
        }
        // Every library is shut down at quit, the spawned pets' included.
        EXPECT_EQ(calls["shutdown"].size(), 3u);
        EXPECT_EQ(calls["cancel"].size(), 3u);
        EXPECT_FALSE(shell.driver()->timer_active());
    }
    // Restart: the active set of the last user action brings all three back.
    OverlayShell again(options(load_active_set(dir()).slot_list));
    for (const auto& [slot, pos] : moved) {
        ASSERT_TRUE(again.roster().sprite_for_slot(slot)) << slot;
        EXPECT_NEAR(again.roster().sprite_for_slot(slot)->pos().x(), pos.x(), 1.0) << slot;
        EXPECT_NEAR(again.roster().sprite_for_slot(slot)->pos().y(), pos.y(), 1.0) << slot;
    }
}

TEST_F(SlotShell, RefusedGeometrySavesLeaveTheProfileUntouched) {
    store(0, {{"scale", 0.2}});
    store(1, {{"scale", 0.2}, {"rx", 0.5}, {"ry", 0.5}});
    OverlayShell shell(options({0, 1}));
    sprite::PetSprite* pet = shell.roster().sprite_for_slot(1);
    ASSERT_TRUE(pet);
    const QString here = shell.topology().screen_of_sprite(pet)->name();
    pet->set_pos(QPointF(10, 10));

    struct Case {
        const char* name;
        std::function<void()> arrange;
        GeometrySave expected;
    };
    const std::vector<Case> cases = {
        {"stale generation after a reset or a later occupant",
         [&] { ASSERT_TRUE(begin_slot_generation(dir(), 1).ok()); }, GeometrySave::Refused},
        {"guest on a screen that is not its own",
         [&] {
             ASSERT_TRUE(write_profile_settings(dir(), 1, {{"screen_name", "elsewhere"}}).ok());
         },
         GeometrySave::TemporaryGuest},
        {"damaged profile", [&] { data_.write_file("config/config-slot-1.json", "{broken"); },
         GeometrySave::Refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // Each case starts from the stored profile and the pet's own
            // generation.
            config_write_lock lock(dir());
            write_generations(dir(), {{1, *shell.roster().generation_token(pet)}}, std::nullopt);
        }
        data_.write_file(
            "config/config-slot-1.json",
            json::Json(
                {{"scale", 0.2}, {"rx", 0.5}, {"ry", 0.5}, {"screen_name", here.toStdString()}})
                .dump());
        ASSERT_EQ(shell.persistence().save_child_geometry(pet), GeometrySave::Saved);
        c.arrange();
        const std::string before = testing::read_file(slot_profile_path(dir(), 1));
        EXPECT_EQ(shell.persistence().save_child_geometry(pet), c.expected);
        EXPECT_EQ(testing::read_file(slot_profile_path(dir(), 1)), before);
    }
    // A sprite the shell does not know.
    testing::FakeClipLibrary stray;
    sprite::PetSprite outsider(&stray, QPointF());
    EXPECT_EQ(shell.persistence().save_child_geometry(&outsider), GeometrySave::NoSlot);
}

TEST_F(SlotShell, TheMainPetsSettingsGoToItsOwnProfileNeverTheMainConfiguration) {
    data_.write_file("config/config.json",
                     "{\n  \"scale\": 0.72,\n  \"character\": \"vurodadu\"\n}");
    const std::string main_before = testing::read_file(dir() / "config.json");
    OverlayShell shell(options({0}));
    MountedPet& main = *shell.roster().pet_for_slot(0);
    EXPECT_TRUE(main.persist_setting("scale", 0.85));
    EXPECT_EQ(read_slot_profile(dir(), 0).data["scale"], 0.85);
    EXPECT_EQ(read_slot_profile(dir(), 0).data["user_customized"], true);
    EXPECT_EQ(testing::read_file(dir() / "config.json"), main_before);
    EXPECT_FALSE(main.persist_setting("api_key", "x"));
    EXPECT_FALSE(main.persist_setting("", 1));
}

TEST_F(SlotShell, APetSentToItsCornerGoesAloneAndItsProfileKeepsThePlace) {
    store(0, {{"scale", 0.2}, {"rx", 0.5}, {"ry", 0.5}});
    store(1, {{"scale", 0.2}, {"rx", 0.3}, {"ry", 0.3}});
    OverlayShell shell(options({0, 1}));
    sprite::PetSprite* main = shell.roster().sprite_for_slot(0);
    MountedPet* spawned = shell.roster().pet_for_slot(1);
    ASSERT_TRUE(main && spawned);
    const QPointF main_before = main->pos();

    spawned->go_default_corner();
    sprite::PetSprite& sprite = spawned->sprite();
    EXPECT_EQ(sprite.pos(),
              QPointF(default_corner_pos(screen_rect(shell, &sprite), sprite.rect().size())));
    EXPECT_EQ(main->pos(), main_before) << "only the pet that was asked moved";
    const auto [rx, ry] = ratios_of(shell, &sprite);
    const json::Json stored = read_slot_profile(dir(), 1).data;
    EXPECT_NEAR(stored.value("rx", 0.0), rx, 0.002);
    EXPECT_NEAR(stored.value("ry", 0.0), ry, 0.002);
    EXPECT_NEAR(read_slot_profile(dir(), 0).data.value("rx", 0.0), 0.5, 0.002);
}

TEST_F(SlotShell, ALockHeldElsewhereEndsTheSpawnWithinTheTimeoutAndSaysSo) {
    store(0, {{"scale", 0.2}});
    OverlayShell shell(options({0}));
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    // Another thread waits on the lock exactly like another process.
    std::thread holder([&] {
        config_write_lock lock(dir());
        held = true;
        while (!release) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    while (!held) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(shell.roster().spawn_pet());
    const double waited =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    release = true;
    holder.join();
    EXPECT_LT(waited, DEFAULT_TIMEOUT_S * 3);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_TRUE(notices[0].first.startsWith(QStringLiteral("生成桌宠失败（slot-1）：slot-1: ")));
    EXPECT_TRUE(notices[0].first.contains(QStringLiteral("lock-timeout")));
    EXPECT_EQ(notices[0].second, 12000);
    EXPECT_EQ(shell.roster().all_sprites().size(), 1u);
    EXPECT_EQ(shell.roster().active_slots(), (std::vector<int>{0}));
}

TEST_F(SlotShell, ExitKeepsTheProfileAndTheMarkerFollowsTheMainPetAtMostOnceASecond) {
    store(0, {{"scale", 0.2}});
    OverlayShell shell(options({0}));
    shell.persistence().sync_runtime_marker();
    const fs::path marker = runtime_marker_path(dir(), "");
    ASSERT_TRUE(fs::exists(marker));
    const std::string first = testing::read_file(marker);
    shell.roster().main_sprite()->set_pos(QPointF(30, 40));
    now += 0.5;
    shell.persistence().on_main_sprite_moved();
    EXPECT_EQ(testing::read_file(marker), first);
    now += 0.6;
    shell.persistence().on_main_sprite_moved();
    EXPECT_NE(testing::read_file(marker), first);

    ASSERT_EQ(shell.roster().spawn_pet(), 1);
    EXPECT_TRUE(shell.roster().exit_pet(shell.roster().sprite_for_slot(1)));
    EXPECT_TRUE(fs::exists(slot_profile_path(dir(), 1)));
    EXPECT_EQ(load_active_set(dir()).slot_list, (std::vector<int>{0}));
    EXPECT_TRUE(shell.roster().exit_pet());
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_TRUE(load_active_set(dir()).slot_list.empty());
    // The main pet closed: the next spawn fills slot 0 again.
    EXPECT_EQ(shell.roster().spawn_pet(), 0);
    EXPECT_EQ(shell.roster().main_sprite(), shell.roster().sprite_for_slot(0));
}

// The session end has just written every pet's place: the quit's second
// save rewrites only a profile whose place changed since, instead of
// waiting on every pet's file again.
TEST_F(SlotShell, TheQuitRewritesOnlyThePlacesThatChangedSinceTheSessionEnd) {
    for (int slot : {0, 1, 2}) {
        store(slot, {{"scale", 0.2}});
    }
    const auto file_id = [&](int slot) {
        struct stat info {};
        EXPECT_EQ(::stat(slot_profile_path(dir(), slot).c_str(), &info), 0);
        return info.st_ino;
    };
    {
        OverlayShell shell(options({0}));
        ASSERT_EQ(shell.roster().spawn_pet(), 1);
        ASSERT_EQ(shell.roster().spawn_pet(), 2);
        shell.roster().sprite_for_slot(1)->set_pos(QPointF(200, 120));
        shell.on_session_end();
        const auto kept = file_id(1);
        const auto moved = file_id(2);
        shell.roster().sprite_for_slot(2)->set_pos(QPointF(330, 240));
        shell.on_about_to_quit();
        EXPECT_EQ(file_id(1), kept);
        EXPECT_NE(file_id(2), moved);
    }
    OverlayShell again(options({0, 1, 2}));
    EXPECT_NEAR(again.roster().sprite_for_slot(2)->pos().x(), 330, 1.0);
}

// A library that throws something that is no std::exception while its
// clips stop or it shuts down costs only that call: the places are still
// saved and the other libraries still shut down.
TEST_F(SlotShell, AnUnusualThrowInAQuitStepSkipsNoLaterStep) {
    for (int slot : {0, 1}) {
        store(slot, {{"scale", 0.2}});
    }
    testing::CapturedLog log;
    {
        OverlayShellOptions throwing = options({0});
        throwing.library_ops.stop_all_clips = [](media::ClipLibrary&) { throw 42; };
        throwing.library_ops.shutdown = [this](media::ClipLibrary& library) {
            ++calls["shutdown"][&library];
            throw 7;
        };
        OverlayShell shell(std::move(throwing));
        ASSERT_EQ(shell.roster().spawn_pet(), 1);
        shell.roster().sprite_for_slot(1)->set_pos(QPointF(210, 130));
        shell.on_session_end();
        shell.on_about_to_quit();
        EXPECT_EQ(calls["shutdown"].size(), 2u);
        EXPECT_EQ(calls["pause_warm"].size(), 2u);
    }
    EXPECT_GE(log.count_containing("overlay: 会话结束停止素材库 clip 失败"), 1);
    OverlayShell again(options({0, 1}));
    ASSERT_TRUE(again.roster().sprite_for_slot(1));
    EXPECT_NEAR(again.roster().sprite_for_slot(1)->pos().x(), 210, 1.0);
}

TEST_F(SlotShell, APetWaitingForItsScreenKeepsItsStoredRatiosAndScreen) {
    store(0, {{"scale", 0.2}});
    store(1, {{"scale", 0.2}, {"rx", 0.1}, {"ry", 0.2}, {"screen_name", "HDMI-9"}});
    OverlayShellOptions opts = options({0, 1});
    opts.config = [](std::string_view key, const json::Json& fallback) {
        return key == "allow_cross_screen" ? json::Json(true) : fallback;
    };
    OverlayShell shell(std::move(opts));
    sprite::PetSprite* pet = shell.roster().sprite_for_slot(1);
    ASSERT_TRUE(pet);
    EXPECT_EQ(shell.roster().awaiting_screen(pet), QStringLiteral("HDMI-9"));
    const std::string before = testing::read_file(slot_profile_path(dir(), 1));
    pet->set_pos(QPointF(40, 40));
    shell.persistence().settle_awaiting_screens();
    EXPECT_EQ(shell.roster().awaiting_screen(pet), QStringLiteral("HDMI-9"));
    shell.on_session_end();
    shell.on_about_to_quit();
    EXPECT_EQ(testing::read_file(slot_profile_path(dir(), 1)), before);
}

TEST_F(SlotShell, ThePendingScreenOfAPetThatExitsGoesWithIt) {
    store(0, {{"scale", 0.2}});
    OverlayShellOptions opts = options({0});
    opts.config = [](std::string_view key, const json::Json& fallback) {
        return key == "allow_cross_screen" ? json::Json(true) : fallback;
    };
    OverlayShell shell(std::move(opts));
    ASSERT_EQ(shell.roster().spawn_pet(), 1);
    sprite::PetSprite* pet = shell.roster().sprite_for_slot(1);
    QScreen* screen = shell.topology().screen_of_sprite(pet);
    shell.topology().move_sprite_to_screen(pet, screen);
    ASSERT_EQ(shell.persistence().pending_screen_assignment(pet), screen->name());
    const std::uintptr_t gone = reinterpret_cast<std::uintptr_t>(pet);
    ASSERT_TRUE(shell.roster().exit_pet(pet));
    // A later pet built at the same address inherits nothing.
    EXPECT_TRUE(shell.persistence()
                    .pending_screen_assignment(reinterpret_cast<sprite::PetSprite*>(gone))
                    .isEmpty());
}

TEST_F(SlotShell, LockSuspendsTheDriverAndWarmingWithoutHidingAndStopRunsOnce) {
    store(0, {{"scale", 0.2}});
    OverlayShell shell(options({0, 1}));
    shell.start();
    shell.on_suspend_changed(true, QStringLiteral("session_lock"));
    EXPECT_TRUE(shell.driver()->suspended());
    EXPECT_EQ(calls["pause_warm"].size(), 2u);
    EXPECT_TRUE(shell.topology().main_host()->overlay().isVisible());
    shell.on_suspend_changed(false, QStringLiteral("session_unlock"));
    EXPECT_FALSE(shell.driver()->suspended());
    EXPECT_EQ(calls["resume_warm"].size(), 2u);

    shell.stop();
    shell.stop();
    EXPECT_TRUE(shell.stopped());
    EXPECT_FALSE(shell.topology().main_host()->overlay().isVisible());
    for (const auto& [library, n] : calls["shutdown"]) {
        EXPECT_EQ(n, 1);
    }
    EXPECT_EQ(calls["shutdown"].size(), 2u);
}

TEST_F(SlotShell, EscapeCancelsARunningAimAndPassesEverythingElse) {
    store(0, {{"scale", 0.2}});
    OverlayShell shell(options({0}));
    sprite::PetSprite* main = shell.roster().main_sprite();
    QObject target;
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_FALSE(shell.eventFilter(&target, &escape));  // no aim

    main->begin_drag();
    ASSERT_TRUE(shell.slingshot().maybe_enter_on_right_press(
        main, QPointF(main->body_rect().center()), &shell.topology().main_host()->overlay()));
    ASSERT_TRUE(shell.slingshot().aiming());
    EXPECT_FALSE(shell.eventFilter(&target, &other));
    EXPECT_FALSE(shell.eventFilter(&target, &release));
    EXPECT_TRUE(shell.slingshot().aiming());
    EXPECT_TRUE(shell.eventFilter(&target, &escape));
    EXPECT_FALSE(shell.slingshot().aiming());
}

}  // namespace
}  // namespace pet::overlay
