#include "pet/overlay/screen_look.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <future>
#include <memory>
#include <utility>
#include <vector>

#include "tests/overlay/overlay_fixture.h"
#include "tests/support/fake_clock.h"
#include "tests/support/process_events_until.h"

namespace pet::overlay {
namespace {

using sprite::PetSprite;
using testing::FakeClock;

// A model that answers only when the test lets it.
class HeldVision final : public VisionPort {
  public:
    QByteArray capture_screen_bytes() override { return "jpeg"; }
    QString foreground_app_info() override { return "editor | notes"; }
    QString ask_about_screen(const QByteArray&, const QString&, const Request&) override {
        answer_.wait();
        return "屏幕上有一只猫";
    }
    void answer() { promise_.set_value(); }

  private:
    std::promise<void> promise_;
    std::shared_future<void> answer_ = promise_.get_future().share();
};

struct LookRig {
    explicit LookRig(std::shared_ptr<VisionPort> vision = std::make_shared<VisionStandIn>()) {
        pet = &sprites.add(QPointF(0, 0), testing::canvas_with({}));
        ScreenLook::Hooks hooks;
        hooks.active = [this] { return active; };
        hooks.main_sprite = [this] { return pet; };
        hooks.mounted = [this](PetSprite* sprite) { return sprite == pet; };
        hooks.bubble = [this](PetSprite& sprite, const QString& text, int ms) {
            said.push_back({&sprite, text, ms});
        };
        hooks.synced = [this](const QString& user, const QString& reply) {
            synced.emplace_back(user, reply);
        };
        hooks.clock = clock.fn();
        look = std::make_unique<ScreenLook>(std::move(vision), std::move(hooks));
    }

    struct Said {
        PetSprite* sprite;
        QString text;
        int ms;
    };
    testing::SpriteSet sprites;
    PetSprite* pet = nullptr;
    bool active = true;
    FakeClock clock;
    std::vector<Said> said;
    std::vector<std::pair<QString, QString>> synced;
    std::unique_ptr<ScreenLook> look;
};

TEST(ScreenLookTest, ALookWithinFourSecondsAsksForABreath) {
    LookRig rig;
    rig.look->look_at_screen(nullptr);
    ASSERT_EQ(rig.said.size(), 1u);
    EXPECT_EQ(rig.said[0].text, "让我看看…");
    EXPECT_EQ(rig.said[0].ms, 6000);
    // The stand-in cannot reach a model: the pet says it cannot see.
    ASSERT_TRUE(testing::process_events_until([&] { return !rig.look->busy(); }, 10000));
    ASSERT_EQ(rig.said.size(), 2u);
    EXPECT_EQ(rig.said[1].text, "看不清啊…视觉模型未接入");
    EXPECT_EQ(rig.said[1].ms, 5000);

    rig.clock.advance(3.9);
    rig.look->look_at_screen(rig.pet);
    ASSERT_EQ(rig.said.size(), 3u);
    EXPECT_EQ(rig.said[2].text, "喘口气嘛，刚看过啦…");
    EXPECT_EQ(rig.said[2].ms, 3200);
    EXPECT_FALSE(rig.look->busy());

    rig.clock.advance(0.2);
    rig.look->look_at_screen(rig.pet);
    EXPECT_EQ(rig.said.back().text, "让我看看…");
    EXPECT_TRUE(rig.look->shutdown());
}

TEST(ScreenLookTest, InactiveOrUnmountedDoesNothing) {
    LookRig rig;
    rig.active = false;
    rig.look->look_at_screen(nullptr);
    testing::SpriteSet others;
    PetSprite& stranger = others.add(QPointF(0, 0), testing::canvas_with({}));
    rig.active = true;
    rig.look->look_at_screen(&stranger);
    EXPECT_TRUE(rig.said.empty());
    EXPECT_FALSE(rig.look->busy());
}

TEST(ScreenLookTest, AnAnswerIsSaidAndSyncedAndALateOneIsDropped) {
    auto vision = std::make_shared<HeldVision>();
    LookRig rig(vision);
    rig.look->look_at_screen(nullptr);
    rig.look->look_at_screen(nullptr);
    EXPECT_EQ(rig.said.back().text, "上一张还没看完呢…");
    vision->answer();
    ASSERT_TRUE(testing::process_events_until([&] { return !rig.look->busy(); }, 10000));
    EXPECT_EQ(rig.said.back().text, "屏幕上有一只猫");
    EXPECT_EQ(rig.said.back().ms, 4000);
    ASSERT_EQ(rig.synced.size(), 1u);
    EXPECT_EQ(rig.synced[0].first, "[看看屏幕] 前台窗口：editor | notes");

    auto late = std::make_shared<HeldVision>();
    LookRig closing(late);
    closing.look->look_at_screen(nullptr);
    // Quit while the model is still thinking: the worker is let go within
    // the bound, and its answer reaches nobody.
    EXPECT_FALSE(closing.look->shutdown(0.05));
    late->answer();
    QCoreApplication::processEvents();
    EXPECT_EQ(closing.said.size(), 1u);
    EXPECT_TRUE(closing.synced.empty());
}

}  // namespace
}  // namespace pet::overlay
