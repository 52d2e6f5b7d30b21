// What the island's live readings cost the running pet: the real program on
// a virtual desktop with the island shown, once with no readings chosen and
// once with CPU, memory, network, GPU, frame rate and an installed
// component (a shell-script provider read once a second). Over a window
// after a settling time it prints the processor time of the program and
// every child it has (the provider included), as a share of one core; the
// target is under 1 % of a core more with the readings on. The program's
// own drawing varies more than that on a busy machine, so the share of the
// sampler threads and the provider alone is printed beside it.
//
//   build/tests/app/bench/island_metrics_cpu_bench [--seconds N] [--settle N]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "pet/base/data_dir.h"
#include "pet/base/json_dialect.h"
#include "pet/coordination/feature_catalogue.h"
#include "tests/support/component_fixture.h"
#include "tests/support/slot_test_files.h"
#include "tests/support/temp_data_dir.h"
#include "tests/support/virtual_desktop.h"

namespace {
namespace fs = std::filesystem;
using pet::json::Json;
using pet::testing::PetProgram;
using pet::testing::VirtualDesktop;

int option(int argc, char** argv, const char* name, int fallback) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0) {
            return std::max(1, std::atoi(argv[i + 1]));
        }
    }
    return fallback;
}

struct ProcStat {
    pid_t parent = 0;
    double own = 0;       // user + system seconds
    double children = 0;  // of its reaped children
};

// Of a process, or of one thread when given its task folder: /proc/<tid>
// would sum up the thread's whole process.
std::optional<ProcStat> proc_stat(const fs::path& entry);

std::optional<ProcStat> proc_stat(pid_t pid) {
    return proc_stat(fs::path("/proc") / std::to_string(pid));
}

std::optional<ProcStat> proc_stat(const fs::path& entry) {
    std::ifstream in(entry / "stat");
    std::string line;
    if (!std::getline(in, line)) {
        return std::nullopt;
    }
    // Fields after the command name, which may hold blanks: state is field 3.
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string state;
    long parent = 0;
    rest >> state >> parent;
    std::string skip;
    for (int field = 5; field < 14; ++field) {
        rest >> skip;
    }
    double ticks[4] = {};
    for (double& value : ticks) {
        rest >> value;
    }
    const double hz = static_cast<double>(::sysconf(_SC_CLK_TCK));
    return ProcStat{static_cast<pid_t>(parent), (ticks[0] + ticks[1]) / hz,
                    (ticks[2] + ticks[3]) / hz};
}

// Processor seconds of `root` and every process below it, the ended ones
// included through their parents' counts.
double tree_seconds(pid_t root) {
    std::map<pid_t, ProcStat> all;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        if (const auto stat = proc_stat(pid)) {
            all[pid] = *stat;
        }
    }
    const auto below = [&](pid_t pid) {
        for (int depth = 0; depth < 64 && pid > 1; ++depth) {
            if (pid == root) {
                return true;
            }
            const auto found = all.find(pid);
            if (found == all.end()) {
                return false;
            }
            pid = found->second.parent;
        }
        return false;
    };
    double seconds = 0;
    for (const auto& [pid, stat] : all) {
        if (below(pid)) {
            seconds += stat.own + stat.children;
        }
    }
    return seconds;
}

std::string comm_of(const fs::path& proc_entry) {
    std::string name;
    std::ifstream(proc_entry / "comm") >> name;
    return name;
}

// Processor seconds of the program's sampler threads and of the provider
// (the reads add nothing else).
double reading_seconds(pid_t pid) {
    double seconds = 0;
    std::error_code error;
    for (const auto& task :
         fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        const std::string name = comm_of(task.path());
        if (name == "pet-sys-monitor" || name == "pet-net-monitor" || name == "pet-island-ext") {
            if (const auto stat = proc_stat(task.path())) {
                seconds += stat->own;
            }
        }
    }
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos ||
            comm_of(entry.path()) != "provider.sh") {
            continue;
        }
        const auto stat = proc_stat(std::stoi(name));
        if (stat && stat->parent == pid) {
            seconds += stat->own + stat->children;
        }
    }
    return seconds;
}

Json settings_with(const Json& metrics) {
    Json enabled = Json::array();
    for (const std::string& id : pet::features::migration_baseline()) {
        enabled.push_back(id);
    }
    enabled.push_back("dynamic_island");
    return {{"feature_activation", {{"version", 1}, {"enabled", enabled}}},
            {"no_move", true},
            {"island_metrics", metrics},
            {"dynamic_island", {{"enabled", true}}}};
}

struct Share {
    double tree = 0;      // % of a core, the program with its children
    double readings = 0;  // % of a core, sampler threads and children
    double gui = 0;       // % of a core, the GUI thread (ticks and repaints)
};

double gui_seconds(pid_t pid) {
    const fs::path task = fs::path("/proc") / std::to_string(pid) / "task" / std::to_string(pid);
    return proc_stat(task).value_or(ProcStat{}).own;
}

Share core_share(VirtualDesktop& desktop, const pet::testing::TempDataDir& data,
                 const Json& metrics, int settle, int seconds) {
    const fs::path components = data.root() / "components";
    pet::testing::write_component(components, "disk", pet::testing::READ_FORTY_TWO,
                                  {{"label", "磁盘"}, {"unit", "%"}, {"max_text", "100"}});
    pet::testing::put_json(data.config_home() / pet::app_folder_name() / "config.json",
                           settings_with(metrics));
    PetProgram pet(desktop, data, {}, {{"KYV_PET_ISLAND_EXTENSION_DIRS", components.string()}});
    std::this_thread::sleep_for(std::chrono::seconds(settle));
    const double before = tree_seconds(pet.pid());
    const double readings_before = reading_seconds(pet.pid());
    const double gui_before = gui_seconds(pet.pid());
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double used = tree_seconds(pet.pid()) - before;
    const double readings_used = reading_seconds(pet.pid()) - readings_before;
    const double gui_used = gui_seconds(pet.pid()) - gui_before;
    const double span =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    pet.terminate(30.0);
    return {100.0 * used / span, 100.0 * readings_used / span, 100.0 * gui_used / span};
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = option(argc, argv, "--seconds", 60);
    const int settle = option(argc, argv, "--settle", 20);
    VirtualDesktop desktop;
    if (!desktop.ok()) {
        std::fprintf(stderr, "no virtual desktop\n");
        return 1;
    }
    // One data folder for all runs, and a first run that is not counted:
    // it converts the character's clips, which would swamp the difference.
    pet::testing::TempDataDir data;
    core_share(desktop, data, Json::array(), settle, seconds);
    const Share off = core_share(desktop, data, Json::array(), settle, seconds);
    const Share on =
        core_share(desktop, data, Json::array({"cpu", "mem", "network", "gpu", "fps", "disk"}),
                   settle, seconds);
    std::printf("readings off  %.2f %% of a core (GUI thread %.2f %%)\n", off.tree, off.gui);
    std::printf("readings on   %.2f %% of a core (GUI thread %.2f %%)\n", on.tree, on.gui);
    std::printf("difference    %+.2f %% of a core  (target under 1 %%)\n", on.tree - off.tree);
    std::printf("sampler threads and provider, readings on: %.2f %% of a core\n", on.readings);
    return 0;
}
