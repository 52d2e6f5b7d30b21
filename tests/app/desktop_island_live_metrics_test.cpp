// The island's live readings as a user meets them on a virtual desktop:
// with CPU, memory, network, GPU, frame rate and an installed component
// chosen, the capsule shows CPU, memory, network and the component and is
// exactly as wide as without GPU and frame rate, since this machine can
// read neither; the samplers run as the program's threads, and the
// component's provider as the program's child in its own folder, read
// about once a second. Docked as a strip (the place written into
// config.json while it runs), the samplers end and the readings stop; at
// quit the provider ends. The screens are kept as images.
#include <gtest/gtest.h>

#include <QImage>
#include <QRect>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "pet/base/data_dir.h"
#include "pet/base/json_dialect.h"
#include "tests/app/desktop_island_steps.h"
#include "tests/app/program_process.h"
#include "tests/support/component_fixture.h"
#include "tests/support/poll_until.h"
#include "tests/support/slot_test_files.h"
#include "tests/support/temp_data_dir.h"
#include "tests/support/virtual_desktop.h"

namespace pet::app {
namespace {
using pet::testing::PetProgram;
using pet::testing::VirtualDesktop;
using testing::wait_until;

constexpr double START_BOUND_S = 200.0;
constexpr double REACT_BOUND_S = 30.0;
constexpr double QUIT_BOUND_S = 30.0;
constexpr char SYS_THREAD[] = "pet-sys-monitor";
constexpr char NET_THREAD[] = "pet-net-monitor";

std::optional<QRect> island_where(const VirtualDesktop& desktop,
                                  const std::function<bool(const QRect&)>& wanted, double seconds) {
    std::optional<QRect> found;
    wait_until(
        [&] {
            found = island_rect(desktop);
            return found && wanted(*found);
        },
        seconds);
    return found && wanted(*found) ? found : std::nullopt;
}

std::set<std::string> thread_names(pid_t pid) {
    std::set<std::string> names;
    std::error_code error;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (std::getline(comm, name)) {
            names.insert(name);
        }
    }
    return names;
}

bool samplers_running(pid_t pid) {
    const std::set<std::string> names = thread_names(pid);
    return names.count(SYS_THREAD) && names.count(NET_THREAD);
}

// The lines the provider wrote, one per read.
int reads_of(const std::filesystem::path& log) {
    std::ifstream in(log);
    int lines = 0;
    for (std::string line; std::getline(in, line);) {
        ++lines;
    }
    return lines;
}

// (pid, parent pid) the provider wrote at its start.
std::pair<pid_t, pid_t> provider_ids(const std::filesystem::path& file) {
    pid_t pid = 0;
    pid_t parent = 0;
    std::ifstream(file) >> pid >> parent;
    return {pid, parent};
}

bool process_alive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    // A zombie has ended; only its entry waits to be collected.
    return std::getline(stat, line) && line.find(") Z ") == std::string::npos;
}

bool samplers_gone(pid_t pid) {
    const std::set<std::string> names = thread_names(pid);
    return !names.count(SYS_THREAD) && !names.count(NET_THREAD);
}

void keep(const VirtualDesktop& desktop, const QRect& around, const char* name) {
    const QImage shot = desktop.grab_all().copy(
        around.adjusted(-40, -20, 40, 40).intersected(desktop.screen_rect()));
    shot.save(QString::fromStdString(pet::testing::artifact_path(name).string()));
}

json::Json settings_with(const json::Json& metrics) {
    return {{"feature_activation", features_with_island()},
            {"no_move", true},
            {"island_metrics", metrics},
            {"dynamic_island", {{"enabled", true}}}};
}

TEST(DesktopIslandLiveMetrics, GpuAndFrameRateTakeNoPlaceAComponentIsReadAndAStripSamplesNothing) {
    VirtualDesktop desktop;
    ASSERT_TRUE(desktop.ok());
    pet::testing::TempDataDir data;
    const std::filesystem::path config =
        data.config_home() / pet::app_folder_name() / "config.json";
    const std::filesystem::path components = data.root() / "components";
    // Each read leaves a line in the working directory; the start leaves
    // the provider's id and its parent's.
    const std::filesystem::path folder = pet::testing::write_component(
        components, "disk", R"(echo read >> reads.log; echo '{"ok":true,"value":42}')",
        {{"label", "磁盘"}, {"unit", "%"}, {"max_text", "100"}}, "echo $$ $PPID > provider.pid");
    const std::vector<std::pair<std::string, std::string>> env = {
        {"KYV_PET_ISLAND_EXTENSION_DIRS", components.string()}};
    const auto is_capsule = [](const QRect& r) { return r.height() == 44; };

    // The width of the readings this machine has.
    pet::testing::put_json(config,
                           settings_with(json::Json::array({"cpu", "mem", "network", "disk"})));
    int readable_wide = 0;
    {
        PetProgram pet(desktop, data, {}, env);
        const auto capsule = island_where(desktop, is_capsule, START_BOUND_S);
        ASSERT_TRUE(capsule) << pet.log_text();
        readable_wide = capsule->width();
        ASSERT_TRUE(pet.terminate(QUIT_BOUND_S));
    }
    std::filesystem::remove(folder / "provider.pid");

    pet::testing::put_json(
        config, settings_with(json::Json::array({"cpu", "mem", "network", "gpu", "fps", "disk"})));
    PetProgram pet(desktop, data, {}, env);
    ASSERT_TRUE(island_where(desktop, is_capsule, START_BOUND_S)) << pet.log_text();
    // The GPU waits for its first answer with "--"; once it says it cannot
    // be read, its place goes.
    const auto capsule = island_where(
        desktop, [&](const QRect& r) { return is_capsule(r) && r.width() == readable_wide; },
        REACT_BOUND_S);
    ASSERT_TRUE(capsule) << "capsule " << island_rect(desktop).value_or(QRect()).width()
                         << " px, readable ones " << readable_wide << " px";
    EXPECT_TRUE(
        pet::testing::poll_until([&] { return samplers_running(pet.pid()); }, REACT_BOUND_S));

    // The provider is the program's own child, started in its folder.
    ASSERT_TRUE(pet::testing::poll_until(
        [&] { return provider_ids(folder / "provider.pid").first > 0; }, REACT_BOUND_S));
    const auto [provider, parent] = provider_ids(folder / "provider.pid");
    EXPECT_EQ(parent, pet.pid());
    ASSERT_TRUE(pet::testing::poll_until([&] { return reads_of(folder / "reads.log") > 0; },
                                         REACT_BOUND_S));
    // About once a second: over a span of some seconds, never a burst and
    // never a stall.
    const int before = reads_of(folder / "reads.log");
    const auto span_start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const int read = reads_of(folder / "reads.log") - before;
    const double span =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - span_start).count();
    EXPECT_GE(read, 2) << read << " reads in " << span << " s";
    EXPECT_LE(read, static_cast<int>(span) + 2) << read << " reads in " << span << " s";
    // A reading never moves the capsule.
    EXPECT_EQ(island_rect(desktop), capsule);
    keep(desktop, *capsule, "island_live_metrics_capsule.png");

    // Docked at the top through its stored place, as a restart would find it.
    json::Json docked = pet::testing::get_json(config);
    docked["dynamic_island"]["dock_edge"] = "top";
    docked["dynamic_island"]["x"] = capsule->left();
    docked["dynamic_island"]["y"] = 5;
    desktop.move_pointer(desktop.screen_rect().center() + QPoint(0, 300));
    pet::testing::put_json(config, docked);
    const auto strip = island_where(
        desktop, [](const QRect& r) { return r.height() == 16; }, REACT_BOUND_S);
    ASSERT_TRUE(strip) << pet.log_text();
    EXPECT_TRUE(pet::testing::poll_until([&] { return samplers_gone(pet.pid()); }, REACT_BOUND_S))
        << "threads still sampling behind the strip";
    // The reads stop: three quiet seconds in a row.
    int last = reads_of(folder / "reads.log");
    auto quiet_since = std::chrono::steady_clock::now();
    EXPECT_TRUE(pet::testing::poll_until(
        [&] {
            const int now = reads_of(folder / "reads.log");
            if (now != last) {
                last = now;
                quiet_since = std::chrono::steady_clock::now();
            }
            return std::chrono::steady_clock::now() - quiet_since > std::chrono::seconds(3);
        },
        REACT_BOUND_S))
        << "the provider is still read behind the strip";
    keep(desktop, *strip, "island_live_metrics_strip.png");
    const auto code = pet.terminate(QUIT_BOUND_S);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0) << pet.log_text();
    EXPECT_TRUE(pet::testing::poll_until([&] { return !process_alive(provider); }, REACT_BOUND_S))
        << "the provider outlived the program";
}

}  // namespace
}  // namespace pet::app
