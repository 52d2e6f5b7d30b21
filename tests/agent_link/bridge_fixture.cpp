#include "tests/agent_link/bridge_fixture.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace pet::agent_link::testing {

namespace fs = std::filesystem;
using json::Json;

namespace {

std::vector<std::string> lines_of(const fs::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

}  // namespace

BridgeFixture::BridgeFixture()
    : bin_(data_.root() / "bin"),
      home_(data_.root() / "kyv-home"),
      user_home_(data_.root() / "home"),
      plugin_(data_.root() / "program/integrations/kyv-pet-bridge"),
      pnpm_log_(data_.root() / "pnpm.log"),
      npm_log_(data_.root() / "npm.log") {
    fs::create_directories(bin_);
    fs::create_directories(user_home_);
    data_.write_file("program/integrations/kyv-pet-bridge/package.json",
                     R"({"name": "@kyv-pet/bridge", "version": "0.13.0"})");
}

void BridgeFixture::offer_fake(const std::string& name) const {
    // A copy: a link would show discovery the folder of every fake.
    fs::copy_file(fs::path(PET_FAKES_BIN_DIR) / name, bin_ / name);
}

void BridgeFixture::offer_node() const {
    const fs::path node = bin_ / "node";
    std::ofstream(node) << "#!/bin/sh\nexec /usr/bin/node \"$@\"\n";
    fs::permissions(node, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

NodeToolset BridgeFixture::tools() const {
    NodeToolset tools;
    tools.env.home = user_home_;
    tools.env.variables = {{"HOME", user_home_.string()},
                           {"FAKE_PNPM_LOG", pnpm_log_.string()},
                           {"FAKE_NPM_LOG", npm_log_.string()},
                           {"FAKE_NPM_GLOBAL_BIN", bin_.string()},
                           {"FAKE_NPM_PNPM", (fs::path(PET_FAKES_BIN_DIR) / "pnpm").string()}};
    tools.search_path = bin_.string();
    return tools;
}

BridgeSetup BridgeFixture::setup() const {
    BridgeSetup setup;
    setup.profile_home = home_;
    setup.plugin_dir = plugin_;
    setup.tools = tools();
    setup.run_limit_s = 60;
    return setup;
}

fs::path BridgeFixture::make_profile(const std::string& name, const Json& manifest) const {
    const fs::path dir = profile(name);
    fs::create_directories(dir);
    std::ofstream(dir / "package.json") << json::dump(manifest) << "\n";
    return dir;
}

Json BridgeFixture::manifest_of(const std::string& name) const {
    return json::parse(pet::testing::read_file(profile(name) / "package.json"));
}

std::vector<BridgeFixture::PnpmStart> BridgeFixture::pnpm_starts() const {
    std::vector<PnpmStart> starts;
    for (const std::string& line : lines_of(pnpm_log_)) {
        const Json start = json::parse(line);
        starts.push_back(
            {start["argv"].get<std::vector<std::string>>(), start["cwd"].get<std::string>()});
    }
    return starts;
}

std::vector<std::string> BridgeFixture::npm_starts() const {
    return lines_of(npm_log_);
}

Json plugin_manifest(const Json& dependencies, const Json& bundles) {
    Json manifest = {{"name", "kyv-profile"}, {"dependencies", dependencies}};
    manifest["kyv"] = {{"profile", {{"bundles", bundles}}}};
    return manifest;
}

}  // namespace pet::agent_link::testing
