#include "pet/app/process_environment.h"

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <QImageReader>

#include "tests/support/scoped_env.h"

namespace pet::app {
namespace {

using pet::testing::ScopedEnv;

std::optional<std::string> env(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

TEST(ProcessEnvironment, PluginPathVariablesAreRemovedOnce) {
    ScopedEnv plugin("QT_PLUGIN_PATH", "/opt/other-qt/plugins");
    ScopedEnv platform_plugin("QT_QPA_PLATFORM_PLUGIN_PATH", std::nullopt);
    EXPECT_EQ(sanitize_plugin_path(), std::vector<std::string>{"QT_PLUGIN_PATH"});
    EXPECT_FALSE(env("QT_PLUGIN_PATH"));
    EXPECT_TRUE(sanitize_plugin_path().empty());
}

TEST(ProcessEnvironment, XcbDefaultOnlyUnderWaylandAndOnlyWhenUnset) {
    struct Case {
        std::optional<std::string> platform, wayland_display, session_type, expected;
    };
    const Case cases[] = {
        {std::nullopt, "wayland-0", std::nullopt, "xcb"},
        {std::nullopt, std::nullopt, "wayland", "xcb"},
        {std::nullopt, "", "x11", std::nullopt},
        {"", "wayland-0", "wayland", ""},  // an empty value is a choice
        {"offscreen", "wayland-0", "wayland", "offscreen"},
    };
    for (const auto& c : cases) {
        ScopedEnv platform("QT_QPA_PLATFORM", c.platform);
        ScopedEnv display("WAYLAND_DISPLAY", c.wayland_display);
        ScopedEnv session("XDG_SESSION_TYPE", c.session_type);
        default_xcb_platform_on_wayland();
        EXPECT_EQ(env("QT_QPA_PLATFORM"), c.expected);
    }
}

TEST(ProcessEnvironment, FcitxInputMethodFollowsXmodifiers) {
    struct Case {
        std::optional<std::string> xmodifiers, im_module, expected;
    };
    const Case cases[] = {
        {" @im=fcitx ", std::nullopt, "fcitx"},
        {"@im=fcitx", "  ", "fcitx"},
        {"@im=fcitx", "ibus", "ibus"},
        {"@im=ibus", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        ScopedEnv xmodifiers("XMODIFIERS", c.xmodifiers);
        ScopedEnv im("QT_IM_MODULE", c.im_module);
        configure_linux_fcitx_input_method();
        EXPECT_EQ(env("QT_IM_MODULE"), c.expected);
    }
}

TEST(ProcessEnvironment, ImageLimitIsRaisedButNeverLowered) {
    const int saved = QImageReader::allocationLimit();
    const std::pair<int, int> cases[] = {{256, 1024}, {1024, 1024}, {2048, 2048}, {0, 0}};
    for (const auto& [before, after] : cases) {
        QImageReader::setAllocationLimit(before);
        EXPECT_EQ(apply_image_allocation_limit(), before);
        EXPECT_EQ(QImageReader::allocationLimit(), after);
    }
    QImageReader::setAllocationLimit(saved);
}

}  // namespace
}  // namespace pet::app
