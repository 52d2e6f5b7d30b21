// Finding pnpm on a populated home, as an install, a removal or the start-up
// self-check does: a dozen nvm and fnm versions, Volta and a global pnpm
// store, with pnpm installed into one nvm version the way npm installs it
// (a link in bin to the package's JS entry). Once found through that link,
// and once with no pnpm at all, which looks through every package folder.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <stdlib.h>

#include "pet/agent_link/pnpm_discovery.h"
#include "tests/support/bench_figures.h"

namespace fs = std::filesystem;

namespace {

void report(const char* name, int rounds, const pet::test::BenchFigures& figures, bool found) {
    std::printf(
        "find_pnpm_cli %-14s %d rounds: median %.3f ms, p90 %.3f ms, p95 %.3f ms, "
        "worst %.3f ms%s\n",
        name, rounds, figures.median_ms, figures.p90_ms, figures.p95_ms, figures.worst_ms,
        found ? " (found)" : " (none)");
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = pet::test::rounds_argument(argc, argv, 500);
    char pattern[] = "/tmp/pnpm-discovery-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        return 1;
    }
    const fs::path home = pattern;
    for (int major = 10; major < 24; ++major) {
        const fs::path nvm = home / ".nvm/versions/node" / ("v" + std::to_string(major) + ".0.0");
        fs::create_directories(nvm / "bin");
        fs::create_directories(nvm / "lib/node_modules/npm/bin");
        std::ofstream(nvm / "lib/node_modules/npm/bin/npm-cli.js") << "";
        fs::create_directories(home / ".local/share/fnm/node-versions" /
                               ("v" + std::to_string(major) + ".1.0") / "installation/bin");
    }
    fs::create_directories(home / ".volta/bin");
    fs::create_directories(home / ".local/share/pnpm/global/5/node_modules");

    pet::agent_link::NodeToolset tools;
    tools.env.home = home;
    tools.env.variables = {{"PATH", "/nowhere"},
                           {"HOME", home.string()},
                           {"NVM_DIR", (home / ".nvm").string()},
                           {"VOLTA_HOME", (home / ".volta").string()}};
    const auto measure = [&](const char* name) {
        tools.search_path = pet::platform::augmented_path(tools.env);
        tools.global_roots = pet::platform::global_node_modules_roots(tools.env);
        bool found = false;
        const auto figures = pet::test::measure_rounds(
            rounds, [&](int) { found = pet::agent_link::find_pnpm_cli(tools).has_value(); });
        report(name, rounds, figures, found);
        return found;
    };
    const bool none_found = measure("without pnpm,");

    const fs::path version = home / ".nvm/versions/node/v20.0.0";
    fs::create_directories(version / "lib/node_modules/pnpm/bin");
    std::ofstream(version / "lib/node_modules/pnpm/bin/pnpm.cjs") << "// pnpm\n";
    fs::create_symlink("../lib/node_modules/pnpm/bin/pnpm.cjs", version / "bin/pnpm");
    fs::permissions(version / "lib/node_modules/pnpm/bin/pnpm.cjs", fs::perms(0755));
    const bool found = measure("through a link,");

    fs::remove_all(home);
    return !none_found && found ? 0 : 1;
}
