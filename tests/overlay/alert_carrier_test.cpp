// The overlay's pets as speakers: a bubble that keeps up with its pet at a
// bounded rate, and the current alert that stays on one pet and moves, with
// its remaining time, when that pet goes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <functional>
#include <map>

#include "pet/bubble/alert_queue.h"
#include "pet/media/catalogue.h"
#include "pet/overlay/mounted_pet.h"
#include "pet/overlay/overlay_shell.h"
#include "pet/overlay/pet_self_talk.h"
#include "pet/overlay/shell_overlay_window.h"
#include "pet/overlay/sprite_pet_host.h"
#include "pet/profiles/slot_profile_store.h"
#include "pet/sprite/pet_sprite.h"
#include "tests/overlay/overlay_fixture.h"
#include "tests/sprite/fake_clip_library.h"
#include "tests/support/temp_data_dir.h"

namespace pet::overlay {
namespace {

// Timers on a loaded machine, under a sanitizer too.
constexpr int BOUND_MS = 60000;

// A coarse timer may be set up to 5 % past its interval, and reports so.
constexpr int coarse(int ms) {
    return ms + ms / 20 + 1;
}

bool spin_until(const std::function<bool()>& done) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < BOUND_MS) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

// --- the follower --------------------------------------------------------------------

struct FollowerTest : ::testing::Test {
    testing::FakeClock clock;
    TickDriver driver{nullptr, testing::quiet_driver_options(clock)};
    testing::SpriteSet sprites;
    OverlayWindow window{&driver};
    sprite::PetSprite* sprite = nullptr;

    void SetUp() override {
        sprite =
            &sprites.add({300, 400}, testing::canvas_with({{QRect(60, 60, 120, 120), Qt::red}}));
        window.add_sprite(sprite);
    }
};

TEST_F(FollowerTest, MovesAtMostThirtyTimesASecondAndEndsOnTheFinalAnchor) {
    SpriteBubbleFollower follower(&window, sprite, "classic_top", {}, clock.fn());
    ASSERT_NE(follower.bubble(), nullptr);
    ASSERT_TRUE(follower.show("看这里", 60000));
    ASSERT_TRUE(follower.bubble_visible());

    // A pet walking one step every 16 ms tick.
    std::vector<double> placed_at;
    QRect last = follower.bubble()->last_anchor();
    for (int step = 1; step <= 30; ++step) {
        clock.advance(0.016);
        sprite->set_pos(sprite->pos() + QPointF(3, 0));
        follower.sprite_moved(*sprite);
        if (follower.bubble()->last_anchor() != last) {
            last = follower.bubble()->last_anchor();
            placed_at.push_back(clock.now());
        }
    }
    ASSERT_GE(placed_at.size(), 2U);
    for (std::size_t i = 1; i < placed_at.size(); ++i) {
        EXPECT_GE(placed_at[i] - placed_at[i - 1], FOLLOW_INTERVAL_MS / 1000.0 - 1e-9);
    }
    EXPECT_NE(follower.bubble()->last_anchor(), follower.anchor()) << "the last move is pending";
    // The trailing placement lands on the final anchor.
    ASSERT_TRUE(spin_until([&] { return follower.bubble()->last_anchor() == follower.anchor(); }));

    // A keyframe right after a throttled placement places at once, and the
    // next real move is not held back by it.
    clock.advance(0.040);
    sprite->set_pos(sprite->pos() + QPointF(5, 0));
    follower.sprite_moved(*sprite);
    sprite->set_pos(sprite->pos() + QPointF(5, 0));
    follower.follow_now(*sprite);
    EXPECT_EQ(follower.bubble()->last_anchor(), follower.anchor());
    clock.advance(0.034);
    sprite->set_pos(sprite->pos() + QPointF(5, 0));
    follower.sprite_moved(*sprite);
    EXPECT_EQ(follower.bubble()->last_anchor(), follower.anchor());
}

TEST_F(FollowerTest, BlankTextsCloseAndRebindingBehaveAsTold) {
    SpriteBubbleFollower follower(&window, sprite, "", {}, clock.fn());
    EXPECT_FALSE(follower.show("   \n "));
    EXPECT_FALSE(follower.bubble_visible());

    // A window that moved without resizing takes its visible bubble along.
    ASSERT_TRUE(follower.show("hi", 60000));
    const QRect before = follower.anchor();
    follower.set_origin(QPoint(100, 50));
    EXPECT_EQ(follower.anchor(), before.translated(100, 50));
    EXPECT_EQ(follower.bubble()->last_anchor(), follower.anchor());

    // Handed to another window: it listens there.
    OverlayWindow other{&driver};
    window.remove_sprite(sprite, false);
    other.add_sprite(sprite);
    follower.rebind(&other, QPoint(1200, 0));
    clock.advance(1.0);
    sprite->set_pos(sprite->pos() + QPointF(10, 0));
    other.sync_follow_now(sprite);
    EXPECT_EQ(follower.bubble()->last_anchor(), follower.anchor());
    EXPECT_EQ(follower.anchor().left(), sprite->body_rect().left() + 1200);

    follower.close();
    follower.close();
    EXPECT_EQ(follower.bubble(), nullptr);
    EXPECT_FALSE(follower.show("after close"));
    follower.sprite_moved(*sprite);
}

// --- the shell -------------------------------------------------------------------------

// Vision is on; the pets that asked for their balance or a look are noted.
class RecordingServices final : public NoPetServices {
  public:
    bool vision_active() const override { return true; }
    VisionPort::Request vision_request(MountedPet& asking) override {
        vision_asked.push_back(asking.slot());
        return {};
    }
    void show_balance(MountedPet& asking) override { balance_asked.push_back(asking.slot()); }

    std::vector<int> vision_asked;
    std::vector<int> balance_asked;
};

struct BubbleShell : testing::DataDirTest {
    double now = 100.0;

    OverlayShellOptions options(std::vector<int> active) {
        OverlayShellOptions out;
        out.config_dir = data_.config_home();
        out.active_slots = std::move(active);
        out.load_library = [](const std::string& id) {
            auto library = std::make_unique<testing::FakeClipLibrary>(id);
            library->add("idle", {QImage(media::CANVAS_W, media::CANVAS_H, QImage::Format_ARGB32)});
            return library;
        };
        out.monotonic = [this] { return now; };
        return out;
    }

    // Every pet has drawn its first frame. The behaviour binds a pet's
    // first clip on a tick of the running windows, not at the mount.
    static void draw_all(OverlayShell& shell) {
        const std::vector<sprite::PetSprite*> sprites = shell.roster().all_sprites();
        ASSERT_TRUE(spin_until([&] {
            return std::all_of(sprites.begin(), sprites.end(), [](sprite::PetSprite* sprite) {
                return dynamic_cast<testing::FakeClip*>(sprite->clip()) != nullptr;
            });
        })) << "a pet never got its first clip";
        for (sprite::PetSprite* sprite : sprites) {
            dynamic_cast<testing::FakeClip*>(sprite->clip())->show_frame(0);
            ASSERT_TRUE(sprite_current_pixmap(*sprite));
        }
    }

    static SpriteBubbleFollower* follower_of(OverlayShell& shell, const sprite::PetSprite* sprite) {
        MountedPet* pet = shell.roster().pet_of(sprite);
        return pet ? pet->follower() : nullptr;
    }

    static QString shown(OverlayShell& shell, sprite::PetSprite* sprite) {
        SpriteBubbleFollower* follower = follower_of(shell, sprite);
        if (follower == nullptr || !follower->bubble_visible()) {
            return {};
        }
        return follower->bubble()->raw_text();
    }

    static bubble::AlertRequest timed(const QString& id, const QString& text, int ms = 6000) {
        bubble::AlertRequest request;
        request.id = id;
        request.text = text;
        request.duration_ms = ms;
        request.sticky = false;
        request.alert_type = QStringLiteral("approval");
        return request;
    }
};

TEST_F(BubbleShell, AHandedOverAlertKeepsItsRemainingTimeAndTheQueueAdvancesOnce) {
    struct Case {
        double closed_after_s;
        bool still_current;
    };
    for (const Case& c : {Case{4.0, true}, Case{7.0, false}}) {
        SCOPED_TRACE(c.closed_after_s);
        OverlayShell shell(options({0, 2}));
        shell.start();
        draw_all(shell);
        sprite::PetSprite* main = shell.roster().sprite_for_slot(0);
        sprite::PetSprite* pet2 = shell.roster().sprite_for_slot(2);
        ASSERT_NE(pet2, nullptr);
        AlertCarrier& bubbles = shell.alerts();

        // Slot 0 is hidden when the alert comes: pet 2 speaks for the shell.
        main->set_visible(false);
        EXPECT_EQ(bubbles.target_sprite(), pet2);
        bubbles.show_alert(timed("a", "first"));
        bubbles.show_alert(timed("b", "second"));
        bubbles.show_alert(timed("c", "third"));
        EXPECT_EQ(shown(shell, pet2), "first");
        EXPECT_EQ(bubbles.alert_presenter(), pet2);

        // Slot 0 comes back: the alert stays where it is.
        main->set_visible(true);
        bubbles.sync_alert_copy();
        EXPECT_EQ(bubbles.alert_presenter(), pet2);
        EXPECT_EQ(shown(shell, main), "");

        now += c.closed_after_s;
        ASSERT_TRUE(shell.roster().exit_pet(pet2));
        ASSERT_TRUE(bubbles.alert_state().current);
        if (!c.still_current) {
            // Its time ran out during the hand-over: the next one shows.
            EXPECT_EQ(bubbles.alert_state().current->id, "b");
            EXPECT_EQ(shown(shell, main), "second");
            EXPECT_EQ(bubbles.alert_state().queue.size(), 1U);
            continue;
        }
        EXPECT_EQ(bubbles.alert_state().current->id, "a");
        EXPECT_EQ(bubbles.alert_presenter(), main);
        EXPECT_EQ(shown(shell, main), "first");
        const int left = follower_of(shell, main)->bubble()->hide_remaining_ms();
        EXPECT_GT(left, 1500);
        EXPECT_LE(left, coarse(2000));
        EXPECT_EQ(bubbles.alert_state().queue.size(), 2U) << "nothing was re-queued";

        // Its bubble's time-out ends it, and exactly one next alert shows.
        follower_of(shell, main)->bubble()->hide();
        ASSERT_TRUE(bubbles.alert_state().current);
        EXPECT_EQ(bubbles.alert_state().current->id, "b");
        EXPECT_EQ(shown(shell, main), "second");
        EXPECT_EQ(bubbles.alert_state().queue.size(), 1U);
    }
}

TEST_F(BubbleShell, OtherPetsBubblesFlightAndSuppressionLeaveTheAlertInPlace) {
    OverlayShell shell(options({0, 1}));
    shell.start();
    draw_all(shell);
    sprite::PetSprite* main = shell.roster().sprite_for_slot(0);
    sprite::PetSprite* pet1 = shell.roster().sprite_for_slot(1);
    AlertCarrier& bubbles = shell.alerts();
    bubbles.show_alert(timed("a", "approve?", 60000));
    bubbles.show_alert(timed("b", "later"));
    ASSERT_EQ(shown(shell, main), "approve?");

    // Another pet's own bubble shows while the alert is up, and its hide
    // means nothing to the queue; the shell's ordinary bubble yields.
    SpritePetHost& host1 = shell.roster().pet_of(pet1)->host();
    EXPECT_TRUE(host1.show_bubble("我也在", 5000));
    EXPECT_FALSE(bubbles.show_bubble("ordinary", 3000));
    follower_of(shell, pet1)->bubble()->hide();
    EXPECT_EQ(bubbles.alert_state().current->id, "a");
    EXPECT_EQ(shown(shell, main), "approve?");

    // Settings suppression hides the copy; it comes back on the same pet.
    bubbles.set_bubble_suppressed(true);
    EXPECT_EQ(shown(shell, main), "");
    EXPECT_EQ(bubbles.alert_state().current->id, "a");
    now += 10.0;
    bubbles.set_bubble_suppressed(false);
    EXPECT_EQ(shown(shell, main), "approve?");
    const int left = follower_of(shell, main)->bubble()->hide_remaining_ms();
    EXPECT_GT(left, 49000);
    EXPECT_LE(left, coarse(50000)) << "it came back with its remaining time";

    // Thrown, the pet's bubble hides and the alert waits; landed elsewhere,
    // the alert is back beside it.
    bubbles.on_flight_changed(*shell.roster().pet_of(main), true);
    EXPECT_EQ(shown(shell, main), "");
    EXPECT_EQ(bubbles.alert_state().current->id, "a");
    main->set_pos(main->pos() + QPointF(150, -40));
    bubbles.on_flight_changed(*shell.roster().pet_of(main), false);
    EXPECT_EQ(shown(shell, main), "approve?");
    EXPECT_EQ(follower_of(shell, main)->bubble()->last_anchor(),
              follower_of(shell, main)->anchor());

    // A screen change moves the pet's window: its bubble goes along
    // without a word from the pet.
    OverlayWindow& window = shell.topology().host_of(main)->overlay();
    const QRect before = follower_of(shell, main)->anchor();
    window.move(window.pos() + QPoint(40, 30));
    ASSERT_TRUE(spin_until(
        [&] { return follower_of(shell, main)->anchor() == before.translated(40, 30); }));
    EXPECT_EQ(follower_of(shell, main)->bubble()->last_anchor(),
              follower_of(shell, main)->anchor());
}

TEST_F(BubbleShell, HiddenWindowsTakeTheBubblesAlongAndBringTheAlertBack) {
    OverlayShell shell(options({0, 1}));
    shell.start();
    draw_all(shell);
    sprite::PetSprite* main = shell.roster().sprite_for_slot(0);
    sprite::PetSprite* pet1 = shell.roster().sprite_for_slot(1);
    AlertCarrier& bubbles = shell.alerts();
    bubbles.show_alert(timed("a", "approve?", 60000));
    bubbles.show_alert(timed("b", "later"));
    ASSERT_EQ(shown(shell, main), "approve?");

    // Every window hidden: no bubble stays on the desktop, the alert waits.
    shell.set_pet_visible(false);
    EXPECT_EQ(shown(shell, main), "");
    ASSERT_TRUE(bubbles.alert_state().current);
    EXPECT_EQ(bubbles.alert_state().current->id, "a");
    now += 20.0;
    shell.set_pet_visible(true);
    EXPECT_EQ(shown(shell, main), "approve?");
    const int left = follower_of(shell, main)->bubble()->hide_remaining_ms();
    EXPECT_GT(left, 39000);
    EXPECT_LE(left, coarse(40000));

    // The carrier alone hidden: the alert moves to the pet that is left,
    // and stays there when the carrier comes back.
    shell.roster().pet_of(main)->set_visible(false);
    EXPECT_EQ(shown(shell, main), "");
    EXPECT_EQ(shown(shell, pet1), "approve?");
    EXPECT_EQ(bubbles.alert_presenter(), pet1);
    shell.roster().pet_of(main)->set_visible(true);
    EXPECT_EQ(bubbles.alert_presenter(), pet1);
    EXPECT_EQ(bubbles.alert_state().queue.size(), 1U);
}

TEST_F(BubbleShell, APresenterForAPetThatLeftShowsNothing) {
    OverlayShell shell(options({0, 1}));
    shell.start();
    draw_all(shell);
    sprite::PetSprite* pet1 = shell.roster().sprite_for_slot(1);
    std::unique_ptr<SpriteServicePresenter> presenter = shell.roster().pet_of(pet1)->presenter();
    ASSERT_TRUE(presenter);
    EXPECT_TRUE(presenter->presentation_available());
    ASSERT_TRUE(shell.roster().exit_pet(pet1));
    EXPECT_FALSE(presenter->presentation_available());
    EXPECT_FALSE(presenter->show_bubble("late balance"));
    EXPECT_EQ(presenter->visible_content_rect(), QRect());
}

TEST_F(BubbleShell, APetsOwnLinesAndItsLookAtTheScreenStayInItsOwnBubble) {
    OverlayShell shell(options({0, 1}));
    auto services = std::make_shared<RecordingServices>();
    shell.set_services(services);
    shell.start();
    draw_all(shell);
    sprite::PetSprite* main = shell.roster().sprite_for_slot(0);
    sprite::PetSprite* pet1 = shell.roster().sprite_for_slot(1);
    AlertCarrier& bubbles = shell.alerts();

    EXPECT_TRUE(shell.roster().pet_of(pet1)->say("我自己说", 5000));
    EXPECT_EQ(shown(shell, pet1), "我自己说");
    EXPECT_EQ(shown(shell, main), "") << "the target pet's bubble stays closed";

    // The look's answer comes back from its worker to the pet that looked.
    follower_of(shell, pet1)->bubble()->hide();
    shell.roster().pet_of(pet1)->look_at_screen();
    ASSERT_TRUE(spin_until([&] { return shown(shell, pet1).startsWith(LOOK_ERROR_PREFIX); }))
        << shown(shell, pet1).toStdString();
    EXPECT_EQ(shown(shell, main), "");
    EXPECT_EQ(services->vision_asked, (std::vector<int>{1}));

    // Blocked bubbles say nothing.
    bubbles.set_bubble_suppressed(true);
    EXPECT_FALSE(shell.roster().pet_of(main)->say("不该出现", 5000));
    EXPECT_EQ(shown(shell, main), "");
}

TEST_F(BubbleShell, AClickAsksTheBalanceOrSaysTheClickLineOfTheClickedPetOnly) {
    struct Case {
        bool balance;
        bool self_talk;
        std::vector<int> balance_asked;
        QString line;
    };
    for (const Case& c : {Case{true, true, {1}, ""}, Case{false, true, {}, "点我干嘛呀"},
                          Case{false, false, {}, ""}}) {
        SCOPED_TRACE(::testing::Message() << c.balance << c.self_talk);
        ASSERT_TRUE(write_profile_settings(data_.config_home(), 1,
                                           {{"click_show_balance", c.balance},
                                            {"click_show_self_talk", c.self_talk},
                                            // A picture would be picked now and then.
                                            {"self_talk_image_chance", 0},
                                            {"self_talk_texts", json::Json::array({"点我干嘛呀"})}})
                        .ok());
        // The main pet would answer both ways: only the clicked pet's own
        // settings count.
        ASSERT_TRUE(write_profile_settings(data_.config_home(), 0,
                                           {{"click_show_balance", true},
                                            {"click_show_self_talk", true},
                                            {"self_talk_texts", json::Json::array({"主宠"})}})
                        .ok());
        OverlayShell shell(options({0, 1}));
        auto services = std::make_shared<RecordingServices>();
        shell.set_services(services);
        shell.start();
        draw_all(shell);
        sprite::PetSprite* pet1 = shell.roster().sprite_for_slot(1);
        shell.roster().pet_of(pet1)->on_click("挥手");
        EXPECT_EQ(services->balance_asked, c.balance_asked);
        EXPECT_EQ(shown(shell, pet1), c.line);
        EXPECT_EQ(shown(shell, shell.roster().sprite_for_slot(0)), "");
        shell.stop();
    }
}

TEST_F(BubbleShell, EachPetTalksToItselfByItsOwnProfileForAsLongAsItIsMounted) {
    ASSERT_TRUE(write_profile_settings(data_.config_home(), 1,
                                       {{"self_talk_enabled", true},
                                        {"self_talk_min_interval", 20},
                                        {"self_talk_max_interval", 20}})
                    .ok());
    OverlayShell shell(options({0, 1}));
    MountedPet* main = shell.roster().pet_for_slot(0);
    MountedPet* pet1 = shell.roster().pet_for_slot(1);
    ASSERT_TRUE(main->self_talk() && pet1->self_talk());
    EXPECT_EQ(main->self_talk()->pending_ms(), -1);
    EXPECT_EQ(pet1->self_talk()->pending_ms(), 20000);

    // A profile saved elsewhere reaches the pet's self-talk with the profile.
    ASSERT_TRUE(
        write_profile_settings(data_.config_home(), 1,
                               {{"self_talk_min_interval", 30}, {"self_talk_max_interval", 30}})
            .ok());
    pet1->reapply_profile();
    EXPECT_EQ(pet1->self_talk()->pending_ms(), 30000);

    // A spawned pet has its own from the start.
    const std::optional<int> spawned = shell.roster().spawn_pet();
    ASSERT_TRUE(spawned);
    ASSERT_TRUE(shell.roster().pet_for_slot(*spawned)->self_talk());

    // Stopping the shell silences every pet.
    shell.stop();
    EXPECT_EQ(pet1->self_talk()->pending_ms(), -1);
}

}  // namespace
}  // namespace pet::overlay
