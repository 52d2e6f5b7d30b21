#include "pet/settings/page_builder_standins.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "pet/settings/setting_row.h"
#include "pet/settings/settings_page_shell.h"
#include "pet/settings/settings_section.h"

namespace pet::settings {

namespace {

QLabel* note_label(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("settingHint"));
    label->setWordWrap(true);
    return label;
}

SettingRow* standin_row(const QString& key, const QString& title, const QString& what,
                        QWidget* parent) {
    auto* note = note_label(QString::fromUtf8(NOT_IN_THIS_VERSION), parent);
    note->setObjectName(key + "_standin");
    auto* row = new SettingRow(
        key, title,
        what + QStringLiteral("（") + QString::fromUtf8(NOT_IN_THIS_VERSION) + QStringLiteral("）"),
        note, parent);
    row->setProperty("standin", true);
    return row;
}

}  // namespace

std::vector<StandinPage> standin_pages(bool include_ai) {
    std::vector<StandinPage> pages = {
        {QStringLiteral("天气"), QStringLiteral("settings"), QStringLiteral("天气提醒的设置")},
        {QStringLiteral("抽签"), QStringLiteral("settings"), QStringLiteral("每日抽签的设置")},
        {QStringLiteral("桌宠管理"), QStringLiteral("settings"),
         QStringLiteral("角色包与多开桌宠的管理")},
        {QStringLiteral("语音"), QStringLiteral("sound"), QStringLiteral("语音报时与朗读的设置")},
        {QStringLiteral("节日"), QStringLiteral("settings"), QStringLiteral("节日提醒的设置")},
        {QStringLiteral("更新"), QStringLiteral("settings"), QStringLiteral("检查与安装更新")},
    };
    if (include_ai) {
    }
    return pages;
}

QWidget* standin_page_widget(const StandinPage& page) {
    return page_shell(page.label, standin_content(page));
}

QWidget* standin_content(const StandinPage& page) {
    auto* content = new QWidget();
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* row =
        standin_row(QStringLiteral("standin_") + page.label, page.label, page.text, content);
    layout->addWidget(new SettingsSection(page.label, {row}, content));
    layout->addStretch(1);
    return content;
}

}  // namespace pet::settings
