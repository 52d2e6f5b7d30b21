#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pet/base/logging.h"
#include "pet/config_schema/config_groups.h"
#include "pet/island/island_components.h"
#include "tests/support/temp_data_dir.h"

namespace {

namespace fs = std::filesystem;
namespace island = pet::island;
using pet::json::Json;

// Components under two roots of a private folder, named through
// KYV_PET_ISLAND_EXTENSION_DIRS.
class IslandComponents : public pet::testing::DataDirTest {
  protected:
    void SetUp() override {
        user_ = data_.root() / "user";
        program_ = data_.root() / "program";
        const std::string roots = user_.string() + ":  :" + program_.string();
        ::setenv(island::EXTENSION_DIRS_ENV, roots.c_str(), 1);
        island::reset_cache();
    }
    void TearDown() override {
        ::unsetenv(island::EXTENSION_DIRS_ENV);
        island::reset_cache();
    }

    // A component folder with a manifest (and a provider file unless told
    // otherwise).
    fs::path add(const fs::path& root, const std::string& folder, const Json& manifest,
                 bool with_provider = true) {
        return add_raw(root, folder, pet::json::dump(manifest), with_provider);
    }
    fs::path add_raw(const fs::path& root, const std::string& folder, const std::string& text,
                     bool with_provider = true) {
        const fs::path dir = root / folder;
        fs::create_directories(dir);
        std::ofstream(dir / island::MANIFEST_FILE_NAME, std::ios::binary) << text;
        if (with_provider) {
            std::ofstream(dir / "provider.py") << "def read(): return 1\n";
        }
        return dir;
    }
    static Json manifest(const std::string& id) {
        return Json{{"id", id}, {"max_text", "99.9°C"}, {"provider", "provider.py"}};
    }
    static std::vector<std::string> ids() {
        std::vector<std::string> out;
        for (const auto& declaration : island::declarations()) {
            out.push_back(declaration.segment_id);
        }
        return out;
    }

    fs::path user_;
    fs::path program_;
};

TEST_F(IslandComponents, NoRootsGivesOnlyBuiltInIds) {
    EXPECT_TRUE(island::declarations().empty());
    EXPECT_TRUE(island::rejected().empty());
    EXPECT_EQ(island::allowed_metric_ids(), island::builtin_segment_ids());
    EXPECT_EQ(island::allowed_metric_ids().size(), 5u);
}

TEST_F(IslandComponents, RootsFromEnvironmentOrDefaults) {
    EXPECT_EQ(island::roots(), (std::vector<fs::path>{user_, program_}));
    ::setenv(island::EXTENSION_DIRS_ENV, " : ", 1);
    const auto defaults = island::roots();
    ASSERT_EQ(defaults.size(), 2u);
    EXPECT_EQ(defaults[0], island::user_root());
    EXPECT_EQ(defaults[0].filename(), "island-extensions");
    EXPECT_EQ(defaults[1], island::project_root());
}

TEST_F(IslandComponents, DeclaresComponentsInScanOrderFirstIdWins) {
    add(user_, "B", manifest("weather"));
    add(user_, "a", manifest("temp"));
    add(program_, "z", manifest("weather"));
    fs::create_directories(user_ / "not-a-component");
    EXPECT_EQ(ids(), (std::vector<std::string>{"temp", "weather"}));
    const auto rejected = island::rejected();
    ASSERT_EQ(rejected.size(), 1u);
    EXPECT_EQ(rejected[0].path, (program_ / "z" / island::MANIFEST_FILE_NAME).string());
    EXPECT_EQ(rejected[0].reason,
              "id 'weather' 与 " + (user_ / "B" / island::MANIFEST_FILE_NAME).string() + " 重复");
    EXPECT_EQ(island::allowed_metric_ids().count("weather"), 1u);
    EXPECT_EQ(island::allowed_metric_ids().count("temp"), 1u);
}

TEST_F(IslandComponents, MissingProviderStaysDeclared) {
    Json m = manifest("gpu_temp");
    m["provider"] = "./sub/p.py";
    add(user_, "c", m, /*with_provider=*/false);
    const auto declaration = island::declaration_for("gpu_temp");
    ASSERT_TRUE(declaration);
    EXPECT_FALSE(declaration->provider_present);
    EXPECT_EQ(declaration->provider, "sub/p.py");
    EXPECT_EQ(declaration->read_entry, "read");
    EXPECT_EQ(declaration->format_entry, "format_value");
    EXPECT_EQ(island::declared_provider_missing("gpu_temp"),
              "组件暂缺：找不到 provider 文件 sub/p.py");
    EXPECT_EQ(island::allowed_metric_ids().count("gpu_temp"), 1u);

    // The provider comes back: seen at the next call, without a manifest change.
    fs::create_directories(user_ / "c" / "sub");
    std::ofstream(user_ / "c" / "sub" / "p.py") << "x";
    EXPECT_TRUE(island::declaration_for("gpu_temp")->provider_present);
    EXPECT_EQ(island::declared_provider_missing("gpu_temp"), "");
    EXPECT_EQ(island::provider_source_key("gpu_temp").size, 1);
    EXPECT_EQ(island::provider_source_key("cpu"), island::ProviderVersionKey{});
}

TEST_F(IslandComponents, RefusesInvalidManifests) {
    const std::string bom = "\xEF\xBB\xBF";
    struct Case {
        std::string folder;
        std::string text;
        std::string reason_start;
    };
    const auto with = [](Json m, const char* key, Json value) {
        m[key] = std::move(value);
        return pet::json::dump(m);
    };
    const Json base = manifest("ok_id");
    const std::vector<Case> cases = {
        {"bom", bom + pet::json::dump(base), "清单不是合法 JSON：SyntaxError: "},
        {"array", "[1]", "清单必须是 JSON 对象，收到 array"},
        {"misspelt", with(base, "lable", "x"),
         "清单有未知字段（拼错字段名不许静默丢弃）：['lable']"},
        {"no_provider", with(base, "provider", " "), "缺少 provider（组件目录内的相对文件名）"},
        {"dotdot", with(base, "provider", "../p"), "provider 必须是组件目录内的相对路径：'../p'"},
        {"rooted", with(base, "provider", "/p"), "provider 必须是组件目录内的相对路径：'/p'"},
        {"drive", with(base, "provider", "C:\\p"), "provider 必须是组件目录内的相对路径："},
        {"read", with(base, "read", " "), "read 必须是非空字符串（provider 里的属性名）"},
        {"format", with(base, "format", 3), "format 必须是非空字符串（provider 里的属性名）"},
        {"builtin", with(base, "id", "cpu"),
         "声明非法：段 id 'cpu' 是内置段保留字（第三方段不得占用）"},
        {"long", with(base, "id", std::string(33, 'i')), "声明非法：段 id 超过 32 字符："},
        {"blank", with(base, "id", "a b"), "声明非法：段 id 不能含空白：'a b'"},
        {"id_type", with(base, "id", 5), "声明非法：段 id 必须是 str，收到 number"},
        {"no_max", with(base, "max_text", 0), "声明非法：段 'ok_id' 缺少 max_text"},
        {"two_lines", with(base, "unit", "a\nb"),
         "声明非法：段契约：unit 必须单行（禁止 \\n / \\r）：'a\\nb'"},
        {"desc", with(base, "thresholds", Json::array({85, 70})),
         "声明非法：段 'ok_id' 的阈值必须是 warn < crit"},
        {"equal", with(base, "thresholds", Json::array({70, 70})),
         "声明非法：段 'ok_id' 的阈值必须是 warn < crit"},
        {"one", with(base, "thresholds", Json::array({70})),
         "声明非法：段 'ok_id' 的 thresholds 必须是 (warn, crit) 两个数"},
    };
    for (const Case& c : cases) {
        add_raw(user_, c.folder, c.text);
    }
    EXPECT_TRUE(island::declarations().empty());
    const auto rejected = island::rejected();
    ASSERT_EQ(rejected.size(), cases.size());
    for (const auto& rejection : rejected) {
        const std::string folder = fs::path(rejection.path).parent_path().filename().string();
        const auto match = std::find_if(cases.begin(), cases.end(),
                                        [&](const Case& c) { return c.folder == folder; });
        ASSERT_NE(match, cases.end());
        EXPECT_EQ(rejection.reason.rfind(match->reason_start, 0), 0u)
            << folder << ": " << rejection.reason;
    }
}

TEST_F(IslandComponents, NormalisesAcceptedFields) {
    Json m = manifest("net_ping");
    m["label"] = "1234567";
    m["thresholds"] = Json::array({"70", 85});
    m["unit"] = nullptr;
    m["detail"] = 12;
    m["read"] = " sample ";
    add(user_, "p", m);
    const auto declaration = island::declaration_for("net_ping");
    ASSERT_TRUE(declaration);
    EXPECT_EQ(declaration->label, "123456");
    ASSERT_TRUE(declaration->thresholds);
    EXPECT_EQ(declaration->thresholds->first, 70.0);
    EXPECT_EQ(declaration->thresholds->second, 85.0);
    EXPECT_EQ(declaration->unit, "");
    EXPECT_EQ(declaration->detail, "12");
    EXPECT_EQ(declaration->read_entry, "sample");
    EXPECT_TRUE(declaration->provider_present);
}

TEST_F(IslandComponents, CacheRenewsWhenManifestsChange) {
    add(user_, "a", manifest("one"));
    EXPECT_EQ(ids(), (std::vector<std::string>{"one"}));
    // Edited in place (size changes), a folder added, then removed.
    add(user_, "a", manifest("one_renamed"));
    add(user_, "b", manifest("two"));
    EXPECT_EQ(ids(), (std::vector<std::string>{"one_renamed", "two"}));
    fs::remove_all(user_ / "b");
    EXPECT_EQ(ids(), (std::vector<std::string>{"one_renamed"}));
    EXPECT_EQ(island::allowed_metric_ids().count("two"), 0u);
}

TEST_F(IslandComponents, MetricsCleanerAdmitsDeclaredIds) {
    add(user_, "w", manifest("weather"), /*with_provider=*/false);
    EXPECT_EQ(pet::config::clean_island_metrics(Json::array({"weather", "cpu", "gone", "weather"})),
              Json::array({"weather", "cpu"}));
    EXPECT_EQ(pet::config::clean_island_metrics("cpu"), Json::array());
}

}  // namespace
