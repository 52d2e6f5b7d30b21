// The bridge plug-in's way into the Lorvane host with the real program on a
// virtual desktop: the KYV entry of the "Agent 联动" menu asks first, then
// installs through a fake pnpm into a host home of the test's own and turns
// the link on; a later start repairs a profile whose link points into a
// deleted build, and the installer's cleanup takes the plug-in out again.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <X11/keysym.h>

#include "pet/base/data_dir.h"
#include "pet/base/json_dialect.h"
#include "tests/app/build_paths.h"
#include "tests/app/desktop_agent_steps.h"
#include "tests/app/program_process.h"
#include "tests/support/poll_until.h"
#include "tests/support/slot_test_files.h"
#include "tests/support/temp_data_dir.h"
#include "tests/support/virtual_desktop.h"

namespace pet::app {
namespace {

namespace fs = std::filesystem;
using json::Json;
using pet::testing::PetProgram;
using pet::testing::VirtualDesktop;

constexpr double BOUND_S = 120.0;
const QRect FLOOR_RECT(0, 600, 1920, 480);
const QColor FLOOR_COLOUR(255, 0, 255);
const std::string CONSENT_TITLE = "开启 KYV 联动";
const std::string PLUGIN = "@kyv-pet/bridge";

void save(const QImage& image, const std::string& name) {
    image.save(QString::fromStdString(pet::testing::artifact_path(name).string()));
}

bool lists_plugin(const Json& manifest) {
    const Json bundles = manifest.is_object() && manifest.contains("kyv")
                             ? manifest["kyv"]["profile"].value("bundles", Json::array())
                             : Json::array();
    return std::find(bundles.begin(), bundles.end(), PLUGIN) != bundles.end();
}

class DesktopKyvInstall : public pet::testing::DataDirTest {
  protected:
    DesktopKyvInstall()
        : home_(data_.root() / "home"),
          kyv_home_(data_.root() / "kyv-home"),
          bin_(data_.root() / "bin"),
          pnpm_log_(data_.root() / "pnpm.log"),
          release_(data_.root() / "release-pnpm"),
          plugin_(
              fs::canonical(fs::path(build_paths::source_root()) / "integrations/kyv-pet-bridge")) {
        fs::create_directories(home_);
        fs::create_directories(bin_);
        // A copy: pnpm is found first on the search path, before whatever
        // Node.js the machine has.
        fs::copy_file(fs::path(build_paths::source_root()) / "tests/fakes/bin/pnpm", bin_ / "pnpm");
        port_ = testing::free_loopback_port(44000);
    }

    std::vector<std::pair<std::string, std::string>> environment() const {
        const char* path = std::getenv("PATH");
        return {{"PATH", bin_.string() + ":" + (path != nullptr ? path : "/usr/bin:/bin")},
                {"HOME", home_.string()},
                {"KYV_HOME", kyv_home_.string()},
                {"KYV_PORT", std::to_string(port_)},
                {"FAKE_PNPM_LOG", pnpm_log_.string()},
                {"FAKE_PNPM_HOLD_UNTIL", release_.string()}};
    }

    fs::path config_file() const { return data_.config_home() / app_folder_name() / "config.json"; }
    bool link_stored_on() const {
        const Json stored = pet::testing::get_json(config_file());
        return stored.contains("agent_link") && stored["agent_link"].value("kyv", false);
    }
    fs::path manifest_path() const { return kyv_home_ / "profiles/web/package.json"; }
    Json manifest() const { return pet::testing::get_json(manifest_path()); }
    std::string plugin_spec() const {
        const Json deps = manifest().value("dependencies", Json::object());
        return deps.contains(PLUGIN) ? deps[PLUGIN].get<std::string>() : std::string();
    }

    struct PnpmRun {
        std::vector<std::string> argv;
        std::string cwd;
    };
    std::vector<PnpmRun> pnpm_runs() const {
        std::vector<PnpmRun> runs;
        std::ifstream in(pnpm_log_);
        for (std::string line; std::getline(in, line);) {
            const Json run = Json::parse(line);
            runs.push_back({run["argv"].get<std::vector<std::string>>(), run["cwd"]});
        }
        return runs;
    }

    // Right-click, "Agent 联动", its first entry "Lorvane (KYV)"; the
    // consent box's rectangle once it is up.
    std::optional<QRect> choose_kyv(VirtualDesktop& desktop, const PetProgram& pet) {
        if (!pet::testing::right_click_pet_menu(desktop, pet, FLOOR_COLOUR, FLOOR_RECT, 0,
                                                BOUND_S)) {
            return std::nullopt;
        }
        desktop.key(XK_Down);
        desktop.key(XK_Right);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        save(desktop.grab_all(), "kyv_install_menu_entry.png");
        desktop.key(XK_Return);
        std::optional<QRect> box;
        pet::testing::poll_until(
            [&] {
                const auto found = desktop.windows_titled(CONSENT_TITLE);
                if (!found.empty()) {
                    box = found.front();
                }
                return box.has_value();
            },
            BOUND_S);
        return box;
    }

    // "否" is the box's default button and holds its keyboard focus, so
    // once the box has the keyboard one Tab takes the focus to "是" and
    // Space presses it. With no window manager to hand the box the
    // keyboard, a click on its text does.
    static bool choose_yes(VirtualDesktop& desktop, QRect box) {
        const auto focused = [&] { return desktop.keyboard_focus_in(CONSENT_TITLE); };
        if (!pet::testing::poll_until(focused, 5.0)) {
            desktop.click(box.topLeft() + QPoint(box.width() / 2, 24));
            if (!pet::testing::poll_until(focused, 30.0)) {
                return false;
            }
        }
        save(pet::testing::settled_shot(desktop, box, 10.0), "kyv_install_consent.png");
        desktop.key(XK_Tab);
        save(pet::testing::settled_shot(desktop, box, 10.0), "kyv_install_consent_yes.png");
        desktop.key(XK_space);
        return true;
    }

    fs::path home_;
    fs::path kyv_home_;
    fs::path bin_;
    fs::path pnpm_log_;
    fs::path release_;
    fs::path plugin_;
    int port_ = 0;
};

TEST_F(DesktopKyvInstall, ConsentInstallsThePluginAStartRepairsItsLinkAndTheCleanupRemovesIt) {
    ASSERT_NE(port_, 0);
    VirtualDesktop desktop;
    ASSERT_TRUE(desktop.ok());
    auto floor = desktop.map_plain_window(FLOOR_RECT, FLOOR_COLOUR);
    pet::testing::put_json(
        config_file(), {{"context_menu_layout", testing::menu_layout_showing_only("agent_link")}});
    {
        PetProgram pet(desktop, data_, {}, environment());
        ASSERT_TRUE(pet.wait_for_log("进入事件循环", BOUND_S)) << pet.log_text();
        ASSERT_TRUE(testing::pet_seen_on_floor(desktop, FLOOR_RECT, FLOOR_COLOUR, BOUND_S));
        const std::optional<QRect> box = choose_kyv(desktop, pet);
        ASSERT_TRUE(box) << pet.log_text();
        ASSERT_TRUE(choose_yes(desktop, *box)) << desktop.stacking_report();

        // The fake pnpm holds its run: the install is under way.
        ASSERT_TRUE(pet::testing::poll_until([&] { return !pnpm_runs().empty(); }, BOUND_S))
            << pet.log_text();
        EXPECT_TRUE(testing::bubble_shown(desktop, 30.0, "kyv_install_pending_bubble.png"));
        const std::vector<PnpmRun> runs = pnpm_runs();
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].argv, (std::vector<std::string>{"add", plugin_.string()}));
        EXPECT_EQ(runs[0].cwd, (kyv_home_ / "profiles/web").string());
        EXPECT_FALSE(link_stored_on());

        // Once the pending bubble has gone, the next one is the outcome's.
        EXPECT_TRUE(pet::testing::poll_until(
            [&] { return !pet::testing::bubble_box(desktop.grab_all()).has_value(); }, 30.0));
        std::ofstream(release_).flush();
        EXPECT_TRUE(pet.wait_for_log("Agent 监视器 [kyv] 已启动", BOUND_S)) << pet.log_text();
        EXPECT_TRUE(testing::bubble_shown(desktop, 30.0, "kyv_install_success_bubble.png"));
        EXPECT_TRUE(link_stored_on());
        EXPECT_EQ(plugin_spec(), "link:" + plugin_.string());
        EXPECT_TRUE(lists_plugin(manifest())) << manifest().dump();
        EXPECT_EQ(pet.terminate(BOUND_S), 0);
    }

    // The build the profile was linked to is gone, and so is the bundle
    // entry: the next start links the shipped plug-in again.
    Json moved = manifest();
    moved["dependencies"][PLUGIN] = "link:" + (data_.root() / "old-build/kyv-pet-bridge").string();
    moved["kyv"]["profile"]["bundles"] = Json::array();
    pet::testing::put_json(manifest_path(), moved);
    {
        PetProgram pet(desktop, data_, {}, environment());
        EXPECT_TRUE(pet.wait_for_log("桥接 link 已刷新为当前构建: web", BOUND_S)) << pet.log_text();
        EXPECT_EQ(plugin_spec(), "link:" + plugin_.string());
        EXPECT_TRUE(lists_plugin(manifest())) << manifest().dump();
        EXPECT_EQ(pet.terminate(BOUND_S), 0);
    }

    QProcess cleanup;
    QProcessEnvironment env = testing::program_environment(data_);
    for (const auto& [name, value] : environment()) {
        env.insert(QString::fromStdString(name), QString::fromStdString(value));
    }
    cleanup.setProcessEnvironment(env);
    cleanup.start(testing::program_path(), {"--uninstall-cleanup"});
    ASSERT_TRUE(cleanup.waitForFinished(int(BOUND_S * 1000)));
    const std::string out = cleanup.readAllStandardOutput().toStdString();
    EXPECT_EQ(cleanup.exitCode(), 0) << out;
    EXPECT_NE(out.find("  kyv_bridge = ok"), std::string::npos) << out;
    EXPECT_EQ(pnpm_runs().back().argv, (std::vector<std::string>{"remove", PLUGIN}));
    EXPECT_EQ(plugin_spec(), "");
    EXPECT_FALSE(lists_plugin(manifest())) << manifest().dump();
}

}  // namespace
}  // namespace pet::app
