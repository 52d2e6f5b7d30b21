#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pet/base/hotkey_text.h"

namespace {

namespace hotkeys = pet::hotkeys;

TEST(HotkeyText, NormalizesToTheCanonicalSpellingOrUnbound) {
    struct Case {
        QString text;
        QString expected;
    };
    const QString spaces = QString(55, QLatin1Char(' '));
    const std::vector<Case> cases = {
        {"ctrl+alt+p", "Ctrl+Alt+P"},
        {"  P + ALT+ Ctrl ", "Ctrl+Alt+P"},
        {"control+p", "Ctrl+P"},
        {"Win+Shift+Ctrl+F12", "Ctrl+Shift+Win+F12"},
        {"meta+a", "Win+A"},
        {"super+1", "Win+1"},
        {"ctrl+num+", "Ctrl+numplus"},
        {"Ctrl+NUM+", "Ctrl+numplus"},
        {"ctrl+Num+", ""},  // only the two exact spellings are rewritten
        {"ctrl+numplus", "Ctrl+numplus"},
        {"shift+num5", "Shift+num5"},
        {"alt+num*", "Alt+num*"},
        {"alt+return", "Alt+Enter"},
        {"ctrl+pgdn", "Ctrl+PageDown"},
        {"ctrl+del", "Ctrl+Delete"},
        {"ctrl+prtsc", "Ctrl+PrintScreen"},
        {"ctrl+escape", "Ctrl+Esc"},
        {"ctrl+F24", "Ctrl+F24"},
        {"ctrl++a", "Ctrl+A"},
        {"ctrl+f25", ""},
        {"ctrl+f01", ""},
        {"p", ""},  // a bare key is never a binding
        {"f5", ""},
        {"ctrl+alt", ""},     // no key
        {"ctrl+a+b", ""},     // two keys
        {"ctrl+é", ""},       // non-ASCII key
        {"ctrl+\u212a", ""},  // the Kelvin sign lower-cases to "k" but is no letter key
        {"ctrl+menu", ""},
        {"", ""},
        {"ctrl" + spaces + "+   a", "Ctrl+A"},  // 64 characters
        {"ctrl" + spaces + "+    a", ""},       // 65 characters
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hotkeys::normalize(c.text), c.expected) << c.text.toStdString();
    }
}

TEST(HotkeyText, ParsesToWin32BitsAndBack) {
    const auto parsed = hotkeys::parse("ctrl+alt+p");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(*parsed, (hotkeys::Hotkey{hotkeys::MOD_CONTROL | hotkeys::MOD_ALT, 'P'}));
    EXPECT_EQ(hotkeys::canonical(0, 'P'), std::nullopt);
    EXPECT_EQ(hotkeys::canonical(hotkeys::MOD_SHIFT, 0xFF), std::nullopt);
    EXPECT_EQ(hotkeys::from_win32(hotkeys::MOD_CONTROL | hotkeys::MOD_NOREPEAT, 112),
              QStringLiteral("Ctrl+F1"));
    EXPECT_EQ(hotkeys::display(""), QStringLiteral("未设置"));
    EXPECT_EQ(hotkeys::display("alt+space"), QStringLiteral("Alt+Space"));
    EXPECT_EQ(hotkeys::normalize(pet::json::Json(5)), QString());
    EXPECT_EQ(hotkeys::normalize(pet::json::Json("shift+tab")), QStringLiteral("Shift+Tab"));
}

}  // namespace
