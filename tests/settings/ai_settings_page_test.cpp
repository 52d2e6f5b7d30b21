// The AI page over a real configuration and an in-memory keyring: the
// provider list with its pending edits, where keys go, what a save merges
// with another writer's changes, and the rows the page shows or hides.
#include <gtest/gtest.h>

#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>

#include <fstream>
#include <iterator>
#include <memory>

#include "pet/config/config.h"
#include "pet/settings/ai_settings_page.h"
#include "pet/settings/chat_memory_dialog.h"
#include "pet/settings/modern_select.h"
#include "pet/settings/modern_settings_dialog.h"
#include "pet/settings/roleplay_scene_dialog.h"
#include "pet/settings/settings_form_writer.h"
#include "pet/settings/settings_search.h"
#include "pet/settings/settings_section.h"
#include "pet/settings/toggle_switch.h"
#include "tests/support/fake_credential_store.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_data_dir.h"

namespace pet::settings {
namespace {

using pet::Config;
using pet::json::Json;

Json provider(const std::string& name, const std::string& model = "deepseek-v4-flash") {
    return Json{{"name", name}, {"model", model}, {"base_url", "https://api.deepseek.com"}};
}

class AiSettingsPageTest : public ::testing::Test {
  protected:
    std::unique_ptr<Config> open_config() {
        return std::make_unique<Config>(data_.config_home(), std::string(), store_);
    }

    AiSettingsPage& build(const Json& stored = Json::object()) {
        config_ = open_config();
        for (const auto& [key, value] : stored.items()) {
            config_->set(key, value);
        }
        EXPECT_TRUE(config_->save());
        AiPageOptions options;
        options.credentials = store_;
        options.feature_active = [](std::string_view) { return true; };
        page_ = std::make_unique<AiSettingsPage>(*config_, nullptr, std::move(options));
        page_->appearance_rows();
        return *page_;
    }

    // The window's write: reload, the page's step, one save, then what
    // waits for a written file. Read back as another process would.
    std::unique_ptr<Config> save() {
        config_->reload();
        FormStepView view(*config_);
        page_->save(view);
        EXPECT_TRUE(config_->save());
        for (const auto& action : view.saved_actions()) {
            action();
        }
        return open_config();
    }

    void other_writer(const std::function<void(Config&)>& change) {
        auto other = open_config();
        change(*other);
        EXPECT_TRUE(other->save());
    }

    QStringList provider_labels() const {
        QStringList labels;
        for (int i = 0; i < page_->provider_select->count(); ++i) {
            labels << page_->provider_select->itemText(i);
        }
        return labels;
    }

    bool shown(const char* key) const {
        return page_->row(QString::fromUtf8(key))->isVisibleTo(page_.get());
    }

    pet::testing::TempDataDir data_;
    std::shared_ptr<pet::testing::FakeCredentialStore> store_ =
        std::make_shared<pet::testing::FakeCredentialStore>();
    std::unique_ptr<Config> config_;
    std::unique_ptr<AiSettingsPage> page_;
    pet::test::ScriptedDialogs dialogs_;
    pet::dialogs::ScopedDialogPresenter presenter_{dialogs_};
};

TEST_F(AiSettingsPageTest, DeletedIdIsNotReusedAndACopyIsNamedAfterItsBase) {
    build(
        {{"chat",
          {{"active_provider", "openai-main"},
           {"providers", {{"openai-main", provider("DeepSeek")}, {"api-2", provider("Other")}}}}}});
    EXPECT_EQ(provider_labels(),
              (QStringList{"DeepSeek · deepseek-v4-flash", "Other · deepseek-v4-flash"}));
    page_->provider_select->setCurrentData(QStringLiteral("api-2"));
    page_->delete_button->click();
    EXPECT_EQ(provider_labels(), QStringList{"DeepSeek · deepseek-v4-flash"});
    EXPECT_FALSE(page_->delete_button->isEnabled());
    page_->delete_button->click();
    EXPECT_EQ(page_->working_settings().providers.size(), 1u);

    // The copy takes the stored values, not the unsaved edits of the form.
    page_->name_edit->setText(QStringLiteral("改过的名字"));
    page_->add_button->click();
    EXPECT_EQ(page_->provider_select->currentData().toString(), QStringLiteral("api-3"));
    EXPECT_EQ(page_->provider_select->currentText(),
              QStringLiteral("DeepSeek 副本 · deepseek-v4-flash"));
    EXPECT_TRUE(page_->delete_button->isEnabled());

    const auto saved = save()->chat_settings();
    ASSERT_EQ(saved.providers.size(), 2u);
    EXPECT_EQ(saved.providers[0].name, "改过的名字");
    EXPECT_EQ(saved.providers[1].provider_id, "api-3");
    EXPECT_EQ(saved.providers[1].name, "DeepSeek 副本");
    EXPECT_EQ(saved.providers[1].api_key_ref, "provider/api-3");
    EXPECT_EQ(saved.active_provider, "api-3");
}

TEST_F(AiSettingsPageTest, DeletedProvidersKeysLeaveTheKeyringOnlyOnceTheFileIsWritten) {
    store_->entries = {{"provider/api-2", "sk-two"},
                       {"provider/api-2/vision", "sk-two-vision"},
                       {"provider/api-4", "sk-stale"},
                       {"shared/key", "sk-shared"}};
    Json kept = provider("Kept");
    kept["api_key_ref"] = "shared/key";
    Json gone = provider("Gone");
    gone["api_key_ref"] = "shared/key";
    build({{"chat",
            {{"providers",
              {{"openai-main", kept}, {"api-2", gone}, {"api-3", provider("Third")}}}}}});
    page_->provider_select->setCurrentData(QStringLiteral("api-2"));
    page_->delete_button->click();

    config_->reload();
    FormStepView view(*config_);
    page_->save(view);
    // Before the file is written the keys stay: a failed write loses none.
    EXPECT_EQ(store_->entries.count("provider/api-2"), 1u);
    EXPECT_TRUE(config_->save());
    for (const auto& action : view.saved_actions()) {
        action();
    }
    EXPECT_EQ(store_->entries.count("provider/api-2"), 0u);
    EXPECT_EQ(store_->entries.count("provider/api-2/vision"), 0u);
    // A reference another provider still uses stays.
    EXPECT_EQ(store_->entries.at("shared/key"), "sk-shared");

    // A new provider never inherits a key left in the keyring.
    page_->add_button->click();
    EXPECT_EQ(page_->provider_select->currentData().toString(), QStringLiteral("api-5"));
}

TEST_F(AiSettingsPageTest, EmptiedNameKeepsTheStoredOneAndEmptiedVisionFieldsStoreEmpty) {
    Json stored = provider("Mine", "m-1");
    stored["vision_same_as_chat"] = false;
    stored["vision_model"] = "vm-1";
    stored["vision_base_url"] = "https://vision.example";
    build({{"chat", {{"providers", {{"openai-main", stored}}}}}});
    EXPECT_TRUE(shown("vision_model"));
    page_->name_edit->clear();
    page_->url_edit->clear();
    page_->model_edit->clear();
    page_->vision_model_edit->clear();
    page_->vision_url_edit->clear();
    const auto saved = save()->chat_settings().providers.at(0);
    EXPECT_EQ(saved.name, "Mine");
    EXPECT_EQ(saved.base_url, "https://api.deepseek.com");
    EXPECT_EQ(saved.model, "m-1");
    EXPECT_EQ(saved.vision_model, "");
    EXPECT_EQ(saved.vision_base_url, "");
}

TEST_F(AiSettingsPageTest, KeyTypedForOneProviderSurvivesSwitchingAndIsStoredForIt) {
    store_->entries = {{"provider/api-2", "sk-b-stored"}};
    build({{"chat", {{"providers", {{"openai-main", provider("A")}, {"api-2", provider("B")}}}}}});
    page_->key_edit->setText(QStringLiteral("sk-a-typed"));
    page_->provider_select->setCurrentData(QStringLiteral("api-2"));
    EXPECT_TRUE(page_->key_edit->text().isEmpty());
    page_->provider_select->setCurrentData(QStringLiteral("openai-main"));
    EXPECT_TRUE(page_->key_edit->text().isEmpty());
    save();
    EXPECT_EQ(store_->entries.at("provider/openai-main"), "sk-a-typed");
    // B's key field stayed empty: its stored key is untouched.
    EXPECT_EQ(store_->entries.at("provider/api-2"), "sk-b-stored");
}

TEST_F(AiSettingsPageTest, WithoutAKeyringEachKeyWarnsOnceAndTheFileHoldsNone) {
    store_->is_available = false;
    build({{"chat", {{"web_search", {{"enabled", true}, {"engine", "tavily"}}}}}});
    EXPECT_TRUE(shown("web_search_key"));
    page_->key_edit->setText(QStringLiteral("sk-chat-secret"));
    page_->vision_same_switch->setChecked(false);
    page_->vision_key_edit->setText(QStringLiteral("sk-vision-secret"));
    page_->web_key_edit->setText(QStringLiteral("tvly-search-secret"));
    save();
    ASSERT_EQ(dialogs_.boxes.size(), 3u);
    for (const auto& box : dialogs_.boxes) {
        EXPECT_EQ(box.title, QStringLiteral("安全存储不可用"));
    }
    EXPECT_TRUE(dialogs_.boxes[0].text.contains(QStringLiteral("Key 仅本次运行保留")));
    EXPECT_TRUE(dialogs_.boxes[2].text.contains(QStringLiteral("搜索 API Key")));
    std::ifstream in(config_->path(), std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(file.empty());
    for (const char* secret : {"sk-chat-secret", "sk-vision-secret", "tvly-search-secret"}) {
        EXPECT_EQ(file.find(secret), std::string::npos) << secret;
    }
    // The keys live on in this process's memory.
    const auto settings = config_->chat_settings();
    EXPECT_EQ(settings.providers.at(0).api_key, "sk-chat-secret");
    EXPECT_EQ(settings.web_search.api_key, "tvly-search-secret");
    EXPECT_TRUE(page_->web_key_edit->text().isEmpty());
}

TEST_F(AiSettingsPageTest, OutOfRangeMaximumIsShownAndSavedClamped) {
    Json stored = provider("DeepSeek");
    stored["max_tokens"] = 200000;
    build({{"chat", {{"providers", {{"openai-main", stored}}}}}});
    EXPECT_EQ(page_->max_tokens_spin->value(), 131072);
    EXPECT_EQ(save()->chat_settings().providers.at(0).max_tokens, 131072);
}

TEST_F(AiSettingsPageTest, NotificationSwitchIsWrittenOnlyOnceTheUserFlippedIt) {
    build({{"system_notifications_enabled", true}});
    other_writer([](Config& other) { other.set("system_notifications_enabled", false); });
    EXPECT_EQ(save()->get("system_notifications_enabled"), false);

    page_->notify_switch->setChecked(false);
    page_->notify_switch->setChecked(true);
    EXPECT_EQ(save()->get("system_notifications_enabled"), true);
}

TEST_F(AiSettingsPageTest, SaveMergesWithProvidersAnotherWriterChanged) {
    build({{"chat", {{"providers", {{"openai-main", provider("A")}, {"api-2", provider("B")}}}}}});
    page_->model_edit->setText(QStringLiteral("m-edited"));
    other_writer([](Config& other) {
        Json chat = other.get("chat");
        chat["providers"].erase("api-2");
        chat["providers"]["api-9"] = provider("Nine", "n-9");
        other.set("chat", chat);
    });
    const auto saved = save()->chat_settings();
    ASSERT_EQ(saved.providers.size(), 3u);
    ASSERT_NE(saved.provider("api-2"), nullptr);
    EXPECT_EQ(saved.provider("openai-main")->model, "m-edited");
    EXPECT_EQ(saved.provider("api-9")->model, "n-9");
    EXPECT_EQ(saved.provider("api-2")->name, "B");
}

TEST_F(AiSettingsPageTest, DependentRowsHideButTheirValuesAreStillSaved) {
    build({{"chat", {{"web_search", {{"enabled", false}, {"max_results", 7}}}}}});
    EXPECT_FALSE(shown("reasoning_effort"));
    for (const char* key : {"web_search_engine", "web_search_key", "web_search_max_results",
                            "web_search_fetch_pages", "vision_model", "vision_url", "vision_key"}) {
        EXPECT_FALSE(shown(key)) << key;
    }
    page_->thinking_select->setCurrentData(QStringLiteral("enabled"));
    EXPECT_TRUE(shown("reasoning_effort"));
    page_->effort_select->setCurrentData(QStringLiteral("max"));
    page_->thinking_select->setCurrentData(QStringLiteral("auto"));
    EXPECT_FALSE(shown("reasoning_effort"));

    page_->web_switch->setChecked(true);
    EXPECT_TRUE(shown("web_search_engine"));
    EXPECT_FALSE(shown("web_search_key"));
    page_->engine_select->setCurrentData(QStringLiteral("bocha"));
    EXPECT_TRUE(shown("web_search_key"));
    page_->web_key_edit->setText(QStringLiteral("bocha-key"));
    page_->engine_select->setCurrentData(QStringLiteral("baidu"));
    EXPECT_FALSE(shown("web_search_key"));
    page_->web_switch->setChecked(false);

    const auto saved = save()->chat_settings();
    EXPECT_EQ(saved.providers.at(0).reasoning_effort, "max");
    EXPECT_EQ(saved.providers.at(0).thinking, "auto");
    EXPECT_EQ(saved.web_search.max_results, 7);
    EXPECT_EQ(saved.web_search.engine, "baidu");
    EXPECT_EQ(store_->entries.at("websearch/api"), "bocha-key");
}

TEST_F(AiSettingsPageTest, SkippingCertificatesForARemoteAddressWarnsInTheRow) {
    build();
    QLabel* hint = page_->row(QStringLiteral("skip_ssl"))->hint_label;
    const QString warning = QStringLiteral("不是本机或局域网地址");
    const struct {
        const char* url;
        bool skip, warned;
    } cases[] = {
        {"https://api.deepseek.com", false, false}, {"https://api.deepseek.com", true, true},
        {"http://127.0.0.1:8080/v1", true, false},  {"http://192.168.1.20:3000", true, false},
        {"http://localhost:11434", true, false},    {"https://8.8.8.8", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        page_->url_edit->setText(QString::fromUtf8(c.url));
        page_->skip_ssl_switch->setChecked(c.skip);
        EXPECT_EQ(hint->text().contains(warning), c.warned);
    }
}

TEST_F(AiSettingsPageTest, SceneCardAndMemoryManagerOpenFromTheirButtons) {
    build({{"roleplay_scene", "旧场景"}});
    dialogs_.dialog_answers.push_back([](QDialog& dialog) {
        auto& card = dynamic_cast<RoleplaySceneDialog&>(dialog);
        EXPECT_EQ(card.scene_edit()->toPlainText(), QStringLiteral("旧场景"));
        card.scene_edit()->setPlainText(QStringLiteral("  雨夜的便利店  "));
        card.cast_edit()->setPlainText(QStringLiteral("店员阿澈：总在擦杯子"));
        card.save_button()->click();
        return card.result();
    });
    page_->scene_button->click();
    ASSERT_EQ(dialogs_.dialog_titles.size(), 1u);
    EXPECT_EQ(dialogs_.dialog_titles[0], QStringLiteral("场景卡"));
    // A cancelled card changes nothing.
    page_->scene_button->click();
    EXPECT_EQ(page_->roleplay_scene(), QStringLiteral("雨夜的便利店"));

    page_->memory_button->click();
    page_->memory_button->click();
    const auto managers = page_->findChildren<ChatMemoryDialog*>();
    EXPECT_EQ(managers.size(), 2);
    for (ChatMemoryDialog* manager : managers) {
        EXPECT_TRUE(manager->isVisible());
        manager->close();
    }

    // Per-pet keys: the form's view routes them to the pet's profile.
    save();
    EXPECT_EQ(config_->get("roleplay_scene"), "雨夜的便利店");
    EXPECT_EQ(config_->get("roleplay_cast"), "店员阿澈：总在擦杯子");
}

// The page inside the settings window: where its rows land, the window's
// marks and search over them, and its save as the window's step.
TEST_F(AiSettingsPageTest, WindowPlacesThePageRowsMarksThemAndSavesThroughIt) {
    store_->entries = {{"provider/api-2", "sk-two"}};
    auto config = std::make_shared<Config>(data_.config_home(), std::string(), store_);
    config->set("roleplay_enabled", true);
    config->set("chat", Json{{"providers",
                              {{"openai-main", provider("DeepSeek")}, {"api-2", provider("B")}}}});
    ASSERT_TRUE(config->save());
    SettingsDialogOptions options;
    options.include_ai = true;
    options.credentials = store_;
    options.rows = linux_row_context(true, true, {"chat", "voice"});
    auto* window = new ModernSettingsDialog(config, nullptr, options);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    std::unique_ptr<ModernSettingsDialog> owner(window);
    window->show();
    ASSERT_NE(window->ai_page, nullptr);
    EXPECT_TRUE(window->ai_page->isHidden());

    auto* domain = window->findChild<QWidget*>(QStringLiteral("settingsDomain_ai"));
    ASSERT_NE(domain, nullptr);
    QStringList titles;
    for (SettingsSection* section : domain->findChildren<SettingsSection*>()) {
        titles << section->title();
    }
    for (const char* title : {"API 列表", "模型与连接", "场景扮演", "深度思考与联网", "系统通知",
                              "生成参数（高级）", "对话窗口", "记忆"}) {
        EXPECT_TRUE(titles.contains(QString::fromUtf8(title))) << title;
    }
    for (const char* key :
         {"provider_list", "temperature", "chat_background_file", "chat_memory_manage"}) {
        EXPECT_TRUE(domain->isAncestorOf(window->ai_page->row(QString::fromUtf8(key)))) << key;
    }
    EXPECT_TRUE(window->leftover_rows.empty());

    // Marks for the keys with factory defaults; none for provider fields.
    SettingRow* roleplay = window->ai_page->row(QStringLiteral("roleplay_enabled"));
    EXPECT_FALSE(roleplay->modified_mark->isHidden());
    EXPECT_TRUE(window->ai_page->row(QStringLiteral("temperature"))->modified_mark->isHidden());
    roleplay->default_reset_button->click();
    EXPECT_FALSE(window->ai_page->roleplay_switch->isChecked());

    // "temperature" brings the domain forward with its folded section open.
    window->sidebar->setCurrentRow(0);
    window->search->search(QStringLiteral("temperature"), 0);
    EXPECT_EQ(window->sidebar->currentItem()->text(), QStringLiteral("AI 与对话"));
    EXPECT_TRUE(window->ai_page->row(QStringLiteral("temperature"))->isVisibleTo(domain));

    window->ai_page->provider_select->setCurrentData(QStringLiteral("api-2"));
    window->ai_page->delete_button->click();
    window->ai_page->key_edit->setText(QStringLiteral("sk-main"));
    window->save_and_exit();
    const auto saved = open_config();
    EXPECT_EQ(saved->get("roleplay_enabled"), false);
    EXPECT_EQ(saved->chat_settings().providers.size(), 1u);
    EXPECT_EQ(store_->entries.at("provider/openai-main"), "sk-main");
    EXPECT_EQ(store_->entries.count("provider/api-2"), 0u);
}

}  // namespace
}  // namespace pet::settings
