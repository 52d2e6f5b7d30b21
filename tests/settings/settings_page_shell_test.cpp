#include <gtest/gtest.h>

#include <QtCore/QVariantList>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>

#include "pet/menu/vector_icons.h"
#include "pet/settings/refresh_settings_icons.h"
#include "pet/settings/settings_page_shell.h"
#include "pet/settings/settings_sidebar.h"
#include "pet/settings/settings_tab_container.h"
#include "tests/settings/settings_test_support.h"

namespace pet::settings {
namespace {

using test::wait_for;

TEST(SettingsPageShell, HeaderWidthFollowsTheViewportCapped) {
    struct Case {
        int cap;
        int viewport;
        int shell;
        int header;
    };
    const Case cases[] = {
        {800, 0, 1000, 800}, {800, 0, 600, 542}, {800, 640, 1000, 640}, {800, 0, 40, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shell);
        EXPECT_EQ(page_header_width(c.cap, c.viewport, c.shell), c.header);
    }
    auto* content = new QWidget();
    content->setMinimumHeight(2000);
    std::unique_ptr<SettingsPageShell> shell(page_shell("外观", content));
    shell->resize(700, 500);
    shell->show();
    auto* scroll = shell->findChild<QScrollArea*>("settingsScroll");
    ASSERT_NE(scroll, nullptr);
    ASSERT_TRUE(wait_for([&] { return scroll->viewport()->width() > 0; }));
    EXPECT_EQ(shell->heading_host->width(), scroll->viewport()->width());
    EXPECT_EQ(shell->findChild<QLabel*>("pageTitle")->text(), "外观");
}

// Tabs whose texts wrap: the scroll range follows the tab on screen, not
// the tallest one.
TEST(SettingsTabs, AShortTabScrollsOnlyOverItsOwnHeight) {
    QScrollArea scroll;
    scroll.setWidgetResizable(true);
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    auto* tabs = new SettingsTabContainer(content);
    layout->addWidget(tabs);
    const auto page_of = [](int lines) {
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        for (int i = 0; i < lines; ++i) {
            auto* text = new QLabel(QString(80, QChar(u'字')), page);
            text->setWordWrap(true);
            column->addWidget(text);
        }
        return page;
    };
    tabs->addTab("short", "短", page_of(1));
    tabs->addTab("tall", "长", page_of(60));
    scroll.setWidget(content);
    scroll.resize(400, 500);
    scroll.show();
    const auto range = [&] {
        QApplication::processEvents();
        content->layout()->activate();
        return scroll.verticalScrollBar()->maximum();
    };
    EXPECT_TRUE(wait_for([&] { return range() == 0; })) << range();
    tabs->setCurrentKey("tall");
    EXPECT_TRUE(wait_for([&] { return range() > 500; })) << range();
    tabs->setCurrentKey("short");
    EXPECT_TRUE(wait_for([&] { return range() == 0; })) << range();
}

TEST(SettingsPageShell, ContentWidthCapComesFromTheContent) {
    auto* menu_content = new QWidget();
    menu_content->setProperty("contentMaxWidth", 1240);
    std::unique_ptr<SettingsPageShell> wide(page_shell("菜单", menu_content));
    EXPECT_EQ(wide->content_max_width(), 1240);
    EXPECT_EQ(menu_content->maximumWidth(), 1240);
    auto* plain = new QWidget();
    std::unique_ptr<SettingsPageShell> reading(page_shell("常规", plain));
    EXPECT_EQ(reading->content_max_width(), 800);
    EXPECT_EQ(plain->maximumWidth(), 800);
}

TEST(SettingsPageList, SelectsByTrimmedLabel) {
    QListWidget sidebar;
    QStackedWidget pages;
    SettingsPageList list(&sidebar, &pages);
    list.add_page("常规", "settings", new QWidget());
    list.add_page("更新", "update", new QWidget());
    EXPECT_EQ(sidebar.count(), pages.count());
    EXPECT_EQ(sidebar.item(1)->data(THEMED_ICON_ROLE).toList(), QVariantList({"update", 16}));
    EXPECT_EQ(sidebar.item(1)->sizeHint().height(), 31);
    sidebar.setCurrentRow(0);
    EXPECT_TRUE(list.select_page("  更新 "));
    EXPECT_EQ(sidebar.currentRow(), 1);
    EXPECT_FALSE(list.select_page("不存在"));
    EXPECT_FALSE(list.select_page(""));
    EXPECT_EQ(sidebar.currentRow(), 1);
}

TEST(SettingsSidebarPane, WidensOnlyForContentThatNeedsIt) {
    SettingsSidebarPane pane;
    auto* layout = new QVBoxLayout(&pane);
    layout->setContentsMargins(12, 12, 12, 12);
    auto* search = new QLineEdit(&pane);
    search->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    search->setMinimumWidth(900);
    layout->addWidget(search);
    QPushButton* save = settings_save_exit_button(&pane, [] {});
    layout->addWidget(save);
    pane.show();
    // Wait a few turns: the default font keeps the minimum width.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(pane.width(), SIDEBAR_MIN_WIDTH);
    EXPECT_EQ(save->objectName(), "saveAndExit");
    EXPECT_FALSE(save->autoDefault());
    QFont large = save->font();
    large.setPixelSize(40);
    save->setFont(large);
    const int wanted = save->sizeHint().width() + 24;
    ASSERT_GT(wanted, SIDEBAR_MIN_WIDTH);
    EXPECT_TRUE(wait_for([&] { return pane.width() == wanted; }));
    EXPECT_EQ(sidebar_content_width(layout), save->sizeHint().width());
}

TEST(RefreshSettingsIcons, RedrawsEveryRecordedIcon) {
    QWidget root;
    root.setProperty("menuStyle", "modern");
    root.setProperty("modernStyle", true);
    root.setProperty("settingsDark", false);
    auto* button = new QPushButton(&root);
    button->setIcon(pet::menu::vector_widget_icon(button, "save", 16));
    auto* search = new QLineEdit(&root);
    search->addAction(pet::menu::vector_widget_icon(search, "search", 16),
                      QLineEdit::LeadingPosition);
    auto* list = new QListWidget(&root);
    list->addItem(settings_sidebar_item(list, "常规", "settings"));
    list->addItem(new QListWidgetItem("无图标"));
    new QPushButton("plain", &root);
    const QImage light = button->icon().pixmap(16).toImage();
    root.setProperty("settingsDark", true);
    EXPECT_EQ(refresh_settings_icons(&root), 3);
    EXPECT_NE(button->icon().pixmap(16).toImage(), light);
}

}  // namespace
}  // namespace pet::settings
