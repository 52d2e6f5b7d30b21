#include "pet/settings/settings_theme.h"

#include "pet/menu/settings_darkness.h"
#include "pet/settings/browser_control_style.h"

namespace pet::settings {

namespace {

const QString LIGHT_SETTINGS_STYLESHEET = QStringLiteral(R"(
QDialog { background: #fcfcfd; color: #202020;
  font-family: "SF Pro Text", ".AppleSystemUIFont", "PingFang SC", "Segoe UI", sans-serif; font-size: 13px; }
QFrame#sidebarPane { background: #f7f7f8; border: none; border-right: 1px solid #e3e5e8; }
QStackedWidget { background: #fcfcfd; }
QWidget#aiSettingsContent { background: transparent; }
QLineEdit#settingsSearch { min-height: 30px; padding: 0 8px; background: #f0f1f3; border: 1px solid transparent;
  border-radius: 15px; color: #202020; }
QLineEdit#settingsSearch:focus { border: 2px solid #0a84ff; padding: 0 7px; }
QPushButton#saveAndExit { min-height: 28px; padding: 2px 8px; text-align: left; background: transparent;
  border: none; border-radius: 8px; font-weight: 500; }
QPushButton#saveAndExit:hover { background: #e9eaec; }
QLabel#searchStatus { padding: 0 5px; color: #777b80; font-size: 11px; }
QLabel#settingsVersion { color: #8a8f96; font-size: 11px; padding-top: 4px; }
QListWidget#settingsSidebar { background: transparent; border: none; outline: none; font-size: 13px; font-weight: 500; }
QListWidget#settingsSidebar::item { min-height: 26px; padding: 4px 10px; border-radius: 9px; color: #4e4e4e; }
QListWidget#settingsSidebar::item:hover { background: #f1f2f4; color: #202020; }
QListWidget#settingsSidebar::item:selected { background: #e3e5e8; color: #171717;
  border-left: 3px solid @selection-accent@; padding-left: 7px; }
QWidget#settingsTaskTabBar { background: #f0f1f3; border: none; border-radius: 8px; }
QPushButton#settingsTaskTab { min-height: 32px; padding: 0 16px; font-size: 13px; background: transparent;
  border: 1px solid transparent; border-radius: 6px; color: #60646a; }
QPushButton#settingsTaskTab:hover { background: #e5e7ea; color: #202020; }
QPushButton#settingsTaskTab:checked { background: #ffffff; border-color: #d6d9de; color: #202020; font-weight: 600; }
QPushButton#settingsTaskTab:focus { border: 2px solid #0a84ff; }
QPushButton#settingsPageAnchor { min-height: 24px; padding: 0 10px; font-size: 12px; background: #f0f1f3;
  border: 2px solid transparent; border-radius: 12px; color: #4e5257; }
QPushButton#settingsPageAnchor:hover { background: #e5e7ea; color: #202020; }
QPushButton#settingsPageAnchor:focus { border-color: #0a84ff; }
QLabel#pageTitle { font-size: 22px; font-weight: 600; color: #171717; }
QLabel#sectionTitle { font-size: 15px; font-weight: 600; padding-top: 6px; color: #2b2b2b; }
QLabel#sectionDescription { font-size: 12px; color: #8a8d93; }
QFrame#settingsCard { background: #ffffff; border: 1px solid #e2e4e8; border-radius: 12px; }
QFrame#cardSeparator { background: #eceef1; border: none; margin-left: 14px; margin-right: 14px; }
QLabel#settingLabel { font-size: 13px; font-weight: 500; color: #252525; }
QLabel#settingHint { font-size: 12px; font-weight: 400; color: #777777; }
QLabel#settingLabel:disabled, QLabel#settingHint:disabled { color: #a6a8ac; }
SettingRow[searchMatch="true"], AuthorRow[searchMatch="true"] { background: #eaf3ff; border-radius: 8px; }
QScrollArea#settingsScroll, QScrollArea#settingsScroll > QWidget > QWidget { background: transparent; }
QPushButton#advancedSectionToggle { min-height: 40px; padding: 0 38px 0 14px; text-align: left; background: #ffffff;
  border: 1px solid #e2e4e8; border-radius: 10px; color: #252525; font-size: 13px; font-weight: 600; }
QPushButton#advancedSectionToggle:hover { background: #f7f7f8; border-color: #d7d9dd; }
QPushButton#advancedSectionToggle:focus { border: 2px solid #0a84ff; }
QLabel#disclosureChevron { color: #777b80; font-size: 18px; background: transparent; }
QLabel#quickLaunchCount, QLabel#menuLayoutEditorLabel, QLabel#menuLayoutPreviewLabel { color: #6f7378;
  font-size: 12px; font-weight: 500; padding-left: 2px; }
QLabel#menuLayoutEditorHint { color: #6f7378; font-size: 12px; font-weight: 400; padding-left: 2px; }
QLabel#quickLaunchName { color: #252525; font-size: 13px; font-weight: 500; }
QLabel#quickLaunchDetail { color: #777777; font-size: 11px; }
QLabel#quickLaunchEmpty { color: #777777; background: #fbfbfb; border: 1px dashed #d9d9d9; border-radius: 8px; }
QListWidget#quickLaunchList { background: #fbfbfb; border: 1px solid #d9d9d9; border-radius: 8px; outline: none; padding: 3px; }
QListWidget#quickLaunchList::item { min-height: 30px; padding: 3px 7px; border-radius: 6px; }
QListWidget#quickLaunchList::item:selected { background: #e8e8e8; color: #202020; }
QFrame#menuLayoutEditorPanel, QFrame#menuLayoutPreviewPanel { background: #fbfbfc; border: 1px solid #e2e4e8; border-radius: 10px; }
QTreeWidget#menuLayoutTree, QTreeWidget#menuLayoutPreview { background: #ffffff; border: 1px solid #e2e4e8;
  border-radius: 10px; outline: none; padding: 4px; }
QTreeWidget#menuLayoutTree::item, QTreeWidget#menuLayoutPreview::item { min-height: 28px; padding: 1px 5px; border-radius: 6px; }
QTreeWidget#menuLayoutTree::item:hover { background: #f4f5f6; }
QTreeWidget#menuLayoutTree::item:selected { background: #e9eef5; color: #202020; }
QTreeWidget#menuLayoutPreview::item:hover { background: transparent; }
QTreeWidget#menuLayoutTree QHeaderView::section { min-height: 28px; padding: 0 8px; background: #f7f7f8; border: none;
  border-bottom: 1px solid #e8e9ec; color: #6f7378; font-size: 12px; font-weight: 500; }
QFrame#imagePreviewDrawer { background: #ffffff; border: none; border-left: 1px solid #d9dce1; }
QScrollArea#imagePreviewScroll, QScrollArea#imagePreviewScroll > QWidget > QWidget, QWidget#imageMasonryFlow { background: transparent; }
QLabel#imagePreviewTitle { color: #202124; font-size: 16px; font-weight: 600; }
QLabel#imagePreviewCount, QLabel#imagePreviewPath { color: #777b80; font-size: 11px; }
QLabel#imagePreviewEmpty { color: #777b80; }
QPushButton#imagePreviewClose { background: transparent; border: none; font-size: 20px; }
QPushButton#imagePreviewClose:hover { background: #eceef1; }
QFrame#updateStatusCard, QFrame#updateNotesCard { background: #ffffff; border: 1px solid #e2e4e8; border-radius: 12px; }
QLabel#updateCurrentVersion, QLabel#updateNotesTitle { color: #202124; font-weight: 600; }
QLabel#updateStatus, QLabel#updateIntro, QLabel#updateNotes { color: #62676d; }
QMenu { background: #ffffff; color: #202020; border: 1px solid #d7d9dd; border-radius: 8px; padding: 4px; }
QMenu::item { min-height: 26px; padding: 2px 24px 2px 10px; border-radius: 6px; }
QMenu::item:selected { background: #edf2f7; }
QMenu::item:disabled { color: #a6a8ac; }
QPushButton { min-height: 26px; padding: 1px 12px; background: #ffffff; border: 1px solid #d0d0d0; border-radius: 7px; font-weight: 500; }
QPushButton:hover { background: #f0f0f0; }
QPushButton:focus { border: 2px solid #0a84ff; padding: 0 11px; }
QPushButton[settingsMenuButton="true"] { padding-right: 26px; }
QPushButton[settingsMenuButton="true"]:focus { padding-right: 25px; }
)");

// Style sheet colours do not pass down to child widgets: without this a
// dark system would paint its white palette text on the light surfaces.
const QString LIGHT_TEXT_PATCH = QStringLiteral(R"(
QPushButton { color: #202020; }
QToolButton { color: #202020; }
QCheckBox, QRadioButton, QComboBox, QListWidget, QTreeWidget, QTableView { color: #202020; }
)");

const QString DARK_OVERRIDE = QStringLiteral(R"(
QDialog { background: #202024; color: #e4e4e9; }
QFrame#sidebarPane { background: #26262b; border-right: 1px solid #34343a; }
QStackedWidget { background: #202024; }
QLineEdit#settingsSearch { background: #2e2e35; color: #e4e4e9; }
QPushButton#saveAndExit { color: #e4e4e9; }
QPushButton#saveAndExit:hover { background: #33333c; }
QLabel#settingsVersion { color: #92929b; }
QListWidget#settingsSidebar::item { color: #b8b8c0; }
QListWidget#settingsSidebar::item:hover { background: #2e2e36; color: #f0f0f5; }
QListWidget#settingsSidebar::item:selected { background: #3a3a46; color: #ffffff;
  border-left: 3px solid @selection-accent@; padding-left: 7px; }
QWidget#settingsTaskTabBar { background: #292930; }
QPushButton#settingsTaskTab { min-height: 32px; padding: 0 16px; font-size: 13px; background: transparent;
  border: 1px solid transparent; border-radius: 6px; color: #aaaab3; }
QPushButton#settingsTaskTab:hover { background: #33333b; color: #f0f0f5; }
QPushButton#settingsTaskTab:checked { background: #41414b; border-color: #50505b; color: #ffffff; font-weight: 600; }
QPushButton#settingsTaskTab:focus { border: 2px solid #0a84ff; }
QPushButton#settingsPageAnchor { min-height: 24px; padding: 0 10px; font-size: 12px; background: #2e2e35;
  border: 2px solid transparent; border-radius: 12px; color: #b8b8c0; }
QPushButton#settingsPageAnchor:hover { background: #3a3a42; color: #f0f0f5; }
QPushButton#settingsPageAnchor:focus { border-color: #0a84ff; }
QLabel#pageTitle { color: #f0f0f5; }
QLabel#sectionTitle { color: #d8d8e0; }
QLabel#sectionDescription { color: #8e8e97; }
QFrame#settingsCard { background: #2a2a30; border: 1px solid #3a3a42; }
QFrame#cardSeparator { background: #33333a; }
QLabel#settingLabel { color: #e0e0e6; }
QLabel#settingHint { color: #9a9aa3; }
QLabel#settingLabel:disabled, QLabel#settingHint:disabled { color: #66666e; }
SettingRow[searchMatch="true"], AuthorRow[searchMatch="true"] { background: #2c3a4e; }
QPushButton#advancedSectionToggle { min-height: 40px; padding: 0 38px 0 14px; text-align: left; background: #2a2a30;
  border: 1px solid #3a3a42; border-radius: 10px; color: #e4e4e9; font-size: 13px; font-weight: 600; }
QPushButton#advancedSectionToggle:hover { background: #303036; border-color: #45454d; }
QPushButton#advancedSectionToggle:focus { border: 2px solid #0a84ff; }
QLabel#disclosureChevron { color: #a8a8b0; }
QLabel#quickLaunchCount, QLabel#menuLayoutEditorLabel, QLabel#menuLayoutPreviewLabel, QLabel#menuLayoutEditorHint { color: #a8a8b0; }
QLabel#quickLaunchName { color: #e0e0e6; }
QLabel#quickLaunchDetail { color: #a8a8b0; }
QLabel#quickLaunchEmpty { color: #a8a8b0; background: #26262c; border-color: #3c3c44; }
QListWidget#quickLaunchList { background: #26262c; border: 1px solid #3c3c44; }
QListWidget#quickLaunchList::item:selected { background: #3a3a46; color: #ffffff; }
QFrame#menuLayoutEditorPanel, QFrame#menuLayoutPreviewPanel { background: #26262c; border: 1px solid #3c3c44; border-radius: 10px; }
QTreeWidget#menuLayoutTree, QTreeWidget#menuLayoutPreview { background: #2a2a30; border-color: #3a3a42; }
QTreeWidget#menuLayoutTree::item:hover { background: #303036; }
QTreeWidget#menuLayoutTree::item:selected { background: #3a3a46; color: #ffffff; }
QTreeWidget#menuLayoutTree QHeaderView::section { background: #303036; border-bottom-color: #404048; color: #a8a8b0; }
QFrame#imagePreviewDrawer { background: #242429; border-left: 1px solid #44444d; }
QScrollArea#imagePreviewScroll, QScrollArea#imagePreviewScroll > QWidget > QWidget, QWidget#imageMasonryFlow { background: transparent; }
QLabel#imagePreviewTitle { color: #f0f0f5; }
QLabel#imagePreviewCount, QLabel#imagePreviewPath { color: #9999a2; }
QLabel#imagePreviewEmpty { color: #9999a2; }
QPushButton#imagePreviewClose { background: transparent; border: none; font-size: 20px; }
QPushButton#imagePreviewClose:hover { background: #393940; }
QFrame#updateStatusCard, QFrame#updateNotesCard { background: #2a2a30; border: 1px solid #3a3a42; border-radius: 12px; }
QLabel#updateCurrentVersion, QLabel#updateNotesTitle { color: #f0f0f5; }
QLabel#updateStatus, QLabel#updateIntro, QLabel#updateNotes { color: #a8a8b0; }
QMenu { background: #2a2a30; color: #e4e4e9; border: 1px solid #45454f; }
QMenu::item:selected { background: #3a3a46; }
QPushButton { background: #3a3a42; border: 1px solid #4a4a54; color: #e4e4e9; }
QPushButton:hover { background: #44444e; }
QToolButton { color: #e4e4e9; }
QCheckBox, QRadioButton, QComboBox, QListWidget, QTreeWidget, QTableView { color: #e4e4e9; }
)");

const QString DARK_BROWSER_OVERRIDE = QStringLiteral(R"(
QLineEdit, QSpinBox, QDoubleSpinBox, QPlainTextEdit { background: #2e2e35; color: #e4e4e9; border: 1px solid #45454f; }
QLineEdit:hover, QSpinBox:hover, QDoubleSpinBox:hover, QPlainTextEdit:hover { border-color: #56565f; }
QSpinBox::up-button, QDoubleSpinBox::up-button { border-left: 1px solid #45454f; border-bottom: 1px solid #45454f; }
QScrollBar::handle:vertical, QScrollBar::handle:horizontal { background: #55555e; }
QScrollBar::handle:vertical:hover, QScrollBar::handle:horizontal:hover { background: #6a6a74; }
)");

}  // namespace

bool settings_theme_dark(const QString& theme) {
    return theme == "dark" || (theme == "system" && pet::menu::settings_system_dark());
}

QString settings_stylesheet(const QString& theme) {
    const QString base = LIGHT_SETTINGS_STYLESHEET + LIGHT_TEXT_PATCH;
    const bool dark = settings_theme_dark(theme);
    const QString accent = pet::menu::settings_selection_accent(dark);
    QString sheet = dark ? base + DARK_OVERRIDE + BROWSER_CONTROL_STYLESHEET + DARK_BROWSER_OVERRIDE
                         : base + BROWSER_CONTROL_STYLESHEET;
    sheet.replace(QString::fromLatin1(SELECTION_ACCENT_TOKEN), accent);
    return sheet;
}

}  // namespace pet::settings
