// The pets' context menu and the tray over a real overlay shell with fake
// libraries: what the menus list, that opening them writes nothing, and
// that a pet's own settings reach only its own profile.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QMenu>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "pet/app/application_icon.h"
#include "pet/app/overlay_tray.h"
#include "pet/app/sprite_presenter_host.h"
#include "pet/config/config.h"
#include "pet/dialogs/dialog_presenter.h"
#include "pet/media/catalogue.h"
#include "pet/media/clip_library.h"
#include "pet/overlay/mounted_pet.h"
#include "pet/overlay/overlay_shell.h"
#include "pet/overlay/screen_host.h"
#include "pet/overlay/shell_overlay_window.h"
#include "pet/overlay/sprite_bubble_follower.h"
#include "pet/overlay/sprite_context_menu.h"
#include "pet/overlay/sprite_menu_host.h"
#include "pet/profiles/active_pet_set.h"
#include "pet/profiles/slot_profile_store.h"
#include "pet/sprite/pet_sprite.h"
#include "tests/sprite/fake_clip_library.h"
#include "tests/support/fake_credential_store.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_data_dir.h"

namespace pet::app {
namespace {

namespace fs = std::filesystem;
using overlay::build_sprite_context_menu;
using overlay::SpriteMenuHost;

// Settings open for the identity asked; every other service does nothing.
class OpeningServices final : public overlay::NoPetServices {
  public:
    explicit OpeningServices(std::vector<std::string>& opened) : opened_(opened) {}
    bool open_settings(const std::string& identity) override {
        opened_.push_back(identity);
        return true;
    }

  private:
    std::vector<std::string>& opened_;
};

// Every command offered; what was asked, and for which pet, is noted.
class OfferingServices final : public overlay::NoPetServices {
  public:
    bool offers_balance() const override { return true; }
    bool offers_weather() const override { return true; }
    bool offers_update_check() const override { return true; }
    void show_balance(overlay::MountedPet& asking) override {
        asked.push_back("balance-" + std::to_string(asking.slot()));
    }
    void show_weather(overlay::MountedPet& asking) override {
        asked.push_back("weather-" + std::to_string(asking.slot()));
    }
    void check_update() override { asked.emplace_back("update"); }

    std::vector<std::string> asked;
};

// "label", "-" for a separator, and "title/label" for a submenu's entries.
std::vector<std::string> entries(const QMenu& menu, const std::string& prefix = {}) {
    std::vector<std::string> out;
    for (QAction* action : menu.actions()) {
        if (action->isSeparator()) {
            out.push_back(prefix + "-");
            continue;
        }
        const std::string text = action->text().toStdString();
        out.push_back(prefix + text);
        if (QMenu* sub = action->menu()) {
            for (std::string& inner : entries(*sub, prefix + text + "/")) {
                out.push_back(std::move(inner));
            }
        }
    }
    return out;
}

// Every file of the folder with its bytes.
std::map<std::string, std::string> files_of(const fs::path& dir) {
    std::map<std::string, std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            out[fs::relative(entry.path(), dir).string()] = bytes.str();
        }
    }
    return out;
}

TrayMenuModel model_of(std::vector<TrayPet> pets, const QString& diagnosis = {}) {
    TrayMenuModel out;
    out.pets = std::move(pets);
    out.slot0_diagnosis = diagnosis;
    return out;
}

TEST(TrayMenu, ListsTheProcessEntriesAndOneSubmenuPerPet) {
    const std::vector<std::string> head = {"显示 / 隐藏", "回到右下角", "-"};
    const std::vector<std::string> tail = {"桌宠设置", "鼠标穿透", "-", "开机自启", "-", "退出"};
    auto expect = [&](std::vector<std::string> middle) {
        std::vector<std::string> all = head;
        all.insert(all.end(), middle.begin(), middle.end());
        all.insert(all.end(), tail.begin(), tail.end());
        return all;
    };
    struct Case {
        const char* name;
        TrayMenuModel model;
        std::vector<std::string> want;
    };
    const std::vector<Case> cases = {
        {"one pet", model_of({{0, true}}),
         expect({"生小zu", "退出子zu", "-", "主zu [slot-0]", "主zu [slot-0]/回到右下角",
                 "主zu [slot-0]/退出这只", "-"})},
        {"no main pet", model_of({}), expect({"生成 / 恢复 slot0", "退出子zu", "-"})},
        {"no main pet, damaged profile", model_of({}, "档案损坏"),
         expect({"生成 / 恢复 slot0（档案损坏，见日志）", "退出子zu", "-"})},
        {"slots 0, 3 and 7", model_of({{0, true}, {3, false}, {7, true}}),
         expect({"生小zu", "退出子zu", "-", "主zu [slot-0]", "主zu [slot-0]/回到右下角",
                 "主zu [slot-0]/显示这只", "主zu [slot-0]/退出这只", "小zu [slot-3]",
                 "小zu [slot-3]/回到右下角", "小zu [slot-3]/显示这只", "小zu [slot-3]/退出这只",
                 "小zu [slot-7]", "小zu [slot-7]/回到右下角", "小zu [slot-7]/显示这只",
                 "小zu [slot-7]/退出这只", "-"})},
        {"spawned pets without the main pet", model_of({{3, true}}),
         expect({"生成 / 恢复 slot0", "退出子zu", "-", "小zu [slot-3]", "小zu [slot-3]/回到右下角",
                 "小zu [slot-3]/退出这只", "-"})},
    };
    for (const Case& c : cases) {
        QMenu menu;
        build_tray_menu(&menu, c.model, {});
        EXPECT_EQ(entries(menu), c.want) << c.name;
    }
}

TEST(TrayMenu, ChecksComeFromTheModelAndOnlyAClickActsAfterTheMenuClosed) {
    int through_calls = 0;
    std::vector<std::pair<int, bool>> shown;
    TrayMenuCommands commands;
    commands.set_mouse_through = [&](bool) { ++through_calls; };
    commands.set_pet_visible = [&](int slot, bool on) { shown.emplace_back(slot, on); };
    QMenu menu;
    TrayMenuModel model = model_of({{0, true}, {3, false}});
    model.mouse_through = true;
    build_tray_menu(&menu, model, commands);
    QAction* through = nullptr;
    QAction* pet3_shown = nullptr;
    for (QAction* action : menu.actions()) {
        if (action->text() == "鼠标穿透") {
            through = action;
        }
        if (action->menu() && action->text() == "小zu [slot-3]") {
            pet3_shown = action->menu()->actions().at(1);
        }
    }
    ASSERT_TRUE(through && pet3_shown);
    EXPECT_TRUE(through->isChecked());
    EXPECT_FALSE(pet3_shown->isChecked());
    EXPECT_EQ(through_calls, 0);
    // The menu is not shown, so it counts as closed: the command runs from
    // the event loop with the final check.
    pet3_shown->trigger();
    EXPECT_TRUE(shown.empty());
    QCoreApplication::processEvents();
    for (int i = 0; i < 20 && shown.empty(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    EXPECT_EQ(shown, (std::vector<std::pair<int, bool>>{{3, true}}));
    EXPECT_EQ(through_calls, 0);
}

TEST(ApplicationIcon, TheShippedIconLoadsWithEverySize) {
    const QIcon icon = load_application_icon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.availableSizes().size(), 5);
    const QImage face = icon.pixmap(64).toImage();
    // Transparent corners, an opaque middle.
    EXPECT_EQ(qAlpha(face.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(face.pixel(32, 40)), 255);
}

class SpriteMenuTest : public testing::DataDirTest {
  protected:
    // Before the shell, which reaches them until it goes.
    std::vector<std::string> opened;
    std::vector<QString> bubbles;
    std::shared_ptr<Config> config;
    std::unique_ptr<overlay::OverlayShell> shell;
    std::vector<std::string> loaded;

    void make_shell(std::vector<int> active) {
        config = std::make_shared<Config>(std::nullopt, std::string(),
                                          std::make_shared<testing::FakeCredentialStore>());
        config->set("character", "vurodadu");
        ASSERT_TRUE(config->save());
        overlay::OverlayShellOptions options;
        options.config_dir = config->dir();
        options.active_slots = std::move(active);
        options.load_library = [this](const std::string& id) {
            loaded.push_back(id);
            if (id == "deleted") {
                throw media::MissingAssetsError("角色素材目录不存在: deleted");
            }
            auto library = std::make_unique<testing::FakeClipLibrary>(id);
            library->add("idle", {QImage(media::CANVAS_W, media::CANVAS_H, QImage::Format_ARGB32)});
            return library;
        };
        options.config_store = config;
        options.show_bubble = [this](const QString& text, int) {
            bubbles.push_back(text);
            return true;
        };
        shell = std::make_unique<overlay::OverlayShell>(std::move(options));
        shell->set_services(std::make_shared<OpeningServices>(opened));
    }
};

TEST_F(SpriteMenuTest, OpeningMenusWritesNothingAndExitThisPetStandsBeforeQuit) {
    make_shell({0});
    const auto before = files_of(config->dir());
    sprite::PetSprite& main = *shell->roster().main_sprite();
    SpriteMenuHost host(*shell, main, config);
    {
        std::unique_ptr<QMenu> menu(build_sprite_context_menu(host, *shell));
        const std::vector<std::string> root = entries(*menu);
        EXPECT_NE(std::find(root.begin(), root.end(), "退出"), root.end());
        EXPECT_EQ(std::find(root.begin(), root.end(), "退出这只"), root.end());
    }
    OverlayTrayDeps deps;
    deps.tray_available = [] { return true; };
    OverlayTray tray(*shell, std::move(deps));
    {
        QMenu menu;
        build_tray_menu(&menu, tray.model(), tray.commands());
    }
    EXPECT_EQ(files_of(config->dir()), before);

    ASSERT_TRUE(shell->roster().spawn_pet());
    std::unique_ptr<QMenu> menu(build_sprite_context_menu(host, *shell));
    std::vector<std::string> root;
    for (QAction* action : menu->actions()) {
        root.push_back(action->text().toStdString());
    }
    const auto exit_one = std::find(root.begin(), root.end(), "退出这只");
    ASSERT_NE(exit_one, root.end());
    ASSERT_NE(exit_one + 1, root.end());
    EXPECT_EQ(*(exit_one + 1), "退出");
}

TEST_F(SpriteMenuTest, ASpawnedPetsSettingsReachOnlyItsOwnProfile) {
    make_shell({0, 4});
    const fs::path main_file = config->path();
    const auto main_before = files_of(config->dir())[main_file.filename().string()];
    ASSERT_FALSE(main_before.empty());
    const json::Json slot0_before = read_slot_profile(config->dir(), 0).data;
    const double main_scale_before = shell->roster().main_sprite()->scale();
    sprite::PetSprite* spawned = shell->roster().sprite_for_slot(4);
    ASSERT_NE(spawned, nullptr);
    SpriteMenuHost host(*shell, *spawned, config);

    host.change_scale(0.5);
    host.set_playback_speed(1.5);
    EXPECT_DOUBLE_EQ(spawned->scale(), 0.5);
    EXPECT_DOUBLE_EQ(spawned->playback_speed(), 1.5);
    const json::Json own = read_slot_profile(config->dir(), 4).data;
    EXPECT_DOUBLE_EQ(own.value("scale", 0.0), 0.5);
    EXPECT_DOUBLE_EQ(own.value("playback_speed", 0.0), 1.5);
    EXPECT_EQ(read_slot_profile(config->dir(), 0).data, slot0_before);
    EXPECT_EQ(files_of(config->dir())[main_file.filename().string()], main_before);
    EXPECT_DOUBLE_EQ(shell->roster().main_sprite()->scale(), main_scale_before);

    // Settings open for the clicked pet; hiding it leaves the others.
    host.on_open_modern_settings();
    EXPECT_EQ(opened, (std::vector<std::string>{"slot-4"}));
    host.hide();
    EXPECT_FALSE(spawned->visible());
    EXPECT_TRUE(shell->roster().main_sprite()->visible());

    host.exit_pet();
    EXPECT_EQ(shell->roster().sprite_for_slot(4), nullptr);
    EXPECT_EQ(load_active_set(config->dir()).slot_list, (std::vector<int>{0}));
    // The pet is gone: its host does nothing any more.
    host.change_scale(0.8);
    host.hide();
    EXPECT_TRUE(shell->roster().main_sprite()->visible());
}

TEST_F(SpriteMenuTest, OfferedCommandsAnswerForTheClickedPetAndNothingOnceItLeft) {
    make_shell({0, 4});
    {
        // Not offered: the entries are left out.
        SpriteMenuHost plain(*shell, *shell->roster().main_sprite(), config);
        EXPECT_FALSE(plain.on_show_balance || plain.on_show_weather || plain.on_check_update);
    }
    auto services = std::make_shared<OfferingServices>();
    shell->set_services(services);
    SpriteMenuHost host(*shell, *shell->roster().sprite_for_slot(4), config);
    ASSERT_TRUE(host.on_show_balance && host.on_show_weather && host.on_check_update);
    host.on_show_balance(host);
    host.on_show_weather(host);
    host.on_check_update(host);
    EXPECT_EQ(services->asked, (std::vector<std::string>{"balance-4", "weather-4", "update"}));

    host.exit_pet();
    host.on_show_balance(host);
    host.on_show_weather(host);
    EXPECT_EQ(services->asked.size(), 3u);
}

TEST_F(SpriteMenuTest, ASettingThatCannotBeSavedIsNotApplied) {
    make_shell({0});
    sprite::PetSprite& main = *shell->roster().main_sprite();
    SpriteMenuHost host(*shell, main, config);
    const double scale_before = main.scale();
    ASSERT_NE(scale_before, 0.5);
    // The profile's place is a folder: nothing can be written there.
    fs::remove(slot_profile_path(config->dir(), 0));
    fs::create_directories(slot_profile_path(config->dir(), 0));
    host.change_scale(0.5);
    EXPECT_DOUBLE_EQ(main.scale(), scale_before);
    EXPECT_EQ(bubbles, (std::vector<QString>{"设置保存失败，未应用这次改动，请稍后重试"}));
}

TEST_F(SpriteMenuTest, AHostileLayoutOrAppearanceStillGivesAWorkingMenu) {
    make_shell({0});
    const std::vector<json::Json> layouts = {
        "not a layout",
        json::Json::array({1, 2}),
        {{"schema_version", 1},
         {"layout_id", "user"},
         {"nodes", json::Json::array({nullptr,
                                      5,
                                      {{"type", "action"}, {"id", "../../etc"}},
                                      {{"type", "submenu"}, {"children", "x"}}})}},
    };
    const json::Json appearance = {{"theme", "red;} QMenu {background:url(x)"},
                                   {"ui_font", std::string(10000, 'A') + ";}{\"\\"},
                                   {"opacity", "NaN"},
                                   {"corner_radius", 1e308}};
    for (const json::Json& layout : layouts) {
        config->set("context_menu_layout", layout);
        config->set("context_menu_appearance", appearance);
        SpriteMenuHost host(*shell, *shell->roster().main_sprite(), config);
        std::unique_ptr<QMenu> menu(build_sprite_context_menu(host, *shell));
        const std::vector<std::string> root = entries(*menu);
        EXPECT_NE(std::find(root.begin(), root.end(), "退出"), root.end()) << layout.dump();
        EXPECT_NE(std::find(root.begin(), root.end(), "桌宠设置"), root.end()) << layout.dump();
        EXPECT_FALSE(menu->styleSheet().contains("background:url(x)")) << layout.dump();
    }
}

TEST_F(SpriteMenuTest, ACharacterSwitchPersistsOnlyWhatLoaded) {
    make_shell({0, 2});
    sprite::PetSprite* main = shell->roster().main_sprite();
    sprite::PetSprite* spawned = shell->roster().sprite_for_slot(2);
    const std::string builtin(media::DEFAULT_CHARACTER);
    const auto main_character = [this] {
        return read_slot_profile(config->dir(), 0).data.value("character", "");
    };
    const std::string main_character_before = main_character();

    // The main pet keeps what it wears when the character cannot load.
    EXPECT_FALSE(shell->roster().pet_of(main)->switch_character("deleted"));
    EXPECT_EQ(shell->roster().character_of(main), builtin);
    EXPECT_EQ(main_character(), main_character_before);

    // A spawned pet wears the built-in one instead; only its profile says so.
    ASSERT_TRUE(shell->roster().pet_of(spawned)->switch_character("alpha"));
    EXPECT_EQ(shell->roster().library_of(spawned)->character_id(), "alpha");
    EXPECT_EQ(read_slot_profile(config->dir(), 2).data.value("character", ""), "alpha");
    EXPECT_TRUE(shell->roster().pet_of(spawned)->switch_character("deleted"));
    EXPECT_EQ(shell->roster().library_of(spawned)->character_id(), builtin);
    EXPECT_EQ(spawned->library(), shell->roster().library_of(spawned));
    EXPECT_EQ(read_slot_profile(config->dir(), 2).data.value("character", ""), builtin);
    EXPECT_EQ(main_character(), main_character_before);

    ASSERT_TRUE(shell->roster().pet_of(main)->switch_character("beta"));
    EXPECT_EQ(shell->roster().library_of(main)->character_id(), "beta");
    EXPECT_EQ(read_slot_profile(config->dir(), 0).data.value("character", ""), "beta");
    EXPECT_EQ(read_slot_profile(config->dir(), 2).data.value("character", ""), builtin);
}

TEST_F(SpriteMenuTest, AProfileChangedElsewhereSwitchesTheCharacterWithoutWritingIt) {
    make_shell({0, 2});
    sprite::PetSprite* spawned = shell->roster().sprite_for_slot(2);
    const fs::path profile = slot_profile_path(config->dir(), 2);
    json::Json data = read_slot_profile(config->dir(), 2).data;
    data["character"] = "alpha";
    {
        std::ofstream out(profile, std::ios::trunc);
        out << data.dump();
    }
    const std::string written = testing::read_file(profile);

    ASSERT_TRUE(shell->roster().pet_for_slot(2)->reapply_profile());
    EXPECT_EQ(shell->roster().library_of(spawned)->character_id(), "alpha");
    EXPECT_EQ(testing::read_file(profile), written) << "the profile asked; nothing writes it back";

    // A character that cannot load: the spawned pet wears the built-in one.
    data["character"] = "deleted";
    {
        std::ofstream out(profile, std::ios::trunc);
        out << data.dump();
    }
    EXPECT_TRUE(shell->roster().pet_for_slot(2)->reapply_profile());
    EXPECT_EQ(shell->roster().library_of(spawned)->character_id(),
              std::string(media::DEFAULT_CHARACTER));
}

TEST_F(SpriteMenuTest, AProfileChangedElsewhereRestylesThatPetsBubbleOnly) {
    make_shell({0, 2});
    shell->start();
    sprite::PetSprite* spawned = shell->roster().sprite_for_slot(2);
    sprite::PetSprite* main = shell->roster().main_sprite();
    const auto bubble_of = [this](sprite::PetSprite* sprite) {
        overlay::SpriteBubbleFollower* follower = shell->roster().pet_of(sprite)->follower();
        return follower ? follower->bubble() : nullptr;
    };
    ASSERT_NE(bubble_of(spawned), nullptr);
    ASSERT_NE(bubble_of(main), nullptr);
    // The view is read (and cached) before the profile changes under it.
    EXPECT_EQ(bubble_of(spawned)->style_id(), "classic_top");

    const fs::path profile = slot_profile_path(config->dir(), 2);
    json::Json data = read_slot_profile(config->dir(), 2).data;
    data["self_talk_bubble_style"] = "glass_right";
    data["bubble_text_scale"] = 150;
    {
        std::ofstream out(profile, std::ios::trunc);
        out << data.dump();
    }
    ASSERT_TRUE(shell->roster().pet_for_slot(2)->reapply_profile());
    EXPECT_EQ(bubble_of(spawned)->style_id(), "glass_right");
    EXPECT_DOUBLE_EQ(bubble_of(spawned)->text_scale(), 1.5);
    EXPECT_EQ(bubble_of(main)->style_id(), "classic_top");
    EXPECT_DOUBLE_EQ(bubble_of(main)->text_scale(), 1.0);

    // A style outside the presets falls back to the default one.
    data["self_talk_bubble_style"] = "no-such-style";
    {
        std::ofstream out(profile, std::ios::trunc);
        out << data.dump();
    }
    shell->refresh_settings();
    EXPECT_EQ(bubble_of(spawned)->style_id(), "classic_top");
    EXPECT_DOUBLE_EQ(bubble_of(spawned)->text_scale(), 1.5);
}

TEST_F(SpriteMenuTest, APetHiddenAloneStaysHiddenThroughTheWindowsHideAndShow) {
    make_shell({0, 2});
    shell->start();
    sprite::PetSprite* spawned = shell->roster().sprite_for_slot(2);
    shell->roster().pet_of(spawned)->set_visible(false);
    EXPECT_TRUE(spawned->clip_paused());
    shell->toggle_pet_visible();
    EXPECT_FALSE(shell->pets_visible());
    EXPECT_TRUE(shell->roster().main_sprite()->clip_paused());
    shell->toggle_pet_visible();
    EXPECT_TRUE(shell->pets_visible());
    EXPECT_FALSE(spawned->visible());
    EXPECT_TRUE(spawned->clip_paused());
    EXPECT_FALSE(shell->roster().main_sprite()->clip_paused());
    // Shown alone while the windows are hidden: its clip waits for them.
    shell->set_pet_visible(false);
    shell->roster().pet_of(spawned)->set_visible(true);
    EXPECT_TRUE(spawned->visible());
    EXPECT_TRUE(spawned->clip_paused());
    shell->set_pet_visible(true);
    EXPECT_FALSE(spawned->clip_paused());
}

TEST_F(SpriteMenuTest, AnAnswerShowsOnThePetThatAskedAndNowhereOnceItLeft) {
    make_shell({0, 2});
    shell->start();
    sprite::PetSprite* main = shell->roster().main_sprite();
    sprite::PetSprite* spawned = shell->roster().sprite_for_slot(2);
    ASSERT_NE(spawned, nullptr);
    auto shown_on = [&](const sprite::PetSprite* sprite) {
        overlay::SpriteBubbleFollower* follower = shell->roster().pet_of(sprite)->follower();
        return follower && follower->bubble_visible() ? follower->bubble()->raw_text() : QString();
    };

    const std::function<PetHost*()> asked_by_spawned = asking_pet_host(*shell, *spawned);
    PetHost* host = asked_by_spawned();
    ASSERT_NE(host, nullptr);
    EXPECT_TRUE(host->show_bubble("余额情况：110.00 CNY", 6000));
    EXPECT_EQ(shown_on(spawned), QStringLiteral("余额情况：110.00 CNY"));
    EXPECT_TRUE(shown_on(main).isEmpty()) << "the main pet spoke for the pet that asked";

    const std::function<PetHost*()> asked_by_main = asking_pet_host(*shell, *main);
    PetHost* main_host = asked_by_main();
    ASSERT_NE(main_host, nullptr);
    EXPECT_TRUE(main_host->show_bubble("让我看看余额…", 6000));
    EXPECT_EQ(shown_on(main), QStringLiteral("让我看看余额…"));

    // A late answer for a pet that left lands nowhere.
    ASSERT_TRUE(shell->roster().exit_pet(spawned));
    EXPECT_EQ(asked_by_spawned(), nullptr);
}

TEST_F(SpriteMenuTest, AMenuSettingIsWhatThePetsViewsAnswerAtOnce) {
    make_shell({0, 4});
    sprite::PetSprite* spawned = shell->roster().sprite_for_slot(4);
    ASSERT_NE(spawned, nullptr);
    // Both views are read, and so cached, before the menu writes.
    overlay::MountedPet& pet = *shell->roster().pet_of(spawned);
    EXPECT_EQ(pet.setting_reader()("playback_speed", 1.0), 1.0);
    EXPECT_EQ(pet.settings().get("playback_speed", 1.0), 1.0);
    SpriteMenuHost host(*shell, *spawned, config);
    host.set_playback_speed(1.5);
    // No folder watch and no settings pass in between.
    EXPECT_EQ(pet.setting_reader()("playback_speed", 1.0), 1.5);
    EXPECT_EQ(pet.settings().get("playback_speed", 1.0), 1.5);
    EXPECT_EQ(shell->roster().pet_for_slot(0)->setting_reader()("playback_speed", 1.0), 1.0);
}

TEST_F(SpriteMenuTest, ASizeFromTheMenuOrTheSettingsWindowKeepsTheFeetAndMovesTheBubble) {
    struct Case {
        const char* name;
        std::function<void(SpriteMenuHost&, sprite::PetSprite&)> resize;
    };
    const std::vector<Case> cases = {
        {"menu", [](SpriteMenuHost& host, sprite::PetSprite&) { host.change_scale(0.5); }},
        {"settings window",
         [this](SpriteMenuHost&, sprite::PetSprite&) {
             ASSERT_TRUE(write_profile_settings(config->dir(), 2, {{"scale", 0.5}}).ok());
             ASSERT_TRUE(shell->roster().pet_for_slot(2)->reapply_profile());
         }},
    };
    for (const Case& c : cases) {
        make_shell({0, 2});
        shell->start();
        sprite::PetSprite* spawned = shell->roster().sprite_for_slot(2);
        ASSERT_NE(spawned, nullptr) << c.name;
        ASSERT_NE(spawned->scale(), 0.5) << c.name;
        overlay::SpriteBubbleFollower* follower = shell->roster().pet_of(spawned)->follower();
        ASSERT_TRUE(follower && follower->bubble()) << c.name;
        ASSERT_TRUE(shell->roster().pet_of(spawned)->say(QStringLiteral("看我变小"), 60000))
            << c.name;
        const QRect bubble_before = follower->bubble()->geometry();
        const QRect body_before = spawned->body_rect();
        SpriteMenuHost host(*shell, *spawned, config);

        c.resize(host, *spawned);
        EXPECT_DOUBLE_EQ(spawned->scale(), 0.5) << c.name;
        const QRect body_after = spawned->body_rect();
        EXPECT_LT(body_after.height(), body_before.height()) << c.name;
        EXPECT_EQ(body_after.bottom(), body_before.bottom()) << c.name;
        EXPECT_LE(std::abs(body_after.center().x() - body_before.center().x()), 1) << c.name;
        // The bubble went down with the pet's head, before any tick.
        EXPECT_GT(follower->bubble()->geometry().bottom(), bubble_before.bottom()) << c.name;
        shell.reset();
        fs::remove(slot_profile_path(config->dir(), 2));
    }
}

TEST_F(SpriteMenuTest, OnTopFromTheMenuChangesTheWindowsAtOnceAndIsRemembered) {
    make_shell({0});
    shell->start();
    SpriteMenuHost host(*shell, *shell->roster().main_sprite(), config);
    const auto on_top = [this] {
        bool all = true;
        for (overlay::ScreenHost* screen : shell->topology().hosts()) {
            all = all && screen->overlay().windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        }
        return all;
    };
    ASSERT_TRUE(on_top());
    host.set_on_top(false);
    EXPECT_FALSE(on_top());
    const Config saved(std::nullopt, std::string(),
                       std::make_shared<testing::FakeCredentialStore>());
    EXPECT_EQ(saved.get("on_top", true), false);
    host.set_on_top(true);
    EXPECT_TRUE(on_top());
}

TEST_F(SpriteMenuTest, RenamingTheCharacterStoresItsAliasAndSaysTheNewName) {
    make_shell({0});
    SpriteMenuHost host(*shell, *shell->roster().main_sprite(), config);
    {
        std::unique_ptr<QMenu> menu(build_sprite_context_menu(host, *shell));
        const std::vector<std::string> all = entries(*menu);
        EXPECT_NE(std::find(all.begin(), all.end(), "切换角色/重命名当前角色…"), all.end());
    }
    pet::test::ScriptedDialogs answers;
    dialogs::ScopedDialogPresenter presenter(answers);

    // Cancelled: nothing is stored and nothing said.
    host.rename_character();
    ASSERT_EQ(answers.text_requests.size(), 1u);
    EXPECT_EQ(answers.text_requests[0].title, QStringLiteral("重命名角色"));
    EXPECT_EQ(answers.text_requests[0].label,
              QStringLiteral("给 vurodadu 起个名字（留空恢复默认）："));
    const QString catalogue_name = answers.text_requests[0].initial;
    EXPECT_FALSE(catalogue_name.isEmpty());
    EXPECT_EQ(config->character_alias("vurodadu"), "");
    EXPECT_TRUE(bubbles.empty());

    answers.text_answers.push_back(QStringLiteral("  小团子  "));
    host.rename_character();
    EXPECT_EQ(config->character_alias("vurodadu"), "小团子");
    EXPECT_EQ(bubbles, (std::vector<QString>{QStringLiteral("角色名：小团子")}));
    EXPECT_EQ(answers.text_requests.back().initial, catalogue_name);

    // An empty name gives the catalogue's name back.
    answers.text_answers.push_back(QString());
    host.rename_character();
    EXPECT_EQ(answers.text_requests.back().initial, QStringLiteral("小团子"));
    EXPECT_EQ(config->character_alias("vurodadu"), "");
    EXPECT_EQ(bubbles.back(), QStringLiteral("角色名：") + catalogue_name);
}

}  // namespace
}  // namespace pet::app
