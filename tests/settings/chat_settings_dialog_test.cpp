// The compact chat settings dialog over a real configuration and an
// in-memory keyring: what a save writes and what it leaves as stored, the
// copy of a provider, the key status line, the background list with its
// immediate crop, a failed write, and the connection test against the
// loopback fake service.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonObject>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>

#include <filesystem>
#include <fstream>
#include <memory>

#include "pet/chat_windows/chat_themes.h"
#include "pet/config/config.h"
#include "pet/settings/chat_settings_dialog.h"
#include "pet/settings/crop_canvas.h"
#include "pet/settings/crop_dialog.h"
#include "tests/settings/settings_test_support.h"
#include "tests/support/fake_chat_provider.h"
#include "tests/support/fake_credential_store.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_data_dir.h"
#include "tests/support/virtual_desktop.h"

namespace pet::settings {
namespace {

using pet::Config;
using pet::json::Json;

Json provider(const std::string& name, const std::string& base_url = "https://api.deepseek.com") {
    return Json{{"name", name}, {"model", "m-1"}, {"base_url", base_url}};
}

class ChatSettingsDialogTest : public ::testing::Test {
  protected:
    std::shared_ptr<Config> open_config() {
        return std::make_shared<Config>(data_.config_home(), std::string(), store_);
    }

    ChatSettingsDialog& build(const Json& stored,
                              std::function<QPixmap(std::string_view)> resolve = {}) {
        config_ = open_config();
        for (const auto& [key, value] : stored.items()) {
            config_->set(key, value);
        }
        EXPECT_TRUE(config_->save());
        dialog_ = std::make_unique<ChatSettingsDialog>(
            config_, nullptr, ChatSettingsDialog::Options{store_, std::move(resolve)});
        return *dialog_;
    }

    // Read back as another process would.
    std::shared_ptr<Config> stored() { return open_config(); }

    pet::testing::TempDataDir data_;
    std::shared_ptr<pet::testing::FakeCredentialStore> store_ =
        std::make_shared<pet::testing::FakeCredentialStore>();
    std::shared_ptr<Config> config_;
    std::unique_ptr<ChatSettingsDialog> dialog_;
    pet::test::ScriptedDialogs dialogs_;
    pet::dialogs::ScopedDialogPresenter presenter_{dialogs_};
};

TEST_F(ChatSettingsDialogTest, SaveWritesTheFormAndKeepsWhatTheFormCannotShow) {
    Json main = provider("Main");
    main["max_tokens"] = 40000;
    main["thinking"] = "enabled";
    main["reasoning_effort"] = "max";
    auto& dialog = build({{"chat", {{"providers", {{"main", main}}}, {"active_provider", "main"}}},
                          {"chat_background", "builtin:gone"},
                          {"chat_ui_style", "classic"}});
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("AI 对话设置"));
    EXPECT_EQ(dialog.max_tokens_spin->value(), 32768);
    // An unknown theme shows as a custom image with an empty path.
    EXPECT_EQ(dialog.background_list->currentText(), QStringLiteral("自定义图片…"));
    EXPECT_TRUE(dialog.path_edit->text().isEmpty());
    EXPECT_FALSE(dialog.path_row->isHidden());

    // Vision reuse greys the vision fields; what they hold is still saved.
    ASSERT_TRUE(dialog.vision_same_box->isChecked());
    EXPECT_FALSE(dialog.vision_model_edit->isEnabled());
    EXPECT_FALSE(dialog.vision_url_edit->isEnabled());
    EXPECT_FALSE(dialog.vision_key_edit->isEnabled());
    dialog.vision_model_edit->setText(QStringLiteral("glm-4.6v-flash"));
    dialog.vision_key_edit->setText(QStringLiteral("sk-vision"));
    dialog.key_edit->setText(QStringLiteral("sk-new"));
    dialog.prompt_edit->setPlainText(QStringLiteral("  你是一只猫  "));
    dialog.notify_box->setChecked(false);
    dialog.save_button->click();

    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const auto saved = stored();
    const auto settings = saved->chat_settings();
    const auto* kept = settings.provider("main");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->max_tokens, 40000);
    EXPECT_EQ(kept->thinking, "enabled");
    EXPECT_EQ(kept->reasoning_effort, "max");
    EXPECT_EQ(kept->vision_model, "glm-4.6v-flash");
    EXPECT_EQ(store_->entries.at("provider/main"), "sk-new");
    EXPECT_EQ(store_->entries.at("provider/main/vision"), "sk-vision");
    EXPECT_EQ(settings.default_system_prompt, "你是一只猫");
    EXPECT_EQ(saved->get("chat_background"), "builtin:gone");
    EXPECT_EQ(saved->get("system_notifications_enabled"), false);
    EXPECT_EQ(saved->get("chat_ui_style"), "classic");
    // The configuration file never holds a key.
    std::ifstream file(saved->path());
    const std::string text((std::istreambuf_iterator<char>(file)), {});
    EXPECT_EQ(text.find("sk-new"), std::string::npos);
}

TEST_F(ChatSettingsDialogTest, EditedControlsWriteTheirOwnValues) {
    Json main = provider("Main");
    main["max_tokens"] = 40000;
    auto& dialog = build({{"chat", {{"providers", {{"main", main}}}, {"active_provider", "main"}}},
                          {"chat_background", "builtin:gone"}});
    dialog.max_tokens_spin->setValue(1000);
    dialog.max_tokens_spin->setValue(32768);
    dialog.background_list->setCurrentIndex(0);
    dialog.background_list->setCurrentIndex(dialog.background_list->count() - 1);
    dialog.save();
    const auto saved = stored();
    EXPECT_EQ(saved->chat_settings().provider("main")->max_tokens, 32768);
    EXPECT_EQ(saved->get("chat_background"), "");
}

TEST_F(ChatSettingsDialogTest, ACopyStartsWithDefaultThinkingAndNoKey) {
    Json main = provider("Main");
    main["thinking"] = "enabled";
    main["reasoning_effort"] = "max";
    store_->entries["provider/main"] = "sk-stored";
    auto& dialog =
        build({{"chat", {{"providers", {{"main", main}}}, {"active_provider", "main"}}}});
    const QString saved_hint =
        QStringLiteral("已保存 API Key（留空保持不变，修改 System Prompt 无需重输）");
    EXPECT_EQ(dialog.key_hint->objectName(), QStringLiteral("key-hint"));
    EXPECT_EQ(dialog.key_hint->text(), saved_hint);
    EXPECT_FALSE(dialog.delete_button->isEnabled());

    dialog.add_button->click();
    EXPECT_EQ(dialog.provider_list->count(), 2);
    EXPECT_EQ(dialog.name_edit->text(), QStringLiteral("Main 副本"));
    EXPECT_EQ(dialog.key_hint->text(), QStringLiteral("尚未设置 API Key（填入后保存即生效）"));
    EXPECT_TRUE(dialog.delete_button->isEnabled());
    dialog.provider_list->setCurrentIndex(0);
    EXPECT_EQ(dialog.key_hint->text(), saved_hint);
    dialog.provider_list->setCurrentIndex(1);
    dialog.save();

    const auto settings = stored()->chat_settings();
    ASSERT_EQ(settings.providers.size(), 2u);
    const auto& copy = settings.providers[1];
    EXPECT_EQ(settings.active_provider, copy.provider_id);
    EXPECT_EQ(copy.thinking, "auto");
    EXPECT_EQ(copy.reasoning_effort, "high");
    EXPECT_EQ(settings.provider("main")->thinking, "enabled");
}

TEST_F(ChatSettingsDialogTest, ACropIsStoredAtOnceForTheClassicWindow) {
    const QPixmap wall(1920, 1080);
    auto& dialog =
        build({{"chat_background", ""}, {"chat_background_fill", "cover"}},
              [&](std::string_view value) { return value == "builtin:whale" ? wall : QPixmap(); });
    const QString label = QStringLiteral("zu牌小手机");
    EXPECT_EQ(dialog.crop_button->text(), QStringLiteral("裁切取景（") + label + "）…");
    EXPECT_FALSE(dialog.crop_button->isHidden());
    EXPECT_TRUE(dialog.path_row->isHidden());

    // "纯色（奶油）" has nothing to crop; the button says so and stays.
    dialog.crop_button->click();
    EXPECT_EQ(dialog.crop_button->text(), QStringLiteral("无可裁背景（") + label + "）");
    EXPECT_TRUE(dialog.crop_button->isEnabled());
    EXPECT_TRUE(dialogs_.dialog_titles.empty());

    dialog.background_list->setCurrentIndex(dialog.background_list->findData("builtin:whale"));
    std::optional<CropBox> opened;
    dialogs_.dialog_answers.push_back([&](QDialog& shown) {
        auto& editor = dynamic_cast<CropDialog&>(shown);
        opened = editor.canvas()->box();
        editor.save_button()->click();
        return editor.result();
    });
    dialog.crop_button->click();
    ASSERT_EQ(dialogs_.dialog_titles.size(), 1u);
    EXPECT_EQ(dialogs_.dialog_titles[0], QStringLiteral("裁切聊天背景（") + label + "）");
    ASSERT_TRUE(opened);
    // Closed without saving: the crop stays, nothing else was written.
    dialog.close();
    const auto saved = stored();
    const Json crops = saved->get("chat_bg_crops");
    ASSERT_TRUE(crops.contains("builtin:whale")) << crops.dump();
    EXPECT_NEAR(crops["builtin:whale"][0].get<double>(), opened->x, 1e-4);
    EXPECT_EQ(saved->get("chat_background"), "");
}

TEST_F(ChatSettingsDialogTest, NoCropButtonUnlessTheFillIsCover) {
    auto& dialog = build({{"chat_background_fill", "stretch"}});
    EXPECT_TRUE(dialog.crop_button->isHidden());
}

TEST_F(ChatSettingsDialogTest, AFailedWriteIsShownWithThePathAndTheDialogStillCloses) {
    auto& dialog = build({{"chat", {{"providers", {{"main", provider("Main")}}}}}});
    // A directory where the file should be cannot be replaced by a write.
    const std::filesystem::path file = config_->path();
    std::filesystem::remove(file);
    std::filesystem::create_directories(file / "blocked");
    dialog.save();

    ASSERT_EQ(dialogs_.boxes.size(), 1u);
    EXPECT_EQ(dialogs_.boxes[0].title, QStringLiteral("保存失败"));
    EXPECT_EQ(dialogs_.boxes[0].text,
              QStringLiteral("配置未能写入磁盘，改动可能在重启后丢失。\n\n配置路径：") +
                  QString::fromStdString(file.string()));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(ChatSettingsDialogTest, ACropThatCannotBeWrittenIsShownAsASaveIs) {
    const QPixmap wall(800, 600);
    auto& dialog = build({{"chat_background", "builtin:whale"}, {"chat_background_fill", "cover"}},
                         [&](std::string_view) { return wall; });
    const std::filesystem::path file = config_->path();
    std::filesystem::remove(file);
    std::filesystem::create_directories(file / "blocked");
    dialogs_.dialog_answers.push_back([](QDialog& shown) {
        auto& editor = dynamic_cast<CropDialog&>(shown);
        editor.save_button()->click();
        return editor.result();
    });
    dialog.crop_button->click();

    ASSERT_EQ(dialogs_.boxes.size(), 1u);
    EXPECT_EQ(dialogs_.boxes[0].title, QStringLiteral("保存失败"));
    EXPECT_TRUE(dialogs_.boxes[0].text.endsWith(QString::fromStdString(file.string())));
    // Still open: only "保存" closes it.
    EXPECT_EQ(dialog.result(), 0);
}

TEST_F(ChatSettingsDialogTest, ConnectionTestRunsOnItsThreadAgainstTheFormsService) {
    pet::test::FakeChatProvider fake;
    store_->entries["provider/main"] = "sk-stored";
    auto& dialog = build({{"chat",
                           {{"providers", {{"main", provider("Main", fake.base_url())}}},
                            {"active_provider", "main"}}}});
    fake.enqueue(pet::test::json_reply(QJsonObject{}));
    dialog.test_button->click();
    EXPECT_TRUE(dialog.result_label->text().isEmpty());
    EXPECT_TRUE(dialog.result_label->styleSheet().contains("#666666"));
    ASSERT_TRUE(test::wait_for([&] { return !dialog.connection_test_running(); }));
    EXPECT_EQ(dialog.result_label->text(), QStringLiteral("连接成功（HTTP 200）"));
    EXPECT_TRUE(dialog.result_label->styleSheet().contains("#16a34a"));
    EXPECT_EQ(fake.requests().at(0).header("Authorization"), QByteArray("Bearer sk-stored"));

    fake.enqueue(pet::test::error_reply(401, QStringLiteral("invalid api key")));
    dialog.test_button->click();
    ASSERT_TRUE(test::wait_for([&] { return !dialog.connection_test_running(); }));
    EXPECT_TRUE(dialog.result_label->styleSheet().contains("#dc2626"));

    dialog.resize(dialog.sizeHint());
    EXPECT_TRUE(test::render(dialog).save(QString::fromStdString(
        pet::testing::artifact_path("settings-chat-settings-dialog.png").string())));
}

}  // namespace
}  // namespace pet::settings
