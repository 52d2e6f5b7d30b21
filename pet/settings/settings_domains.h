// The eleven sidebar domains of the settings window. The rows are first
// built on provisional pages; the rebuild then moves them, by key, into
// the domains' sections, tabs and folded groups and throws the provisional
// pages away. A row's key is the contract: a row that no claim takes is
// never lost, it lands in a section of its own and is logged, because a
// key that drifted between pages must not go unnoticed.
#pragma once

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <string_view>
#include <vector>

#include "pet/settings/setting_row.h"

class QListWidget;
class QStackedWidget;
class QWidget;

namespace pet::settings {

class CollapsibleGroup;
class DialoguePhraseControls;

struct SettingsDomain {
    QString label;
    QString icon;
};

// The sidebar order.
const std::vector<SettingsDomain>& settings_domain_nav();

// The title of the section that takes the rows no claim took.
inline constexpr char LEFTOVERS_TITLE[] = "待分类（开发期）";

// Every key that a claim of the rebuild names, in claim order (prefix
// claims and the island page's rows are not keys and are not listed).
const QStringList& claimed_row_keys();
// Claimed keys whose rows this platform never builds (Windows- or
// macOS-only settings) or whose builder is not in this version (with AI).
const QStringList& claimed_rows_absent_here();

struct DomainRebuildInput {
    QWidget* window = nullptr;
    QListWidget* sidebar = nullptr;
    QStackedWidget* pages = nullptr;
    bool include_ai = false;
    // The AI page: the rows it keeps for inactive features are its own,
    // never unplaced ones.
    QWidget* ai_page = nullptr;
    DialoguePhraseControls* dialogue = nullptr;
    std::function<bool(std::string_view feature)> feature_active;
    // Builds the interaction domain's content; its rows are made after the
    // snapshot, so they never count as unplaced.
    std::function<QWidget*(QWidget* parent)> interaction;
    // Builds the features domain's content.
    std::function<QWidget*(QWidget* parent)> features;
    // The do-not-disturb rows, made like the interaction rows after the
    // snapshot and put into their section as they are.
    std::function<std::vector<SettingRow*>()> quiet;
    // The 文件识别 page; null leaves the domain out.
    std::function<QWidget*(QWidget* parent)> file_interpret;
};

struct DomainRebuildResult {
    // Every row that existed when the rebuild started.
    std::vector<QPointer<SettingRow>> retained_rows;
    // Rows that no claim took, in widget-tree order.
    std::vector<QPointer<SettingRow>> leftover_rows;
    // The rows the search looks through: those on the new pages.
    std::vector<QPointer<SettingRow>> search_rows;
    QPointer<CollapsibleGroup> dialogue_phrases_box;
    QPointer<CollapsibleGroup> agent_link_box;
};

// Moves every row of the window into the domains and replaces the
// sidebar and the page stack with them. Runs once per window.
DomainRebuildResult rebuild_domain_navigation(const DomainRebuildInput& input);

}  // namespace pet::settings
