#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pet/base/data_dir.h"
#include "pet/base/json_dialect.h"
#include "pet/config/config.h"
#include "tests/support/captured_log.h"
#include "tests/support/fake_credential_store.h"
#include "tests/support/temp_data_dir.h"

namespace fs = std::filesystem;

namespace {

using pet::Config;
using pet::json::Json;

class ConfigSaveLimitsTest : public pet::testing::DataDirTest {
  protected:
    fs::path base() const { return data_.config_home(); }
    fs::path dir() const { return base() / pet::app_folder_name(); }
    fs::path config_file() const { return dir() / "config.json"; }

    std::unique_ptr<Config> open() { return std::make_unique<Config>(base(), "", store_); }

    std::vector<std::string> files_in_dir() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    std::shared_ptr<pet::testing::FakeCredentialStore> store_ =
        std::make_shared<pet::testing::FakeCredentialStore>();
};

Json nested_lists(int depth) {
    Json value = Json::array();
    for (int level = 1; level < depth; ++level) {
        value = Json::array({std::move(value)});
    }
    return value;
}

// A value the file's reader would refuse, or read back as another, must
// not replace a good file: the next start would find it corrupt and lose
// every setting.
TEST_F(ConfigSaveLimitsTest, AValueTheReaderWouldNotReadBackFailsTheSaveAndKeepsTheOldFile) {
    const struct {
        const char* what;
        Json value;
    } cases[] = {
        // Under the top-level object this is one level past the limit.
        {"nested deeper than the reader goes", nested_lists(pet::json::MAX_NESTING_DEPTH)},
        {"names one repair makes equal", Json{{"k\xFF", 1}, {"k\xFE", 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir());
        auto config = open();
        config->set("pet_opacity", 70);
        ASSERT_TRUE(config->save());
        const std::string before = pet::testing::read_file(config_file());
        const std::vector<std::string> files_before = files_in_dir();

        config->set("future_key", c.value);
        pet::testing::CapturedLog log;
        EXPECT_FALSE(config->save());
        EXPECT_EQ(log.count_containing("保存配置失败"), 1);

        EXPECT_TRUE(pet::testing::read_file(config_file()) == before) << "the old file stays";
        EXPECT_EQ(files_in_dir(), files_before) << "no temporary file is left";
        auto again = open();
        EXPECT_EQ(again->get("pet_opacity"), 70);
        EXPECT_FALSE(again->contains("future_key"));
    }
}

}  // namespace
