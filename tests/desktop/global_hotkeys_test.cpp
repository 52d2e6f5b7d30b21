// The hotkey service against a desktop that records its grabs and refuses
// the combinations another program holds.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "pet/base/hotkey_text.h"
#include "pet/desktop/global_hotkeys.h"
#include "tests/support/captured_log.h"
#include "tests/support/fake_native_window_api.h"
#include "tests/support/process_events_until.h"

namespace pet::desktop {
namespace {

using Combination = std::pair<std::uint32_t, std::uint32_t>;

class GrabbingDesktop : public pet::testing::FakeNativeWindowApi {
  public:
    // Held by another program.
    std::set<Combination> taken;
    std::map<int, Combination> grabs;
    std::vector<std::string> calls;

    bool register_hotkey(int id, std::uint32_t modifiers, std::uint32_t key) override {
        calls.push_back("grab " + std::to_string(id));
        const Combination combination{modifiers & ~hotkeys::MOD_NOREPEAT, key};
        if (grabs.contains(id) || taken.contains(combination)) {
            return false;
        }
        for (const auto& [other, held] : grabs) {
            if (held == combination) {
                return false;
            }
        }
        grabs[id] = combination;
        return true;
    }
    bool unregister_hotkey(int id) override {
        calls.push_back("ungrab " + std::to_string(id));
        return grabs.erase(id) > 0;
    }
};

constexpr int OPEN_CHAT = HOTKEY_ID_BASE;
constexpr int LOOK_SCREEN = HOTKEY_ID_BASE + 1;

TEST(GlobalHotkeys, BindingsRegisterInTheirOrderAndFailuresCarryTheirReason) {
    GrabbingDesktop desktop;
    desktop.taken.insert({hotkeys::MOD_CONTROL | hotkeys::MOD_ALT, 'Q'});
    GlobalHotkeyService service(&desktop);
    pet::testing::CapturedLog log;

    struct Case {
        const char* name;
        GlobalHotkeyService::Bindings bindings;
        GlobalHotkeyService::Bindings active;
        std::vector<std::string> failed_reasons;
    };
    const std::vector<Case> cases = {
        {"canonical spelling kept",
         {{"open_chat", " ctrl + ALT + p "}},
         {{"open_chat", "Ctrl+Alt+P"}},
         {}},
        {"unbound and unparsable",
         {{"open_chat", ""}, {"look_screen", "P"}},
         {},
         {std::string(HOTKEY_UNPARSED_REASON)}},
        {"held by another program",
         {{"open_chat", "Ctrl+Alt+Q"}, {"look_screen", "Ctrl+Alt+L"}},
         {{"look_screen", "Ctrl+Alt+L"}},
         {std::string(HOTKEY_TAKEN_REASON)}},
        {"two actions on one combination: the earlier wins",
         {{"open_chat", "Ctrl+Alt+K"}, {"screen_capture", "ctrl+alt+k"}},
         {{"open_chat", "Ctrl+Alt+K"}},
         {std::string(HOTKEY_TAKEN_REASON)}},
    };
    for (const auto& c : cases) {
        const auto failures = service.apply(c.bindings, {});
        std::vector<std::string> reasons;
        for (const auto& failure : failures) {
            reasons.push_back(failure.reason);
        }
        EXPECT_EQ(reasons, c.failed_reasons) << c.name;
        EXPECT_EQ(service.active_bindings(), c.active) << c.name;
        EXPECT_EQ(desktop.grabs.size(), c.active.size()) << c.name;
    }
    EXPECT_FALSE(
        log.matching("全局快捷键：AI 对话（Ctrl+Alt+Q）" + std::string(HOTKEY_TAKEN_REASON))
            .empty());
}

TEST(GlobalHotkeys, ReapplyingTouchesOnlyTheBindingsThatChanged) {
    GrabbingDesktop desktop;
    GlobalHotkeyService service(&desktop);
    service.apply({{"open_chat", "Ctrl+Alt+P"}, {"look_screen", "Ctrl+Alt+L"}}, {});
    desktop.calls.clear();

    // Every configuration change re-applies: the same table grabs nothing.
    service.apply({{"open_chat", "ctrl+alt+p"}, {"look_screen", "Ctrl+Alt+L"}}, {});
    EXPECT_TRUE(desktop.calls.empty());

    // Swapping two combinations: both old grabs go before any new one.
    service.apply({{"open_chat", "Ctrl+Alt+L"}, {"look_screen", "Ctrl+Alt+P"}}, {});
    ASSERT_EQ(desktop.calls.size(), 4u);
    EXPECT_EQ(desktop.calls[0].rfind("ungrab", 0), 0u);
    EXPECT_EQ(desktop.calls[1].rfind("ungrab", 0), 0u);
    EXPECT_EQ(service.active_bindings(),
              (GlobalHotkeyService::Bindings{{"open_chat", "Ctrl+Alt+L"},
                                             {"look_screen", "Ctrl+Alt+P"}}));

    service.clear();
    EXPECT_TRUE(desktop.grabs.empty());
    EXPECT_TRUE(service.active_bindings().empty());
}

TEST(GlobalHotkeys, APressRunsItsCallbackLaterAndUnknownOrUnhandledIdsAreSorted) {
    GrabbingDesktop desktop;
    GlobalHotkeyService service(&desktop);
    int chats = 0;
    service.apply({{"open_chat", "Ctrl+Alt+P"}, {"look_screen", "Ctrl+Alt+L"}},
                  {{"open_chat", [&] { ++chats; }}});

    EXPECT_TRUE(service.dispatch(OPEN_CHAT));
    // Never inside the native event.
    EXPECT_EQ(chats, 0);
    EXPECT_TRUE(pet::testing::process_events_until([&] { return chats == 1; }, 5000));
    // Ours without a callback: consumed, nothing runs.
    EXPECT_TRUE(service.dispatch(LOOK_SCREEN));
    EXPECT_FALSE(service.dispatch(HOTKEY_ID_BASE + 2));
    EXPECT_FALSE(service.dispatch(7));
    QCoreApplication::processEvents();
    EXPECT_EQ(chats, 1);
}

TEST(GlobalHotkeys, ThePortLeavesTheVisionActionsOutWhileVisionIsOff) {
    GrabbingDesktop desktop;
    std::map<std::string, std::string, std::less<>> config = {{"hotkey_open_chat", "Ctrl+Alt+P"},
                                                              {"hotkey_look_screen", "Ctrl+Alt+L"}};
    bool vision = true;
    HotkeyWiring wiring;
    wiring.binding = [&](std::string_view key) {
        const auto it = config.find(key);
        return it == config.end() ? std::string() : it->second;
    };
    wiring.vision_active = [&] { return vision; };
    GlobalHotkeys port(&desktop, std::move(wiring));

    port.install();
    ASSERT_NE(port.service(), nullptr);
    EXPECT_EQ(desktop.grabs.size(), 2u);
    vision = false;
    port.install();
    EXPECT_EQ(port.service()->active_bindings(),
              (GlobalHotkeyService::Bindings{{"open_chat", "Ctrl+Alt+P"}}));
    EXPECT_EQ(desktop.grabs.size(), 1u);
    port.unregister();
    EXPECT_TRUE(desktop.grabs.empty());

    // No desktop to grab from: nothing registers and nothing fails.
    GlobalHotkeys headless(nullptr, {});
    headless.install();
    EXPECT_FALSE(headless.service()->installed());
}

}  // namespace
}  // namespace pet::desktop
