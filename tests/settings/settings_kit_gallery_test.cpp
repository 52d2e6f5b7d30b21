// Renders the kit, light and dark, side by side into
// <build>/test-artifacts/settings-kit-gallery.png for a person to look at.
#include <gtest/gtest.h>

#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "pet/settings/browser_control_style.h"
#include "pet/settings/browser_spin_box.h"
#include "pet/settings/click_sound_pack_picker.h"
#include "pet/settings/collapsible_group.h"
#include "pet/settings/color_picker.h"
#include "pet/settings/modern_select.h"
#include "pet/settings/quick_launch_editor.h"
#include "pet/settings/resource_path_picker.h"
#include "pet/settings/responsive_action_row.h"
#include "pet/settings/setting_row.h"
#include "pet/settings/settings_line_edit.h"
#include "pet/settings/settings_page_shell.h"
#include "pet/settings/settings_section.h"
#include "pet/settings/settings_sidebar.h"
#include "pet/settings/settings_tab_container.h"
#include "pet/settings/toggle_switch.h"
#include "tests/settings/settings_test_support.h"
#include "tests/support/virtual_desktop.h"

namespace pet::settings {
namespace {

using pet::json::Json;

// One settings window's worth of the kit: a sidebar and a page of rows.
std::unique_ptr<QWidget> build_gallery(bool dark) {
    auto window = std::make_unique<QWidget>();
    window->setProperty("settingsDark", dark);
    window->setProperty("menuStyle", "modern");
    window->setProperty("modernStyle", true);
    window->setAutoFillBackground(true);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, QColor(dark ? "#1f1f24" : "#f5f6f8"));
    palette.setColor(QPalette::WindowText, QColor(dark ? "#e4e4e9" : "#202124"));
    palette.setColor(QPalette::ButtonText, QColor(dark ? "#e4e4e9" : "#202124"));
    window->setPalette(palette);
    window->setStyleSheet(BROWSER_CONTROL_STYLESHEET);
    auto* outer = new QHBoxLayout(window.get());

    auto* pane = new SettingsSidebarPane(window.get());
    auto* pane_layout = new QVBoxLayout(pane);
    auto* sidebar = new QListWidget(pane);
    sidebar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    pane_layout->addWidget(sidebar);
    pane_layout->addWidget(settings_save_exit_button(pane, [] {}));
    outer->addWidget(pane);

    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    auto* select = new ModernSelect(nullptr, 150);
    select->addItem("跟随系统");
    select->addItem("浅色");
    auto* spin = new BrowserSpinBox();
    spin->setRange(0, 100);
    spin->setValue(72);
    auto* toggle = new ToggleSwitch();
    toggle->setChecked(true);
    auto* scope_row =
        new SettingRow("autostart", "开机自启", "登录后自动启动桌宠。（影响所有桌宠）", toggle);
    scope_row->set_scope_note("（影响所有桌宠）");
    auto* modified_row = new SettingRow("theme", "主题", "设置窗的配色。", select);
    modified_row->set_default_state(QString("跟随系统"), true);
    auto* provider = new ModernSelect(nullptr, 160);
    provider->addItem("本地模型");
    auto* action_row =
        new ResponsiveActionRow(provider, {new QPushButton("新增"), new QPushButton("删除")});
    SettingsSection* general = new SettingsSection(
        "常规",
        {scope_row, modified_row, new SettingRow("pet_scale", "大小", "桌宠的缩放比例。", spin),
         new SettingRow("provider", "服务商", "", action_row, nullptr, true),
         new SettingRow("nickname", "昵称", "", line_edit("小可"))},
        content, false, "最常用的几项。");
    column->addWidget(general);

    auto* off_switch = new ToggleSwitch();
    auto* pickers = new SettingsSection(
        "资源",
        {new SettingRow("accent", "强调色", "", new ColorPicker("#12ab9f")),
         new SettingRow("self_talk_images", "图片目录", "",
                        new ResourcePathPicker("~/Pictures", true, IMAGE_NAME_FILTER, true),
                        nullptr, true),
         new SettingRow("click_sound_pack", "点击音效包", "",
                        new ClickSoundPackPicker(Json{{"kind", "file"}, {"path", "~/a.wav"}}),
                        nullptr, true),
         new SettingRow("click_sound", "点击音效", "", off_switch)},
        content);
    column->addWidget(pickers);

    auto* advanced = new SettingsSection(
        "高级", {new SettingRow("gpu", "硬件加速", "", new ToggleSwitch())}, content, true);
    advanced->toggle->setChecked(true);
    column->addWidget(advanced);

    auto* tabs = new SettingsTabContainer(content);
    auto* quick = new QuickLaunchEditor(
        Json::array({Json{{"name", "默认浏览器"}, {"path", ""}, {"kind", "default_browser"}},
                     Json{{"name", "终端"}, {"path", "/usr/bin/xterm"}, {"kind", "application"}}}));
    tabs->addTab("quick", "快捷启动",
                 new SettingRow("quick_launch_apps", "快捷启动", "", quick, nullptr, true));
    tabs->addTab("layout", "菜单布局", new QLabel("…"));
    column->addWidget(tabs);
    auto* group = new CollapsibleGroup("更多", content, false, "不常改动的设置。");
    group->add_group("杂项", {new SettingRow("misc", "其他", "", new ToggleSwitch())});
    column->addWidget(group);
    column->addStretch();

    SettingsPageShell* page = page_shell("外观", content);
    outer->addWidget(page, 1);
    SettingsPageList list(sidebar, new QStackedWidget(window.get()));
    list.add_page("常规", "settings", new QWidget());
    list.add_page("外观", "appearance", new QWidget());
    list.add_page("菜单", "launcher", new QWidget());
    list.select_page("外观");
    window->resize(980, 1450);
    return window;
}

TEST(SettingsKitGallery, RendersLightAndDark) {
    std::unique_ptr<QWidget> light = build_gallery(false);
    std::unique_ptr<QWidget> dark = build_gallery(true);
    light->show();
    dark->show();
    QCoreApplication::processEvents();
    const QImage light_image = test::render(*light);
    const QImage dark_image = test::render(*dark);
    QImage sheet(light_image.width() * 2 + 20, light_image.height(), QImage::Format_ARGB32);
    sheet.fill(QColor("#808080"));
    QPainter painter(&sheet);
    painter.drawImage(0, 0, light_image);
    painter.drawImage(light_image.width() + 20, 0, dark_image);
    painter.end();
    const auto path = pet::testing::artifact_path("settings-kit-gallery.png");
    EXPECT_TRUE(sheet.save(QString::fromStdString(path.string())));
    EXPECT_NE(light_image, dark_image);
}

}  // namespace
}  // namespace pet::settings
