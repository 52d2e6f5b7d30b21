// The search path plus one `which("kyv")` on a home holding several nvm and
// fnm versions, Volta and pnpm: what every launch and every probe pays.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "pet/platform/node_tools.h"
#include "tests/support/bench_figures.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    const int rounds = pet::test::rounds_argument(argc, argv, 2000);
    char pattern[] = "/tmp/node-tools-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        return 1;
    }
    const fs::path home = pattern;
    for (int major = 10; major < 24; ++major) {
        fs::create_directories(home / ".nvm/versions/node" /
                               ("v" + std::to_string(major) + ".0.0") / "bin");
        fs::create_directories(home / ".local/share/fnm/node-versions" /
                               ("v" + std::to_string(major) + ".1.0") / "installation/bin");
    }
    fs::create_directories(home / ".volta/bin");
    fs::create_directories(home / ".local/share/pnpm");
    const fs::path kyv = home / ".local/share/pnpm/kyv";
    std::ofstream(kyv) << "#!/bin/sh\n";
    ::chmod(kyv.c_str(), 0755);

    pet::platform::NodeEnvironment env;
    env.home = home;
    env.variables = {{"PATH", "/usr/bin:/bin"}, {"VOLTA_HOME", (home / ".volta").string()}};
    bool found = true;
    const auto figures = pet::test::measure_rounds(
        rounds, [&](int) { found = pet::platform::which("kyv", env).has_value() && found; });
    std::printf(
        "augmented_path + which(\"kyv\"), %d rounds: median %.3f ms, p90 %.3f ms, "
        "p95 %.3f ms, worst %.3f ms%s\n",
        rounds, figures.median_ms, figures.p90_ms, figures.p95_ms, figures.worst_ms,
        found ? "" : " (NOT FOUND)");
    fs::remove_all(home);
    return found ? 0 : 1;
}
