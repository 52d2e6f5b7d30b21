// The features page: its staged switches, presets and dependency hints on
// their own, and its save through the settings window on a temporary data
// folder, where an untouched page must leave `feature_activation` alone and
// ids of another version stay at the end of the list.
#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <algorithm>
#include <memory>

#include "pet/base/data_dir.h"
#include "pet/config/config.h"
#include "pet/coordination/feature_activation.h"
#include "pet/coordination/feature_catalogue.h"
#include "pet/phrases/phrase_presets.h"
#include "pet/settings/modern_settings_dialog.h"
#include "pet/settings/settings_features.h"
#include "pet/settings/settings_features_card.h"
#include "pet/settings/settings_features_value.h"
#include "pet/settings/settings_form_writer.h"
#include "pet/settings/toggle_switch.h"
#include "tests/settings/settings_test_support.h"
#include "tests/support/captured_log.h"
#include "tests/support/fake_credential_store.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/slot_test_files.h"
#include "tests/support/temp_data_dir.h"
#include "tests/support/virtual_desktop.h"

namespace pet::settings {
namespace {

namespace fs = std::filesystem;
using pet::json::Json;
using Ids = std::vector<std::string>;

const std::string FUTURE_ID = "from-the-future";

Json stored_list(const Json& enabled) {
    return Json{{"version", 1}, {"enabled", enabled}};
}

Json ids_json(const Ids& ids) {
    Json out = Json::array();
    for (const std::string& id : ids) {
        out.push_back(id);
    }
    return out;
}

Ids all_but(const std::string& dropped) {
    Ids ids = pet::features::migration_baseline();
    ids.erase(std::remove(ids.begin(), ids.end(), dropped), ids.end());
    return ids;
}

TEST(FeaturesPageValue, ASaveWritesOnlyAChangedChoiceAndKeepsIdsOfAnotherVersionLast) {
    const Ids all = pet::features::migration_baseline();
    const Json with_future = stored_list(Json::array({"chat", FUTURE_ID, "weather"}));
    const Json damaged = stored_list(Json::array({"chat", 7}));
    struct Case {
        const char* what;
        Ids pending;
        Ids at_open;
        Json stored;
        std::optional<Json> written;
    };
    const std::vector<Case> cases = {
        {"switched off and on again, in another order",
         {"weather", "chat"},
         {"chat", "weather"},
         with_future,
         std::nullopt},
        {"changed back to what is stored",
         {"chat", "weather"},
         {"chat"},
         with_future,
         std::nullopt},
        {"a change keeps the unknown id last",
         {"weather", "chat", "todo"},
         {"chat", "weather"},
         with_future,
         stored_list(Json::array({"weather", "chat", "todo", FUTURE_ID}))},
        {"a damaged list left untouched", all, all, damaged, std::nullopt},
        {"a damaged list changed", all_but("voice"), all, damaged,
         stored_list(ids_json(all_but("voice")))},
        {"everything off", {}, all, nullptr, stored_list(Json::array())},
        // Another writer changed the value while the window was open; the
        // untouched page must not put its opening view back.
        {"stored changed meanwhile, page untouched",
         {"chat"},
         {"chat"},
         stored_list(Json::array({"todo"})),
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pet::testing::CapturedLog log;
        const std::optional<Json> written =
            feature_activation_to_write(c.pending, c.at_open, c.stored);
        EXPECT_EQ(written.has_value(), c.written.has_value());
        if (written && c.written) {
            EXPECT_EQ(*written, *c.written) << written->dump();
        }
        const bool rewrote_damaged = c.stored == damaged && written.has_value();
        EXPECT_EQ(log.matching("功能模块激活：启用列表元素损坏，按功能页的明确选择重写",
                               pet::log::Level::Info)
                      .size(),
                  rewrote_damaged ? 1u : 0u);
    }
}

TEST(FeaturesPageValue, TheHintSitsOnTheMissingModuleAndNamesWhatItHoldsBack) {
    const auto hints = feature_dependency_hints({"file_interpret", "vision", "weather"});
    ASSERT_EQ(hints.size(), 1u);
    EXPECT_EQ(hints.at("chat"), QStringLiteral("「文件解读」、「看看屏幕」需要它才能用"));
    EXPECT_TRUE(feature_dependency_hints({"file_interpret", "chat"}).empty());
    EXPECT_TRUE(feature_dependency_hints({}).empty());
}

class FeaturesPageTest : public ::testing::Test {
  protected:
    void SetUp() override { pet::features::reset_snapshot_for_tests(); }
    void TearDown() override { pet::features::reset_snapshot_for_tests(); }

    std::unique_ptr<FeaturesPage> page_over(const Json& stored) {
        config_ = std::make_unique<Config>(data_.config_home(), std::string(), store_);
        if (!stored.is_null()) {
            config_->set(pet::features::ACTIVATION_KEY, stored);
        }
        auto page = std::make_unique<FeaturesPage>(*config_);
        page->resize(760, 2400);
        page->show();
        return page;
    }
    // What the page's save step leaves in the configuration.
    Json saved_value(const FeaturesPage& page) {
        FormStepView view(*config_);
        page.write_to_config(view);
        return config_->get(pet::features::ACTIVATION_KEY);
    }
    static void click(FeatureCard* card) {
        ASSERT_NE(card, nullptr);
        QTest::mouseClick(card->toggle, Qt::LeftButton);
    }

    pet::testing::TempDataDir data_;
    std::shared_ptr<pet::testing::FakeCredentialStore> store_ =
        std::make_shared<pet::testing::FakeCredentialStore>();
    std::unique_ptr<Config> config_;
};

TEST_F(FeaturesPageTest, CardsFollowTheCatalogueAndAMissingModuleShowsWhatItHoldsBack) {
    const Json stored = stored_list(Json::array({"file_interpret", "weather"}));
    const auto page = page_over(stored);
    EXPECT_EQ(page->objectName(), "settingsFeaturesPage");
    for (const auto* spec : pet::features::all_features()) {
        SCOPED_TRACE(spec->id);
        FeatureCard* card = page->findChild<FeatureCard*>(QString::fromLatin1(FEATURE_CARD_PREFIX) +
                                                          QString::fromStdString(spec->id));
        ASSERT_NE(card, nullptr);
        auto* toggle = page->findChild<ToggleSwitch*>(QString::fromLatin1(FEATURE_TOGGLE_PREFIX) +
                                                      QString::fromStdString(spec->id));
        ASSERT_EQ(toggle, card->toggle);
        EXPECT_EQ(toggle->accessibleName(), "启用" + QString::fromStdString(spec->name));
        EXPECT_EQ(toggle->isChecked(), spec->id == "file_interpret" || spec->id == "weather");
    }
    FeatureCard* chat = page->card("chat");
    EXPECT_TRUE(chat->dep_hint->isVisible());
    EXPECT_EQ(chat->dep_hint->text(), QStringLiteral("「文件解读」需要它才能用"));
    EXPECT_FALSE(page->card("file_interpret")->dep_hint->isVisible());
    // Turning the missing module on takes the hint away.
    click(chat);
    EXPECT_FALSE(chat->dep_hint->isVisible());
    EXPECT_EQ(page->pending(), (Ids{"file_interpret", "weather", "chat"}));

    // A blocked choice is still saved as it is.
    click(chat);
    click(page->card("todo"));
    EXPECT_EQ(saved_value(*page), stored_list(Json::array({"file_interpret", "weather", "todo"})));

    page->resize(760, page->sizeHint().height());
    EXPECT_TRUE(test::render(*page).save(QString::fromStdString(
        pet::testing::artifact_path("settings-features-page.png").string())));
}

TEST_F(FeaturesPageTest, PresetsReplaceTheChoiceAndNoneOfThemIsADefaultButton) {
    const auto page = page_over(stored_list(Json::array({"music", FUTURE_ID})));
    for (QPushButton* button :
         {page->recommended_button, page->enable_all_button, page->disable_all_button}) {
        EXPECT_FALSE(button->isDefault());
        EXPECT_FALSE(button->autoDefault());
    }
    page->recommended_button->click();
    EXPECT_EQ(page->pending(), recommended_feature_suite());
    EXPECT_TRUE(page->card("chat")->toggle->isChecked());
    EXPECT_FALSE(page->card("music")->toggle->isChecked());

    page->enable_all_button->click();
    EXPECT_EQ(page->pending(), pet::features::migration_baseline());

    page->disable_all_button->click();
    EXPECT_TRUE(page->pending().empty());
    for (const auto* spec : pet::features::all_features()) {
        EXPECT_FALSE(page->card(spec->id)->toggle->isChecked()) << spec->id;
    }
    EXPECT_EQ(saved_value(*page), stored_list(Json::array({FUTURE_ID})));
}

TEST_F(FeaturesPageTest, SwitchingOffAndOnAgainWritesNothing) {
    const Json stored = stored_list(Json::array({"chat", "weather", FUTURE_ID}));
    const auto page = page_over(stored);
    click(page->card("chat"));
    click(page->card("chat"));
    EXPECT_EQ(page->pending(), (Ids{"weather", "chat"}));
    EXPECT_EQ(saved_value(*page), stored);
}

// The whole window: the page is the 功能 domain and its step runs in the
// window's one save.
class FeaturesWindowTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { pet::phrases::load_builtin_presets(); }
    void SetUp() override {
        presenter_ = std::make_unique<pet::dialogs::ScopedDialogPresenter>(boxes_);
    }
    void TearDown() override { pet::features::reset_snapshot_for_tests(); }

    fs::path main_file() const {
        return data_.config_home() / pet::app_folder_name() / "config.json";
    }

    void close_window_after(const std::function<void(ModernSettingsDialog&, FeaturesPage&)>& act) {
        auto config = std::make_shared<Config>(data_.config_home(), std::string(), store_);
        SettingsDialogOptions options;
        options.include_ai = false;
        options.rows = linux_row_context(false, false, {});
        options.initial_page = QStringLiteral("功能");
        ModernSettingsDialog dialog(config, nullptr, options);
        dialog.setAttribute(Qt::WA_DeleteOnClose, false);
        dialog.show();
        auto* page = dialog.findChild<FeaturesPage*>(QStringLiteral("settingsFeaturesPage"));
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(page->isVisible());
        act(dialog, *page);
        EXPECT_TRUE(dialog.close());
        EXPECT_TRUE(boxes_.boxes.empty());
    }

    pet::testing::TempDataDir data_;
    std::shared_ptr<pet::testing::FakeCredentialStore> store_ =
        std::make_shared<pet::testing::FakeCredentialStore>();
    pet::test::ScriptedDialogs boxes_;
    std::unique_ptr<pet::dialogs::ScopedDialogPresenter> presenter_;
};

TEST_F(FeaturesWindowTest, ADamagedListStaysUntilTheUserChangesThePage) {
    const Json damaged = stored_list(Json::array({"chat", 7, FUTURE_ID}));
    pet::testing::put_json(main_file(), Json{{"feature_activation", damaged}, {"on_top", true}});

    close_window_after([](ModernSettingsDialog&, FeaturesPage& page) {
        // A damaged list shows every module on.
        EXPECT_EQ(page.pending(), pet::features::migration_baseline());
    });
    EXPECT_EQ(pet::testing::get_json(main_file())["feature_activation"], damaged);

    close_window_after([](ModernSettingsDialog& dialog, FeaturesPage& page) {
        QTest::mouseClick(page.card("voice")->toggle, Qt::LeftButton);
        QTest::mouseClick(page.card("chat")->toggle, Qt::LeftButton);
        EXPECT_EQ(page.card("chat")->dep_hint->text(),
                  QStringLiteral("「文件解读」、「看看屏幕」、「主动识屏」需要它才能用"));
        dialog.resize(900, 1500);
        QCoreApplication::processEvents();
        EXPECT_TRUE(test::render(dialog).save(QString::fromStdString(
            pet::testing::artifact_path("settings-features-page.png").string())));
    });
    Ids expected = all_but("voice");
    expected.erase(std::find(expected.begin(), expected.end(), "chat"));
    EXPECT_EQ(pet::testing::get_json(main_file())["feature_activation"],
              stored_list(ids_json(expected)));
}

}  // namespace
}  // namespace pet::settings
