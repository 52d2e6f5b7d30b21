#include "pet/settings/settings_search.h"

#include <algorithm>
#include <set>

#include <QtGui/QKeyEvent>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QStyle>

#include "pet/settings/collapsible_group.h"
#include "pet/settings/reveal_settings_row.h"
#include "pet/settings/settings_section.h"

namespace pet::settings {

namespace {

constexpr int PREFIX_LENGTH = sizeof(SETTING_ROW_PREFIX) - 1;
constexpr char MATCH_PROPERTY[] = "searchMatch";

QString search_text(const SettingRow* row) {
    const QString note = row->scope_note ? row->scope_note->text() : QString();
    // A modified row's mark line names its default.
    const QString mark = row->modified_mark && !row->modified_mark->isHidden()
                             ? row->modified_mark->text()
                             : QString();
    return (row->label->text() + QLatin1Char(' ') + row->hint_label->text() + QLatin1Char(' ') +
            mark + QLatin1Char(' ') + note + QLatin1Char(' ') + row->objectName())
        .toLower();
}

void set_highlight(SettingRow* row, bool on) {
    row->setProperty(MATCH_PROPERTY, on);
    row->style()->unpolish(row);
    row->style()->polish(row);
    row->update();
}

}  // namespace

const std::vector<std::pair<QString, QStringList>>& row_aliases() {
    static const std::vector<std::pair<QString, QStringList>> aliases = {
        {"网速", {"island_network"}},
        {"上行", {"island_network"}},
        {"下行", {"island_network"}},
        {"开机启动", {"autostart"}},
        {"自启动", {"autostart"}},
        {"壁纸", {"chat_background_file"}},
        {"密钥", {"api_key"}},
        {"dry-run", {"proactive_dry_run"}},
        {"验证模式", {"proactive_dry_run"}},
        {"门限", {"proactive_dwell"}},
        {"冷却", {"proactive_cooldown"}},
        {"最小请求", {"proactive_min_interval"}},
        {"视觉配置", {"proactive_free"}},
        {"质量倍率", {"collision_mass_scale"}},
        {"弹性", {"collision_restitution"}},
        {"信息槽", {"dynamic_island_info", "dynamic_island_info_mode"}},
        {"峰谷", {"balance_tier_mode"}},
        {"音效联动", {"agent_sound_enabled"}},
        {"帧数", {"island_fps"}},
        {"快捷键", {"hotkey_open_chat", "hotkey_look_screen", "hotkey_screen_capture"}},
        {"热键", {"hotkey_open_chat", "hotkey_look_screen", "hotkey_screen_capture"}},
        {"副屏", {"cross_screen"}},
        {"多屏", {"cross_screen"}},
        {"桌面组件", {"dynamic_island_enabled"}},
        {"ai 与对话", {"provider_list", "chat_ui_style"}},
        {"自动化与联动", {"proactive_enabled", "todo_reminder_enabled"}},
        {"文件识别", {"file_interpret_enabled"}},
    };
    return aliases;
}

const std::map<QString, QString>& search_hidden_prerequisites() {
    static const std::map<QString, QString> table = {
        {"network_probe_interval", "island_network"},
    };
    return table;
}

QString row_key(const QWidget* row) {
    return row->objectName().mid(PREFIX_LENGTH);
}

QStringList fold_group_titles(const QWidget* row, std::map<const QWidget*, QStringList>& memo) {
    const QWidget* parent = row->parentWidget();
    if (!parent) {
        return {};
    }
    if (auto found = memo.find(parent); found != memo.end()) {
        return found->second;
    }
    QStringList titles;
    if (auto* group = qobject_cast<const CollapsibleGroup*>(parent)) {
        titles << group->toggle->text();
    } else if (auto* section = qobject_cast<const SettingsSection*>(parent);
               section && section->advanced && section->toggle) {
        titles << section->toggle->text();
    }
    titles += fold_group_titles(parent, memo);
    memo[parent] = titles;
    return titles;
}

std::vector<SettingRow*> find_matches(const std::vector<SettingRow*>& rows, const QString& raw) {
    const QString query = raw.trimmed().toLower();
    if (query.isEmpty()) {
        return {};
    }
    std::set<QString> targets;
    for (const auto& [alias, keys] : row_aliases()) {
        if (query.contains(alias)) {
            targets.insert(keys.begin(), keys.end());
        }
    }
    std::vector<SettingRow*> out;
    std::set<const SettingRow*> seen;
    const auto add = [&](SettingRow* row) {
        if (seen.insert(row).second) {
            out.push_back(row);
        }
    };
    for (SettingRow* row : rows) {
        if (search_text(row).contains(query)) {
            add(row);
        }
    }
    std::map<const QWidget*, QStringList> memo;
    for (SettingRow* row : rows) {
        const QStringList titles = fold_group_titles(row, memo);
        if (std::any_of(titles.begin(), titles.end(),
                        [&](const QString& title) { return title.toLower().contains(query); })) {
            add(row);
        }
    }
    if (!targets.empty()) {
        for (SettingRow* row : rows) {
            if (targets.count(row_key(row)) > 0) {
                add(row);
            }
        }
    }
    return out;
}

SettingsSearch::SettingsSearch(const SettingsSearchParts& parts,
                               std::vector<QPointer<SettingRow>> rows)
    : QObject(parts.window), parts_(parts), rows_(std::move(rows)) {
    parts_.box->installEventFilter(this);
    connect(parts_.box, &QLineEdit::textChanged, this,
            [this](const QString& text) { search(text, 0); });
}

std::vector<SettingRow*> SettingsSearch::rows() const {
    std::vector<SettingRow*> out;
    for (const QPointer<SettingRow>& row : rows_) {
        if (row) {
            out.push_back(row);
        }
    }
    return out;
}

void SettingsSearch::clear_matches() {
    for (SettingRow* row : rows()) {
        if (row->property(MATCH_PROPERTY).toBool()) {
            set_highlight(row, false);
        }
    }
}

void SettingsSearch::focus_box() {
    parts_.box->setFocus(Qt::ShortcutFocusReason);
    parts_.box->selectAll();
}

QString SettingsSearch::hidden_prerequisite_note(const SettingRow* row) const {
    const auto& table = search_hidden_prerequisites();
    if (auto entry = table.find(row_key(row)); entry != table.end()) {
        if (auto* switch_row = parts_.window->findChild<SettingRow*>(
                QString::fromLatin1(SETTING_ROW_PREFIX) + entry->second)) {
            return QStringLiteral("需先开启「") + switch_row->label->text() + QStringLiteral("」");
        }
    }
    return QStringLiteral("当前被前置开关隐藏");
}

void SettingsSearch::search(const QString& raw, int advance) {
    const QString query = raw.trimmed().toLower();
    clear_matches();
    if (query.isEmpty()) {
        matches_.clear();
        index_ = -1;
        parts_.status->hide();
        return;
    }
    const std::vector<SettingRow*> found = find_matches(rows(), query);
    if (found.empty()) {
        matches_.clear();
        index_ = -1;
        parts_.status->setText(QStringLiteral("未找到匹配的设置"));
        parts_.status->show();
        return;
    }
    if (found != matches_) {
        matches_ = found;
        index_ = 0;
    } else if (advance != 0) {
        const int n = static_cast<int>(matches_.size());
        index_ = ((index_ + advance) % n + n) % n;
    }
    SettingRow* row = matches_[static_cast<std::size_t>(index_)];
    set_highlight(row, true);

    int page_index = -1;
    for (int i = 0; i < parts_.pages->count() && page_index < 0; ++i) {
        if (parts_.pages->widget(i)->isAncestorOf(row)) {
            page_index = i;
        }
    }
    parts_.sidebar->setCurrentRow(std::max(0, page_index));
    QWidget* page = page_index >= 0 ? parts_.pages->widget(page_index) : nullptr;
    reveal_settings_row(row, page);
    if (page) {
        if (auto* scroll = page->findChild<QScrollArea*>(QStringLiteral("settingsScroll"))) {
            if (QWidget* content = scroll->widget(); content && content->layout()) {
                content->layout()->activate();
            }
            scroll->ensureWidgetVisible(row, 0, 24);
        }
    }
    QString note;
    if (!page || !row->isVisibleTo(page)) {
        note = QStringLiteral("（") + hidden_prerequisite_note(row) + QStringLiteral("）");
    }
    parts_.status->setText(QStringLiteral("%1/%2 · ").arg(index_ + 1).arg(matches_.size()) +
                           row->label->text() + note);
    parts_.status->show();
}

bool SettingsSearch::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parts_.box && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = key->modifiers();
        if (mods == Qt::NoModifier || mods == Qt::KeypadModifier) {
            int step = 0;
            switch (key->key()) {
                case Qt::Key_Return:
                case Qt::Key_Enter:
                case Qt::Key_Down:
                    step = 1;
                    break;
                case Qt::Key_Up:
                    step = -1;
                    break;
                default:
                    break;
            }
            if (step != 0) {
                search(parts_.box->text(), step);
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace pet::settings
