// Time from launch to the first pet pixel on the screen: the real program on
// a virtual desktop with a compositing manager, started cold (fresh data and
// cache folders) and then warm (the same folders, second start). With
// --pets N the data folder is seeded with a restored set of N pets standing
// apart along the bottom of the screen, and the time until all of them show
// is measured too.
//
// The screen is read back continuously (one XGetImage of the root after the
// other), so a time is late by at most one read; the figure printed beside
// the results is the mean duration of a read.
//
//   build/tests/app/bench/first_pixel_bench [--rounds N] [--pets N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QImage>
#include <QRect>

#include "pet/base/cache_dir.h"
#include "pet/base/data_dir.h"
#include "pet/base/program_assets.h"
#include "pet/profiles/active_pet_set.h"
#include "pet/profiles/slot_profile_store.h"
#include "tests/app/bench/launch_timing.h"
#include "tests/support/slot_test_files.h"
#include "tests/support/temp_data_dir.h"
#include "tests/support/virtual_desktop.h"

namespace {
namespace fs = std::filesystem;
using pet::bench::Clock;
using pet::bench::seconds_since;
using pet::bench::seconds_text;
using pet::testing::foreground_box;
using pet::testing::PetProgram;
using pet::testing::VirtualDesktop;

constexpr double SHOW_BOUND_S = 600.0;

// A restored set of `pets` pets, each in its own band of the screen's width.
void seed_pets(int pets) {
    const fs::path dir = pet::data_dir();
    std::vector<int> active;
    for (int slot = 0; slot < pets; ++slot) {
        active.push_back(slot);
        pet::testing::put_json(pet::slot_profile_path(dir, slot),
                               {{"version", pet::PROFILE_FILE_VERSION},
                                {"rx", (slot + 0.5) / pets},
                                {"ry", 0.85},
                                {"scale", pets > 1 ? 0.5 : 0.72}});
    }
    pet::testing::put_json(pet::active_set_path(dir),
                           {{"version", pet::ACTIVE_SET_VERSION}, {"slots", active}});
}

// How many of the `pets` bands hold something other than the wallpaper.
int bands_showing(const QImage& shot, int pets) {
    int showing = 0;
    for (int band = 0; band < pets; ++band) {
        const int left = shot.width() * band / pets;
        const int right = shot.width() * (band + 1) / pets;
        if (foreground_box(shot, VirtualDesktop::wallpaper_colour(),
                           QRect(left, 0, right - left, shot.height()))) {
            ++showing;
        }
    }
    return showing;
}

// Clips that have a converted frame sequence, in the program's assets and
// in the per-user cache.
int converted_clips() {
    int count = 0;
    for (const fs::path& root : {pet::program_assets_dir() / "characters", pet::cache_dir_path()}) {
        std::error_code error;
        for (auto it = fs::recursive_directory_iterator(root, error);
             !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
            const std::string path = it->path().string();
            if (it->path().filename() == "meta.json" &&
                path.find("frameseq") != std::string::npos &&
                path.find(".tmp/") == std::string::npos) {
                ++count;
            }
        }
    }
    return count;
}

struct Start {
    std::optional<double> first_pixel;
    std::optional<double> all_pets;
    int converted = 0;
};

Start measure_start(VirtualDesktop& desktop, const pet::testing::TempDataDir& data, int pets,
                    std::vector<double>& read_times) {
    Start result;
    result.converted = converted_clips();
    const Clock::time_point launched = Clock::now();
    PetProgram program(desktop, data);
    while (seconds_since(launched) < SHOW_BOUND_S && program.running()) {
        const Clock::time_point read_start = Clock::now();
        const QImage shot = desktop.grab();
        read_times.push_back(seconds_since(read_start));
        const double at = seconds_since(launched);
        if (!result.first_pixel && foreground_box(shot, VirtualDesktop::wallpaper_colour())) {
            result.first_pixel = at;
        }
        if (result.first_pixel && (pets <= 1 || bands_showing(shot, pets) == pets)) {
            result.all_pets = at;
            break;
        }
    }
    pet::bench::end_on_bare_desktop(program, desktop, "the program");
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 3;
    int pets = 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--rounds") {
            rounds = std::max(1, std::atoi(argv[i + 1]));
        } else if (option == "--pets") {
            pets = std::clamp(std::atoi(argv[i + 1]), 1, 129);
        } else {
            std::fprintf(stderr, "usage: %s [--rounds N] [--pets N]\n", argv[0]);
            return 2;
        }
    }
    VirtualDesktop desktop;
    if (!desktop.ok()) {
        std::fprintf(stderr, "the virtual desktop did not come up\n");
        return 1;
    }
    std::printf("launch to first pet pixel, %s; %d pet(s), %d round(s)\n",
                PetProgram::program_file().c_str(), pets, rounds);
    std::printf("%-6s %-5s %14s %12s %18s\n", "round", "start", "first pixel s",
                pets > 1 ? "all pets s" : "", "frame sequences");
    std::vector<double> read_times;
    for (int round = 1; round <= rounds; ++round) {
        pet::testing::TempDataDir data;
        if (pets > 1) {
            seed_pets(pets);
        }
        for (const char* start : {"cold", "warm"}) {
            const Start result = measure_start(desktop, data, pets, read_times);
            std::printf("%-6d %-5s %14s %12s %18d\n", round, start,
                        seconds_text(result.first_pixel).c_str(),
                        pets > 1 ? seconds_text(result.all_pets).c_str() : "", result.converted);
            std::fflush(stdout);
        }
    }
    double total = 0.0;
    for (const double t : read_times) {
        total += t;
    }
    std::printf("one screen read: %.0f ms on average\n",
                read_times.empty() ? 0.0 : 1000.0 * total / double(read_times.size()));
    return 0;
}
