// The dynamic island as the shell drives it: shown and hidden by its
// switch, fed the pets' aggregate visibility, and its chat bubble taking
// the pets' place while they are hidden. The weather entry beside it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pet/app/island_wiring.h"
#include "pet/app/multi_window_proxy.h"
#include "pet/app/pet_host.h"
#include "pet/app/weather_entry.h"
#include "tests/support/captured_log.h"

namespace pet::app {
namespace {

struct Journal {
    std::vector<std::string> calls;
};

class FakeIsland : public IslandWindow {
  public:
    explicit FakeIsland(Journal& journal, IslandSignals handlers)
        : handlers(std::move(handlers)), journal_(journal) {}
    bool visible() const override { return shown; }
    void show() override { shown = true; }
    void hide() override { shown = false; }
    void set_pet_visible(bool visible) override { pets_visible = visible; }
    void set_last_message(const std::string& text) override {
        journal_.calls.push_back("island.last " + text);
    }
    void notify_event(const std::string& event) override {
        journal_.calls.push_back("island.event " + event);
    }
    void bump(double, double, double) override { journal_.calls.push_back("island.bump"); }
    IslandSignals handlers;
    bool shown = false;
    bool pets_visible = false;

  private:
    Journal& journal_;
};

class FakeBubble : public IslandChatBubble {
  public:
    explicit FakeBubble(Journal& journal) : journal_(journal) {}
    bool visible() const override { return shown; }
    void close() override {
        shown = false;
        journal_.calls.push_back("bubble.close");
    }
    bool request_in_flight() const override { return in_flight; }
    void show_for_island(IslandWindow&, bool activate,
                         const std::optional<std::string>& reply) override {
        shown = activate;
        journal_.calls.push_back(std::string(activate ? "bubble.chat" : "bubble.preview") +
                                 (reply ? " " + *reply : ""));
    }
    void show_feedback(IslandWindow&, const std::string& text, const std::string&, int) override {
        journal_.calls.push_back("bubble.feedback " + text);
    }
    void switch_character(const std::string& character_id) override {
        journal_.calls.push_back("bubble.character " + character_id);
    }
    bool shown = false;
    bool in_flight = false;

  private:
    Journal& journal_;
};

class FakeIslandSubsystem : public IslandSubsystem {
  public:
    explicit FakeIslandSubsystem(Journal& journal) : journal_(journal) {}
    std::shared_ptr<IslandWindow> make_island(IslandSignals handlers) override {
        ++islands_made;
        auto made = std::make_shared<FakeIsland>(journal_, std::move(handlers));
        island = made.get();
        return made;
    }
    std::shared_ptr<IslandChatBubble> make_chat_bubble(IslandChatBubbleHooks hooks) override {
        bubble_hooks = std::move(hooks);
        auto made = std::make_shared<FakeBubble>(journal_);
        bubble = made.get();
        return made;
    }
    int islands_made = 0;
    FakeIsland* island = nullptr;
    FakeBubble* bubble = nullptr;
    IslandChatBubbleHooks bubble_hooks;

  private:
    Journal& journal_;
};

TEST(AggregatePetVisible, AnyPetThatCanBeSeen) {
    using Sprites = std::optional<std::vector<bool>>;
    struct Case {
        const char* name;
        bool overlay;
        std::vector<HostPets> hosts;
        std::vector<bool> legacy;
        bool visible;
    };
    const std::vector<Case> cases = {
        {"overlay windows hidden", true, {{false, Sprites(std::vector<bool>{true})}}, {}, false},
        {"every pet hidden one by one",
         true,
         {{true, Sprites(std::vector<bool>{false, false})}},
         {},
         false},
        {"one pet on another screen",
         true,
         {{true, Sprites(std::vector<bool>{false})}, {true, Sprites(std::vector<bool>{true})}},
         {},
         true},
        {"a shown window without a pet list", true, {{true, std::nullopt}}, {}, true},
        {"no overlay window", true, {}, {}, false},
        {"legacy, one window shown", false, {}, {false, true}, true},
        {"legacy, all hidden", false, {}, {false, false}, false},
        {"legacy, no window", false, {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(aggregate_pet_visible(c.overlay, c.hosts, c.legacy), c.visible);
    }
}

TEST(IslandSettings, AGroupThatIsNotAnObjectIsOffWithItsWallOn) {
    const IslandSettings broken = island_settings_of(json::Json("yes"));
    EXPECT_FALSE(broken.enabled);
    EXPECT_FALSE(broken.hidden_chat);
    EXPECT_TRUE(broken.collision_enabled);
    const IslandSettings defaults = island_settings_of(json::Json::object());
    EXPECT_TRUE(defaults.enabled && defaults.hidden_chat && defaults.collision_enabled);
}

class IslandWiringTest : public ::testing::Test {
  protected:
    Journal journal_;
    std::shared_ptr<FakeIslandSubsystem> subsystem_ =
        std::make_shared<FakeIslandSubsystem>(journal_);
    json::Json group_ = json::Json::object();
    bool module_ = true;
    // Overlay topology: one screen with two pets.
    bool windows_shown_ = true;
    std::vector<bool> sprites_ = {true, true};
    bool chat_window_ = false;
    std::vector<IslandWindow*> attached_;

    std::unique_ptr<IslandWiring> make(bool enable_chat = true) {
        IslandWiringDeps deps;
        deps.subsystem = subsystem_;
        deps.module_active = [this] { return module_; };
        deps.island_group = [this] { return group_; };
        deps.enable_chat = enable_chat;
        deps.pets.overlay = true;
        deps.pets.hosts = [this] { return std::vector<HostPets>{{windows_shown_, sprites_}}; };
        deps.pets.set_pets_visible = [this](bool visible) { windows_shown_ = visible; };
        deps.pets.show_every_sprite = [this] { sprites_.assign(sprites_.size(), true); };
        deps.pets.toggle_pets = [this] { windows_shown_ = !windows_shown_; };
        deps.pets.chat_window_visible = [this] { return chat_window_; };
        deps.pets.attach_island = [this](IslandWindow* island) { attached_.push_back(island); };
        deps.open_quick_chat = [this] { journal_.calls.push_back("quick chat"); };
        return std::make_unique<IslandWiring>(std::move(deps), island::BalanceDeps{});
    }
    void hide_every_pet() { sprites_.assign(sprites_.size(), false); }
};

TEST_F(IslandWiringTest, TheSwitchHidesAndShowsTheSameIslandAndItsWall) {
    auto wiring = make();
    wiring->sync();
    ASSERT_NE(subsystem_->island, nullptr);
    EXPECT_TRUE(subsystem_->island->shown);
    EXPECT_TRUE(subsystem_->island->pets_visible);
    group_["enabled"] = false;
    wiring->sync();
    EXPECT_FALSE(subsystem_->island->shown);
    EXPECT_FALSE(wiring->interactive());
    group_["enabled"] = true;
    group_["collision_enabled"] = false;
    hide_every_pet();
    wiring->sync();
    EXPECT_TRUE(subsystem_->island->shown);
    EXPECT_FALSE(subsystem_->island->pets_visible);
    EXPECT_EQ(subsystem_->islands_made, 1);
    EXPECT_EQ(attached_, (std::vector<IslandWindow*>{subsystem_->island, nullptr, nullptr}));

    // The module off hides it whatever the switch says.
    module_ = false;
    wiring->sync();
    EXPECT_FALSE(subsystem_->island->shown);
}

TEST_F(IslandWiringTest, ShowingThePetsFromTheIslandRestoresEveryPetOnlyWhenAllWereHidden) {
    auto wiring = make();
    wiring->sync();
    sprites_ = {false, true};
    windows_shown_ = false;
    wiring->show_pets_from_island_chat();
    EXPECT_TRUE(windows_shown_);
    EXPECT_EQ(sprites_, (std::vector<bool>{false, true}));

    hide_every_pet();
    wiring->show_pets_from_island_chat();
    EXPECT_EQ(sprites_, (std::vector<bool>{true, true}));
    EXPECT_TRUE(subsystem_->island->pets_visible);
}

TEST_F(IslandWiringTest, TogglingThePetsFromTheIslandTellsTheIsland) {
    auto wiring = make();
    wiring->sync();
    wiring->toggle_pet_from_island();
    EXPECT_FALSE(windows_shown_);
    EXPECT_FALSE(subsystem_->island->pets_visible);
    wiring->toggle_pet_from_island();
    EXPECT_TRUE(subsystem_->island->pets_visible);
}

TEST_F(IslandWiringTest, WhilePetsAreHiddenTheIslandBubbleChatsAndTakesFeedback) {
    auto wiring = make();
    wiring->sync();
    // Pets visible: no redirect, and the island's chat is the quick chat.
    EXPECT_FALSE(wiring->feedback_bubble("已完成"));
    wiring->open_chat_from_island();
    EXPECT_EQ(journal_.calls.back(), "quick chat");

    hide_every_pet();
    EXPECT_TRUE(wiring->feedback_available());
    EXPECT_TRUE(wiring->feedback_bubble("已完成"));
    EXPECT_EQ(journal_.calls.back(), "bubble.feedback 已完成");
    // A feedback while the bubble's chat request runs is dropped.
    subsystem_->bubble->in_flight = true;
    EXPECT_FALSE(wiring->feedback_bubble("又一条"));
    subsystem_->bubble->in_flight = false;

    // A click on the island opens the bubble; a second closes it.
    wiring->chat_from_island();
    EXPECT_EQ(journal_.calls.back(), "bubble.chat");
    wiring->chat_from_island();
    EXPECT_EQ(journal_.calls.back(), "bubble.close");

    // A finished reply bounces the island and previews it, unless a chat
    // window is open.
    journal_.calls.clear();
    wiring->on_global_chat_finished("你好");
    EXPECT_EQ(journal_.calls, (std::vector<std::string>{"island.last 你好", "island.event reply",
                                                        "bubble.preview 你好"}));
    chat_window_ = true;
    journal_.calls.clear();
    wiring->on_global_chat_finished("再见");
    EXPECT_EQ(journal_.calls, (std::vector<std::string>{"island.last 再见", "island.event reply"}));

    // The main pet's new character reaches the bubble.
    wiring->main_character_changed("shiro");
    EXPECT_EQ(journal_.calls.back(), "bubble.character shiro");

    // Hidden chat switched off: the island no longer stands in.
    group_["hidden_chat"] = false;
    EXPECT_FALSE(wiring->feedback_bubble("已完成"));
}

TEST_F(IslandWiringTest, WithoutChatTheIslandBringsThePetsBackOrWobbles) {
    auto wiring = make(/*enable_chat=*/false);
    wiring->sync();
    hide_every_pet();
    windows_shown_ = false;
    wiring->open_chat_from_island();
    EXPECT_EQ(journal_.calls.back(), "island.bump");
    EXPECT_FALSE(windows_shown_);
    wiring->chat_from_island();
    EXPECT_TRUE(windows_shown_);
    EXPECT_EQ(sprites_, (std::vector<bool>{true, true}));
    EXPECT_EQ(subsystem_->bubble, nullptr);
}

TEST_F(IslandWiringTest, TheStandInIslandTakesNoFeedback) {
    IslandWiringDeps deps;
    deps.module_active = [] { return true; };
    deps.island_group = [] { return json::Json::object(); };
    deps.enable_chat = true;
    deps.pets.overlay = true;
    IslandWiring wiring(std::move(deps), island::BalanceDeps{});
    wiring.sync();
    EXPECT_TRUE(wiring.window_exists());
    EXPECT_FALSE(wiring.feedback_available());
    EXPECT_FALSE(wiring.feedback_bubble("已完成"));
}

class FakeWeather : public WeatherService {
  public:
    explicit FakeWeather(std::vector<PetHost*>& asked) : asked_(asked) {}
    void show_weather(std::function<PetHost*()> asking) override {
        asked_.push_back(asking ? asking() : nullptr);
    }

  private:
    std::vector<PetHost*>& asked_;
};

class FakeWeatherSubsystem : public WeatherSubsystem {
  public:
    std::unique_ptr<WeatherService> make_service() override {
        ++made;
        return std::make_unique<FakeWeather>(asked);
    }
    int made = 0;
    std::vector<PetHost*> asked;
};

TEST(WeatherEntry, OneServiceAnswersOnThePetThatAsked) {
    auto subsystem = std::make_shared<FakeWeatherSubsystem>();
    bool active = false;
    SilentHost<PetHost> main_pet;
    SilentHost<PetHost> other_pet;
    WeatherEntry entry(
        subsystem, [&active] { return active; }, [&main_pet]() -> PetHost* { return &main_pet; });
    pet::testing::CapturedLog log;
    entry.show();
    EXPECT_EQ(log.count_containing("天气模块未激活，忽略「查看天气」请求"), 1);
    EXPECT_EQ(subsystem->made, 0);

    active = true;
    entry.show();
    entry.show_for([&other_pet]() -> PetHost* { return &other_pet; });
    EXPECT_EQ(subsystem->made, 1);
    EXPECT_EQ(subsystem->asked, (std::vector<PetHost*>{&main_pet, &other_pet}));
}

// The pet a balance answer is said on: its bubble with the pricing hint
// beneath, words only, and the balance animation on its presentation.
class BalancePet : public SilentHost<PetHost> {
  public:
    class Target : public PresentationTarget {
      public:
        bool is_visible() const override { return true; }
        void request_link_anim(const QString& name) override { animations.push_back(name); }
        QStringList animations;
    };
    bool is_visible() const override { return true; }
    bool show_bubble(const std::string& text, int duration_ms, const std::string& subtitle,
                     bool rich) override {
        said = text;
        beneath = subtitle;
        beneath_rich = rich;
        return duration_ms > 0;
    }
    PresentationTarget* presentation_target() override { return &target; }
    std::string said;
    std::string beneath;
    bool beneath_rich = false;
    Target target;
};

TEST(BalanceSpeaker, SaysTheBalanceWithItsHintAndAsksForTheAnimation) {
    BalancePet pet;
    const island::AskingPet speaker = balance_speaker([&pet]() -> PetHost* { return &pet; });
    island::BalanceSpeaker* said_on = speaker();
    ASSERT_NE(said_on, nullptr);
    said_on->show_balance_bubble(
        "余额 ¥3", {"DeepSeek 当前<span style=\"color:#e5484d\">&lt;峰&gt;</span>", true}, 6000);
    said_on->request_link_anim("余额-袋空如洗");
    EXPECT_EQ(pet.said, "余额 ¥3");
    EXPECT_EQ(pet.beneath, "DeepSeek 当前<span style=\"color:#e5484d\">&lt;峰&gt;</span>");
    EXPECT_TRUE(pet.beneath_rich);
    EXPECT_EQ(pet.target.animations, QStringList{"余额-袋空如洗"});
    EXPECT_EQ(balance_speaker([]() -> PetHost* { return nullptr; })(), nullptr);
}

}  // namespace
}  // namespace pet::app
