// The chat window's appearance rows over a real configuration: per-style
// slots, which keys a save writes, the rows shown, the crop editor's
// pending edits, and the window's marks, resets and search over the rows.
#include <gtest/gtest.h>

#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

#include <filesystem>
#include <memory>

#include "pet/chat_windows/chat_themes.h"
#include "pet/config/config.h"
#include "pet/settings/chat_appearance_rows.h"
#include "pet/settings/crop_canvas.h"
#include "pet/settings/crop_dialog.h"
#include "pet/settings/modern_select.h"
#include "pet/settings/resource_path_picker.h"
#include "pet/settings/settings_card.h"
#include "pet/settings/settings_form_writer.h"
#include "pet/settings/settings_modified_marks.h"
#include "pet/settings/settings_search.h"
#include "tests/settings/settings_test_support.h"
#include "tests/support/fake_credential_store.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_data_dir.h"
#include "tests/support/virtual_desktop.h"

namespace pet::settings {
namespace {

using pet::Config;
using pet::json::Json;

class ChatAppearanceRowsTest : public ::testing::Test {
  protected:
    ChatAppearanceRowsTest() {
        config_ = open_config();
        image_ = (data_.root() / "wall.png").string();
        QPixmap picture(1920, 1080);
        picture.fill(QColor("#6b8fd4"));
        EXPECT_TRUE(picture.save(QString::fromStdString(image_)));
    }

    std::unique_ptr<Config> open_config() {
        return std::make_unique<Config>(data_.config_home(), std::string(), store_);
    }

    // The rows on a page in one card, as the settings window shows them.
    ChatAppearanceRows& build(const Json& stored = Json::object(),
                              ChatAppearanceRows::PixmapResolver resolve = {}) {
        for (const auto& [key, value] : stored.items()) {
            config_->set(key, value);
        }
        EXPECT_TRUE(config_->save());
        page_ = std::make_unique<QWidget>();
        rows_ = std::make_unique<ChatAppearanceRows>(*config_, page_.get(), std::move(resolve));
        auto* layout = new QVBoxLayout(page_.get());
        row_list_ = rows_->appearance_rows();
        layout->addWidget(new SettingsCard(row_list_, page_.get()));
        page_->resize(760, 900);
        page_->show();
        return *rows_;
    }

    SettingRow* row(const char* key) const {
        for (SettingRow* r : row_list_) {
            if (r->key() == QLatin1String(key)) {
                return r;
            }
        }
        return nullptr;
    }
    bool shown(const char* key) const { return row(key)->isVisibleTo(page_.get()); }

    // What the page's save leaves, read back as another process would, after
    // the reload the window's writer makes first.
    std::unique_ptr<Config> save() {
        config_->reload();
        FormStepView view(*config_);
        rows_->save(view);
        EXPECT_TRUE(config_->save());
        return open_config();
    }

    // Changes a key as another writer would while the page is open.
    void other_writer_sets(const char* key, const Json& value) {
        auto other = open_config();
        other->set(key, value);
        EXPECT_TRUE(other->save());
    }

    pet::testing::TempDataDir data_;
    std::shared_ptr<pet::testing::FakeCredentialStore> store_ =
        std::make_shared<pet::testing::FakeCredentialStore>();
    std::unique_ptr<Config> config_;
    std::string image_;
    std::unique_ptr<QWidget> page_;
    std::unique_ptr<ChatAppearanceRows> rows_;
    std::vector<SettingRow*> row_list_;
    pet::test::ScriptedDialogs dialogs_;
    pet::dialogs::ScopedDialogPresenter presenter_{dialogs_};
};

TEST_F(ChatAppearanceRowsTest, SevenRowsInOrderEachWithItsTitle) {
    build();
    const char* keys[] = {"chat_ui_style",           "chat_background",      "chat_background_file",
                          "chat_background_opacity", "chat_background_fill", "chat_bg_crops",
                          "modern_chat_card_opacity"};
    ASSERT_EQ(row_list_.size(), std::size(keys));
    for (std::size_t i = 0; i < row_list_.size(); ++i) {
        EXPECT_EQ(row_list_[i]->key(), QLatin1String(keys[i]));
        EXPECT_EQ(row_list_[i]->parentWidget()->parentWidget(), page_.get());
    }
    EXPECT_EQ(row("chat_ui_style")->label->text(), QStringLiteral("对话窗口"));
    EXPECT_EQ(rows_->style_select->currentText(), QStringLiteral("zu版 DeepSeek"));
    EXPECT_EQ(row("chat_bg_crops")->label->text(), QStringLiteral("裁切取景（zu版 DeepSeek）"));
    EXPECT_EQ(rows_->crop_button->accessibleName(), QStringLiteral("裁切取景（zu版 DeepSeek）"));
    EXPECT_EQ(rows_->background_select->itemText(0), QStringLiteral("纯色背景"));
    EXPECT_EQ(rows_->background_select->itemData(1).toString(), QStringLiteral("builtin:whale"));
    EXPECT_EQ(rows_->background_select->itemText(rows_->background_select->count() - 1),
              QStringLiteral("自定义图片"));
}

TEST_F(ChatAppearanceRowsTest, ThemePickedForTheOtherStyleWritesOnlyThatStyle) {
    build({{"chat_ui_style", "modern"},
           {"modern_chat_background", "builtin:harbor"},
           {"modern_chat_background_opacity", 70}});
    EXPECT_EQ(rows_->background_value(), QStringLiteral("builtin:harbor"));
    EXPECT_EQ(rows_->opacity_spin->value(), 70);

    rows_->style_select->setCurrentData(QStringLiteral("classic"));
    EXPECT_EQ(rows_->background_value(), QString());
    EXPECT_EQ(row("chat_bg_crops")->label->text(), QStringLiteral("裁切取景（zu牌小手机）"));
    rows_->background_select->setCurrentData(QStringLiteral("builtin:whale"));
    rows_->style_select->setCurrentData(QStringLiteral("modern"));
    EXPECT_EQ(rows_->background_value(), QStringLiteral("builtin:harbor"));
    EXPECT_EQ(rows_->opacity_spin->value(), 70);
    EXPECT_EQ(rows_->edited_styles(), std::set<std::string>{"classic"});

    other_writer_sets("modern_chat_background", "builtin:summer");
    const auto saved = save();
    EXPECT_EQ(saved->get("chat_ui_style"), "modern");
    EXPECT_EQ(saved->get("chat_background"), "builtin:whale");
    EXPECT_EQ(saved->get("chat_background_opacity"), 100);
    EXPECT_EQ(saved->get("chat_background_fill"), "cover");
    EXPECT_EQ(saved->get("modern_chat_background"), "builtin:summer");
}

TEST_F(ChatAppearanceRowsTest, PickingAnotherEntryAndBackStillWritesTheStylesKeys) {
    build({{"chat_ui_style", "classic"}, {"chat_background", "builtin:whale"}});
    rows_->background_select->setCurrentIndex(0);
    rows_->background_select->setCurrentData(QStringLiteral("builtin:whale"));
    other_writer_sets("chat_background", "builtin:summer");
    other_writer_sets("chat_background_fill", "stretch");
    const auto saved = save();
    EXPECT_EQ(saved->get("chat_background"), "builtin:whale");
    EXPECT_EQ(saved->get("chat_background_fill"), "cover");
}

TEST_F(ChatAppearanceRowsTest, RowsShowOnlyForTheBackgroundTheyApplyTo) {
    build({{"chat_ui_style", "modern"}});
    struct Case {
        const char* name;
        QString background;
        QString fill;
        bool file, details, crop;
    };
    const Case cases[] = {
        {"solid colour", QString(), "cover", false, false, false},
        {"theme", "builtin:whale", "cover", false, true, true},
        {"custom image", CUSTOM_BACKGROUND, "cover", true, true, true},
        {"contain", "builtin:whale", "contain", false, true, false},
        {"stretch", CUSTOM_BACKGROUND, "stretch", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rows_->fill_select->setCurrentData(c.fill);
        rows_->background_select->setCurrentData(c.background);
        EXPECT_EQ(shown("chat_background_file"), c.file);
        EXPECT_EQ(shown("chat_background_opacity"), c.details);
        EXPECT_EQ(shown("chat_background_fill"), c.details);
        EXPECT_EQ(shown("chat_bg_crops"), c.crop);
        EXPECT_TRUE(shown("modern_chat_card_opacity"));
    }

    rows_->card_opacity_spin->setValue(55);
    rows_->style_select->setCurrentData(QStringLiteral("classic"));
    EXPECT_FALSE(shown("modern_chat_card_opacity"));
    EXPECT_EQ(save()->get("modern_chat_card_opacity"), 55);
}

TEST_F(ChatAppearanceRowsTest, NothingToCropSaysSoUntilTheNextChange) {
    build();
    rows_->background_select->setCurrentData(QString::fromUtf8(CUSTOM_BACKGROUND));
    ASSERT_TRUE(shown("chat_bg_crops"));
    rows_->crop_button->click();  // the path is empty
    EXPECT_EQ(rows_->crop_button->text(), QStringLiteral("无可裁背景"));
    EXPECT_FALSE(rows_->crop_button->isEnabled());
    EXPECT_TRUE(dialogs_.dialog_titles.empty());

    rows_->file_picker->setText(QString::fromStdString(image_) + "-missing");
    EXPECT_EQ(rows_->crop_button->text(), QStringLiteral("裁切取景…"));
    rows_->crop_button->click();
    EXPECT_FALSE(rows_->crop_button->isEnabled());
    EXPECT_TRUE(dialogs_.dialog_titles.empty());
}

TEST_F(ChatAppearanceRowsTest, UnknownThemeShowsAsTheCustomPathItSpells) {
    build({{"chat_ui_style", "classic"}, {"chat_background", "builtin:gone"}});
    EXPECT_EQ(rows_->background_select->currentData().toString(),
              QString::fromUtf8(CUSTOM_BACKGROUND));
    EXPECT_EQ(rows_->file_picker->text(), QStringLiteral("builtin:gone"));
    EXPECT_TRUE(rows_->edited_styles().empty());
}

// Plays the crop editor: checks its opening box, then saves or resets.
std::function<int(QDialog&)> crop_answer(std::optional<CropBox>* opened, bool reset) {
    return [opened, reset](QDialog& shown) {
        auto& dialog = dynamic_cast<CropDialog&>(shown);
        *opened = dialog.canvas()->box();
        (reset ? dialog.reset_button() : dialog.save_button())->click();
        return dialog.result();
    };
}

TEST_F(ChatAppearanceRowsTest, CropEditsWaitForTheSaveAndBelongToTheImageNotTheStyle) {
    build({{"chat_ui_style", "modern"}});
    const QString value = QString::fromStdString(image_);
    rows_->background_select->setCurrentData(QString::fromUtf8(CUSTOM_BACKGROUND));
    rows_->file_picker->setText(value);
    // Another writer stores a crop for the image after the page opened.
    other_writer_sets("chat_bg_crops",
                      {{image_, {0.12346, 0.0, 0.5, 1.0}}, {"other", {0, 0, 1, 1}}});

    std::optional<CropBox> opened;
    dialogs_.dialog_answers.push_back(crop_answer(&opened, false));
    rows_->crop_button->click();
    ASSERT_EQ(dialogs_.dialog_titles.size(), 1u);
    EXPECT_EQ(dialogs_.dialog_titles[0], QStringLiteral("裁切聊天背景（zu版 DeepSeek）"));
    ASSERT_TRUE(opened);
    EXPECT_DOUBLE_EQ(opened->x, 0.12346);
    const auto& pending = rows_->pending_crops().at(value);
    EXPECT_FALSE(pending.remove);
    EXPECT_DOUBLE_EQ(pending.box.x, 0.1235);  // rounded to 4 decimals

    // A cancelled editor leaves the pending edit alone; the next opening
    // starts from it.
    dialogs_.dialog_answers.push_back([&](QDialog& shown) {
        opened = dynamic_cast<CropDialog&>(shown).canvas()->box();
        return int(QDialog::Rejected);
    });
    rows_->crop_button->click();
    EXPECT_DOUBLE_EQ(opened->x, 0.1235);
    EXPECT_DOUBLE_EQ(rows_->pending_crops().at(value).box.x, 0.1235);

    rows_->style_select->setCurrentData(QStringLiteral("classic"));
    const auto saved = save();
    const Json crops = saved->get("chat_bg_crops");
    ASSERT_TRUE(crops.contains(image_)) << crops.dump();
    EXPECT_DOUBLE_EQ(crops[image_][0].get<double>(), 0.1235);
    EXPECT_EQ(crops["other"], Json::array({0, 0, 1, 1}));
    EXPECT_TRUE(rows_->pending_crops().empty());
}

TEST_F(ChatAppearanceRowsTest, ResetToTheThemesFramingRemovesTheStoredBoxAtSave) {
    const QPixmap wall(1920, 1080);
    build({{"chat_ui_style", "classic"},
           {"chat_background", "builtin:whale"},
           {"chat_bg_crops", {{"builtin:whale", {0.1, 0.0, 0.31, 1.0}}}}},
          [&](std::string_view value) { return value == "builtin:whale" ? wall : QPixmap(); });

    std::optional<CropBox> opened;
    dialogs_.dialog_answers.push_back(crop_answer(&opened, true));
    rows_->crop_button->click();
    EXPECT_DOUBLE_EQ(opened->x, 0.1);
    EXPECT_TRUE(rows_->pending_crops().at(QStringLiteral("builtin:whale")).remove);

    // With the removal pending, the editor opens on the theme's own framing.
    dialogs_.dialog_answers.push_back(crop_answer(&opened, true));
    rows_->crop_button->click();
    const auto* whale = pet::chat_windows::get_theme("whale");
    EXPECT_DOUBLE_EQ(opened->x, std::min(whale->focus.x, 1.0 - opened->w));
    EXPECT_EQ(dialogs_.dialog_titles.back(), QStringLiteral("裁切聊天背景（zu牌小手机）"));

    EXPECT_FALSE(save()->get("chat_bg_crops").contains("builtin:whale"));
}

TEST_F(ChatAppearanceRowsTest, MarksAndResetsCompareWithTheFactoryDefaults) {
    build({{"chat_ui_style", "classic"}, {"chat_background_opacity", 60}});
    ModifiedMarks marks(page_.get());
    const auto marked = [&](const char* key) { return !row(key)->modified_mark->isHidden(); };
    EXPECT_TRUE(marked("chat_ui_style"));
    EXPECT_FALSE(marked("chat_background"));
    EXPECT_FALSE(marked("modern_chat_card_opacity"));

    rows_->background_select->setCurrentData(QString::fromUtf8(CUSTOM_BACKGROUND));
    EXPECT_TRUE(marked("chat_background"));
    EXPECT_TRUE(marked("chat_background_opacity"));
    row("chat_background_opacity")->default_reset_button->click();
    EXPECT_EQ(rows_->opacity_spin->value(), 100);
    EXPECT_FALSE(marked("chat_background_opacity"));
    row("chat_background")->default_reset_button->click();
    EXPECT_EQ(rows_->background_value(), QString());
    EXPECT_FALSE(marked("chat_background"));
    row("chat_ui_style")->default_reset_button->click();
    EXPECT_EQ(rows_->current_style(), "modern");
    EXPECT_EQ(rows_->edited_styles(), std::set<std::string>{"classic"});

    const auto found = find_matches(row_list_, QStringLiteral("换个壁纸"));
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found.front()->key(), QStringLiteral("chat_background_file"));
}

TEST_F(ChatAppearanceRowsTest, PictureOfTheRows) {
    build({{"chat_ui_style", "modern"}, {"modern_chat_background", "builtin:whale"}});
    EXPECT_TRUE(test::render(*page_).save(QString::fromStdString(
        pet::testing::artifact_path("settings-chat-appearance-rows.png").string())));
}

}  // namespace
}  // namespace pet::settings
