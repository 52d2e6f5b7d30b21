// A host home, a shipped plug-in and a search path of fake tools for the
// bridge installation's tests. Nothing of the machine's own Node.js setup
// is seen: the search path holds only the folder `bin_` and the global
// package folders are none, so a test chooses which of the fake pnpm, npm
// (tests/fakes/bin) and node it offers.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "pet/agent_link/bridge_install.h"
#include "pet/base/json_dialect.h"
#include "tests/support/temp_data_dir.h"

namespace pet::agent_link::testing {

class BridgeFixture : public pet::testing::DataDirTest {
  protected:
    BridgeFixture();

    // Copies the fake tool tests/fakes/bin/<name> into `bin_`.
    void offer_fake(const std::string& name) const;
    // A `node` in `bin_` that runs the machine's Node.js.
    void offer_node() const;
    void offer_fake_pnpm() const { offer_fake("pnpm"); }

    NodeToolset tools() const;
    BridgeSetup setup() const;
    KyvBridgeInstaller installer() const { return KyvBridgeInstaller(setup()); }

    // profiles/<name>/package.json with `manifest`.
    std::filesystem::path make_profile(const std::string& name, const json::Json& manifest) const;
    json::Json manifest_of(const std::string& name) const;
    std::filesystem::path profile(const std::string& name) const {
        return home_ / "profiles" / name;
    }

    struct PnpmStart {
        std::vector<std::string> argv;
        std::string cwd;
    };
    std::vector<PnpmStart> pnpm_starts() const;
    std::vector<std::string> npm_starts() const;

    std::filesystem::path bin_;
    std::filesystem::path home_;       // the host's home (KYV_HOME)
    std::filesystem::path user_home_;  // the user's home
    std::filesystem::path plugin_;     // the shipped plug-in, version 0.13.0
    std::filesystem::path pnpm_log_;
    std::filesystem::path npm_log_;
};

json::Json plugin_manifest(const json::Json& dependencies, const json::Json& bundles);

}  // namespace pet::agent_link::testing
