#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pet/base/config_write_lock.h"
#include "pet/base/data_dir.h"
#include "pet/base/json_dialect.h"
#include "pet/config/config.h"
#include "pet/config/typed_config_read.h"
#include "pet/config_schema/config_keys.h"
#include "pet/config_schema/config_merge.h"
#include "pet/profiles/slot_profile_store.h"
#include "tests/support/captured_log.h"
#include "tests/support/child_process.h"
#include "tests/support/fake_credential_store.h"
#include "tests/support/temp_data_dir.h"

namespace fs = std::filesystem;

namespace {

using pet::Config;
using pet::json::Json;
using pet::testing::CapturedLog;
using pet::testing::ChildProcess;
using pet::testing::FakeCredentialStore;

constexpr const char* STALE_SNAPSHOT = "配置快照早于 reset，需 reload 后重新编辑";
constexpr const char* STALE_DRAFTS = "reset 前的未保存草稿不能绑定到新代次";

// Children get no credential store: nothing they do needs one.
std::shared_ptr<FakeCredentialStore> no_store() {
    auto store = std::make_shared<FakeCredentialStore>();
    store->is_available = false;
    return store;
}

class ConfigStoreTest : public pet::testing::DataDirTest {
  protected:
    fs::path base() const { return data_.config_home(); }
    fs::path dir() const { return base() / pet::app_folder_name(); }
    fs::path config_file() const { return dir() / "config.json"; }

    std::unique_ptr<Config> open(const std::string& identity = "") {
        return std::make_unique<Config>(base(), identity, store_);
    }
    void write_config(const std::string& text) const {
        fs::create_directories(dir());
        data_.write_file(fs::relative(config_file(), data_.root()), text);
    }
    Json read_config() const { return pet::json::parse(pet::testing::read_file(config_file())); }
    int corrupt_copies() const {
        int count = 0;
        for (const auto& entry : fs::directory_iterator(dir())) {
            count += entry.path().filename().string().rfind("config.json.corrupt-", 0) == 0;
        }
        return count;
    }

    std::shared_ptr<FakeCredentialStore> store_ = std::make_shared<FakeCredentialStore>();
};

PET_TEST_CHILD(config_other_writer) {
    Config other(fs::path(args.at(0)), std::string(), no_store());
    other.set("on_top", false);
    other.set("pet_opacity", 80);
    Json chat = other.get("chat");
    chat["providers"].erase("extra");
    other.set("chat", chat);
    return other.save() ? 0 : 1;
}

TEST_F(ConfigStoreTest, TwoProcessesSavingOneFileKeepEachOthersChanges) {
    {
        auto setup = open();
        Json chat = setup->get("chat");
        chat["providers"]["extra"] =
            Json{{"name", "Extra"}, {"model", "m"}, {"api_key_ref", "provider/extra"}};
        setup->set("chat", chat);
        ASSERT_TRUE(setup->save());
    }
    auto mine = open();  // loaded before the other process saves
    auto other = ChildProcess::start("config_other_writer", {base().string()});
    ASSERT_EQ(other.wait_for(60.0), 0);

    mine->set("no_move", true);
    mine->set("pet_opacity", 60);
    ASSERT_TRUE(mine->save());

    const Json file = read_config();
    EXPECT_EQ(file["on_top"], false) << "the other process's change stays";
    EXPECT_EQ(file["no_move"], true);
    EXPECT_EQ(file["pet_opacity"], 60) << "the later save wins";
    EXPECT_FALSE(file["chat"]["providers"].contains("extra")) << "a deleted member stays deleted";
    EXPECT_TRUE(file["chat"]["providers"].contains("openai-main"));
}

PET_TEST_CHILD(config_full_reset) {
    Config other(fs::path(args.at(0)), std::string(), no_store());
    return other.reset_to_defaults() ? 0 : 1;
}

TEST_F(ConfigStoreTest, AfterAnotherProcessResetsUnsavedEditsMustBeDiscarded) {
    write_config(R"({"version": 4, "pet_opacity": 90, "future_key": 7})");
    auto clean = open();
    auto editing = open();
    editing->set("pet_opacity", 50);

    auto other = ChildProcess::start("config_full_reset", {base().string()});
    ASSERT_EQ(other.wait_for(60.0), 0);
    EXPECT_FALSE(read_config().contains("future_key")) << "a full reset writes memory only";

    CapturedLog log;
    EXPECT_FALSE(editing->save());
    EXPECT_EQ(log.count_containing(STALE_SNAPSHOT), 1);
    EXPECT_FALSE(editing->reload());
    EXPECT_EQ(log.count_containing(STALE_DRAFTS), 1);
    EXPECT_EQ(editing->get("pet_opacity"), 50) << "the edits stay in memory until discarded";

    // A store without edits simply takes the new generation.
    EXPECT_TRUE(clean->reload());
    EXPECT_EQ(clean->get("pet_opacity"), 100);
    clean->set("on_top", false);
    EXPECT_TRUE(clean->save());

    const auto [verified, path] = editing->discard_unsaved_drafts();
    EXPECT_TRUE(verified);
    EXPECT_EQ(path, "");
    EXPECT_EQ(editing->get("pet_opacity"), 100);
    editing->set("pet_opacity", 40);
    EXPECT_TRUE(editing->save());
    EXPECT_EQ(read_config()["pet_opacity"], 40);
    EXPECT_EQ(read_config()["on_top"], false);
}

TEST_F(ConfigStoreTest, UnknownTopLevelKeysSurviveMergesAndGoOnAFullReset) {
    write_config(R"({"version": 4, "future_key": {"a": 1}})");
    auto first = open();
    auto second = open();
    first->set("on_top", false);
    ASSERT_TRUE(first->save());
    second->set("no_move", true);
    ASSERT_TRUE(second->save());
    EXPECT_EQ(read_config()["future_key"], Json::parse(R"({"a": 1})"));
    EXPECT_FALSE(first->contains("future_key")) << "not loaded into memory";

    ASSERT_TRUE(first->reset_to_defaults());
    EXPECT_FALSE(read_config().contains("future_key"));
    EXPECT_EQ(read_config()["on_top"], true);
}

TEST_F(ConfigStoreTest, ACorruptFileLoadsAsDefaultsAndIsNeverOverwritten) {
    const std::string broken = R"({"pet_opacity": 20,)";
    write_config(broken);
    CapturedLog log;
    auto config = open();
    EXPECT_EQ(config->get("pet_opacity"), 100);
    EXPECT_EQ(corrupt_copies(), 1);

    config->set("pet_opacity", 30);
    EXPECT_FALSE(config->save());
    EXPECT_EQ(log.count_containing("拒绝覆盖不可信配置（corrupt）"), 1);
    EXPECT_EQ(config->get("pet_opacity"), 30) << "the change stays in memory";
    EXPECT_FALSE(config->reset_to_defaults());
    EXPECT_EQ(pet::testing::read_file(config_file()), broken);
    EXPECT_EQ(corrupt_copies(), 1);
}

TEST_F(ConfigStoreTest, ARereadCorruptFileIsCopiedOncePerContent) {
    write_config(R"({"pet_opacity": 20,)");
    auto config = open();
    // Apart by more than a millisecond, so that copies made at each reload
    // could not collide by name.
    for (int i = 0; i < 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_FALSE(config->reload());
    }
    EXPECT_FALSE(open()->reload()) << "another store of this process";
    EXPECT_EQ(corrupt_copies(), 1);

    // A different broken content is new evidence, even within the same
    // millisecond.
    write_config(R"({"pet_opacity": 30,)");
    EXPECT_FALSE(config->reload());
    EXPECT_FALSE(config->reload());
    EXPECT_EQ(corrupt_copies(), 2);
}

TEST_F(ConfigStoreTest, APlaintextKeyMovesIntoTheCredentialStoreAndOutOfTheFile) {
    write_config(R"({"version": 4, "chat": {"providers": {
        "openai-main": {"api_key": "sk-main"},
        "other": {"api_key": "sk-other", "api_key_ref": "provider/openai-main"}}}})");
    store_->entries["provider/other"] = "sk-already-there";
    auto config = open();

    EXPECT_EQ(store_->entries["provider/openai-main"], "sk-main");
    EXPECT_EQ(store_->entries["provider/other"], "sk-already-there") << "never overwritten";
    const Json chat = config->get("chat");
    EXPECT_FALSE(chat["providers"]["openai-main"].contains("api_key"));
    EXPECT_FALSE(chat["providers"]["other"].contains("api_key"));
    EXPECT_EQ(config->resolve_api_key(*config->chat_settings().provider("openai-main")), "sk-main");

    ASSERT_TRUE(config->save());
    const std::string text = pet::testing::read_file(config_file());
    EXPECT_EQ(text.find("sk-"), std::string::npos) << text;
    EXPECT_EQ(read_config()["chat"]["providers"]["other"]["api_key_ref"], "provider/other");
}

TEST_F(ConfigStoreTest, APlaintextKeyStaysInTheFileUntilItIsStored) {
    for (const bool available : {false, true}) {
        SCOPED_TRACE(available ? "storing fails" : "no credential store");
        write_config(
            R"({"version": 4, "chat": {"providers": {"openai-main": {"api_key": "sk-file"}}}})");
        store_->is_available = available;
        store_->refuse_writes = true;
        CapturedLog log;
        auto config = open();
        EXPECT_EQ(config->get("chat")["providers"]["openai-main"]["api_key"], "sk-file");
        EXPECT_EQ(config->resolve_api_key(*config->chat_settings().provider("openai-main")),
                  "sk-file");

        // A key typed in while the store cannot take it is never written.
        pet::chat::ChatSettings settings = config->chat_settings();
        pet::chat::ProviderConfig typed("typed");
        typed.api_key = "sk-typed";
        settings.providers.push_back(typed);
        config->set_chat_settings(settings);
        config->set("pet_opacity", 70);
        ASSERT_TRUE(config->save());
        ASSERT_TRUE(config->save());
        const Json file = read_config();
        EXPECT_EQ(file["chat"]["providers"]["openai-main"]["api_key"], "sk-file");
        EXPECT_FALSE(file["chat"]["providers"]["typed"].contains("api_key"));
        EXPECT_EQ(log.count_containing("明文 API Key 暂留在配置文件中"), 1);

        // Once the store takes it, the key leaves the file.
        store_->is_available = true;
        store_->refuse_writes = false;
        auto later = open();
        ASSERT_TRUE(later->save());
        EXPECT_EQ(store_->entries["provider/openai-main"], "sk-file");
        EXPECT_EQ(pet::testing::read_file(config_file()).find("sk-file"), std::string::npos);
        store_->entries.clear();
        fs::remove_all(dir());
    }
}

TEST_F(ConfigStoreTest, TheCredentialStoreIsCalledOutsideTheLockAndCannotReenterTheSave) {
    write_config(
        R"({"version": 4, "chat": {"providers": {"openai-main": {"api_key": "sk-file"}}}})");
    store_->refuse_writes = true;
    auto config = open();  // the key stays in the file until a save stores it
    store_->refuse_writes = false;

    int calls = 0;
    int calls_under_lock = 0;
    std::vector<bool> inner_saves;
    bool inside = false;
    store_->on_call = [&] {
        if (inside) {
            return;  // the inner save's own calls, were it let through
        }
        inside = true;
        ++calls;
        // Another thread waits for the lock like another process: at once
        // unless this thread holds it.
        std::thread probe([&] {
            try {
                pet::config_write_lock lock(dir(), 0.0);
            } catch (const pet::WriteLockTimeout&) {
                ++calls_under_lock;
            }
        });
        probe.join();
        // What an event handled by the store's nested event loop may do.
        config->set("pet_opacity", 55);
        inner_saves.push_back(config->save());
        inside = false;
    };
    CapturedLog log;
    ASSERT_TRUE(config->save());
    store_->on_call = nullptr;

    EXPECT_GT(calls, 0);
    EXPECT_EQ(calls_under_lock, 0);
    EXPECT_EQ(inner_saves, std::vector<bool>(calls, false));
    EXPECT_EQ(log.count_containing("凭据库调用未返回，暂不保存配置"), calls);
    EXPECT_EQ(store_->entries["provider/openai-main"], "sk-file");
    EXPECT_EQ(pet::testing::read_file(config_file()).find("sk-file"), std::string::npos);
    EXPECT_EQ(read_config()["pet_opacity"], 55) << "the change made meanwhile is saved too";
    EXPECT_FALSE(config->has_local_changes());
}

TEST_F(ConfigStoreTest, AFileRemovedAfterAFullResetCanBeSavedAgain) {
    ASSERT_TRUE(open()->reset_to_defaults());
    fs::remove(config_file());
    auto later = open();
    later->set("on_top", false);
    EXPECT_TRUE(later->save());
    EXPECT_EQ(read_config()["on_top"], false);
}

// A save that creates the file writes what was set, not every default: an
// undecided value (null) must stay absent for the next start to decide it.
TEST_F(ConfigStoreTest, ASaveThatCreatesTheFileWritesOnlyWhatWasSet) {
    auto config = open();
    config->set("on_top", false);
    Json look = config->get("context_menu_appearance");
    look["corner_radius"] = 6;
    config->set("context_menu_appearance", look);
    ASSERT_EQ(config->get("context_menu_appearance"), look);
    ASSERT_TRUE(config->save());
    const Json file = read_config();
    EXPECT_TRUE(pet::config::same_json(file, Json{{"version", pet::config::CONFIG_FORMAT_VERSION},
                                                  {"on_top", false},
                                                  {"context_menu_appearance", look}}))
        << file.dump() << "\na changed group goes whole";
    EXPECT_EQ(open()->get("context_menu_appearance"), look);
}

// Runs against the session's Secret Service (the chat tests' keyring
// wrapper starts one); skipped where there is none.
TEST_F(ConfigStoreTest, KeyringAPlaintextKeyMovesIntoTheSecretService) {
    const auto keyring = pet::system_credential_store();
    if (!keyring->available()) {
        // Under the keyring wrapper a missing Secret Service is a failure.
        ASSERT_EQ(std::getenv("PET_TEST_KEYRING"), nullptr);
        GTEST_SKIP() << "no Secret Service in this session";
    }
    const std::string id = "config-test-" + std::to_string(::getpid());
    const std::string key = "sk-keyring-" + std::to_string(::time(nullptr));
    write_config(R"({"version": 4, "chat": {"providers": {")" + id + R"(": {"api_key": ")" + key +
                 R"("}}}})");
    Config config(base(), std::string(), keyring);
    EXPECT_EQ(keyring->get("provider/" + id), key);
    ASSERT_TRUE(config.save());
    EXPECT_EQ(pet::testing::read_file(config_file()).find(key), std::string::npos);
    EXPECT_EQ(config.resolve_api_key(*config.chat_settings().provider(id)), key);
}

TEST_F(ConfigStoreTest, ARawSlotViewNeverWritesItsProfileWhole) {
    auto slot = open("slot-3");
    EXPECT_EQ(slot->path(), dir() / "config-slot-3.json");
    slot->set("pet_opacity", 10);
    CapturedLog log;
    EXPECT_FALSE(slot->save());
    EXPECT_FALSE(fs::exists(slot->path()));
    EXPECT_EQ(log.count_containing("raw slot Config 禁止整表写"), 1);
    EXPECT_THROW(Config(base(), std::string("../x"), store_), std::invalid_argument);
}

TEST_F(ConfigStoreTest, FlatChatFieldsOfOlderFilesFoldIntoTheChatGroup) {
    write_config(R"({"version": 2, "chat_api_url": "https://example.test", "chat_model": "m1",
                     "chat_enabled": false})");
    auto config = open();
    const Json chat = config->get("chat");
    EXPECT_EQ(chat["providers"]["openai-main"]["base_url"], "https://example.test");
    EXPECT_EQ(chat["providers"]["openai-main"]["model"], "m1");
    EXPECT_EQ(chat["enabled"], false);

    ASSERT_TRUE(config->save());
    const Json file = read_config();
    EXPECT_EQ(file["chat"]["providers"]["openai-main"]["base_url"], "https://example.test");
    EXPECT_EQ(file["chat"]["enabled"], false);
    for (const char* flat : {"chat_api_url", "chat_model", "chat_enabled"}) {
        EXPECT_FALSE(file.contains(flat)) << flat;
    }
    EXPECT_EQ(file["version"], 4);
}

TEST_F(ConfigStoreTest, AVersionOneScaleIsResetAndTheFirstSaveCreatesTheSlotZeroProfile) {
    write_config(R"({"version": 1, "scale": 1.0, "on_top": false})");
    auto config = open();
    const double default_scale = pet::config::initial_config_data()["scale"].get<double>();
    EXPECT_EQ(config->get("scale"), default_scale);
    ASSERT_FALSE(pet::slot_profile_exists(dir(), 0));

    ASSERT_TRUE(config->save());
    const pet::SlotProfile profile = pet::read_slot_profile(dir(), 0);
    ASSERT_EQ(profile.status, pet::JsonReadStatus::Ok);
    EXPECT_EQ(profile.data["scale"], default_scale);
    const Json file = read_config();
    for (std::string_view key : pet::config::per_pet_keys()) {
        EXPECT_FALSE(file.contains(std::string(key))) << key;
    }
    EXPECT_EQ(file["on_top"], false);
}

TEST_F(ConfigStoreTest, TheLegacyFolderIsCopiedWithItsSessionsFirst) {
    const fs::path legacy = base() / pet::SHARED_APP_DIR_NAME;
    data_.write_file(fs::relative(legacy / "config.json", data_.root()),
                     R"({"version": 4, "on_top": false})");
    data_.write_file(fs::relative(legacy / "sessions" / "a" / "s1.json", data_.root()), "[1]");
    const auto legacy_time = fs::last_write_time(legacy / "config.json") - std::chrono::hours(5);
    fs::last_write_time(legacy / "config.json", legacy_time);

    // The sessions cannot be copied: config.json must not be taken either,
    // or the history would be left behind for good.
    fs::create_directories(dir());
    data_.write_file(fs::relative(dir() / "sessions", data_.root()), "in the way");
    EXPECT_EQ(open()->get("on_top"), true);
    EXPECT_FALSE(fs::exists(config_file()));

    fs::remove(dir() / "sessions");
    EXPECT_EQ(open()->get("on_top"), false);
    EXPECT_EQ(pet::testing::read_file(dir() / "sessions" / "a" / "s1.json"), "[1]");
    EXPECT_EQ(fs::last_write_time(config_file()), legacy_time);
}

TEST_F(ConfigStoreTest, CharacterAndClickTalkHelpers) {
    auto config = open();
    EXPECT_EQ(config->character_display_name("cat"), "cat");
    config->set_character_alias("cat", "  一只非常非常非常非常非常非常非常非常非常长名字的猫咪  ");
    EXPECT_EQ(config->character_alias("cat"), "一只非常非常非常非常非常非常非常非常非常长名字的");
    EXPECT_EQ(config->character_display_name("cat"), config->character_alias("cat"));
    EXPECT_EQ(read_config()["character_aliases"]["cat"], config->character_alias("cat"));
    config->set_character_alias("cat", "  ");
    EXPECT_EQ(config->character_alias("cat"), "");
    EXPECT_FALSE(read_config()["character_aliases"].contains("cat"));

    config->set_click_talk_bindings("cat", Json::parse(R"({"poke": [" hi ", "hi", ""], "x": []})"));
    EXPECT_EQ(config->click_talk_texts_for("cat", "poke"), Json::parse(R"(["hi"])"));
    EXPECT_EQ(config->click_talk_texts_for("cat", "x"), Json::array());
    EXPECT_EQ(config->click_talk_texts_for("dog", "poke"), Json::array());
    EXPECT_EQ(config->character_profile("dog"), Json::object());
    EXPECT_EQ(read_config()["character_profiles"]["cat"]["click_talk_bindings"]["poke"],
              Json::parse(R"(["hi"])"));
}

// Keys not cleaned on set hold what was set until the next save; a typed
// read already gives the row's rule.
TEST_F(ConfigStoreTest, TypedReadsApplyTheRowsRuleToValuesNotYetCleaned) {
    auto config = open();
    config->set("chat_ui_style", "Classic");
    config->set("golden_spin_on_click", "yes");
    EXPECT_EQ(pet::config::read_setting(*config, pet::config::keys::CHAT_UI_STYLE), "modern");
    EXPECT_TRUE(pet::config::read_setting(*config, pet::config::keys::GOLDEN_SPIN_ON_CLICK));
    config->set("chat_ui_style", "classic");
    EXPECT_EQ(pet::config::read_setting(*config, pet::config::keys::CHAT_UI_STYLE), "classic");
}

}  // namespace
