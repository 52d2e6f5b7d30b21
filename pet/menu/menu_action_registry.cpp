#include "pet/menu/menu_action_registry.h"

#include <QtGui/QAction>
#include <QtWidgets/QMenu>
#include <QtWidgets/QWidget>
#include <QtWidgets/QWidgetAction>

#include "pet/menu/custom_file_icon.h"
#include "pet/menu/menu_entries.h"
#include "pet/menu/menu_feature_gate.h"
#include "pet/menu/menu_host.h"
#include "pet/menu/vector_icons.h"

namespace pet::menu {
namespace {

std::map<std::string, QString> table_of(
    std::initializer_list<std::pair<const char*, const char*>> pairs) {
    std::map<std::string, QString> table;
    for (const auto& [key, value] : pairs) {
        table.emplace(key, QString::fromUtf8(value));
    }
    return table;
}

QString text_member(const Json& node, const char* name) {
    if (!node.is_object()) {
        return {};
    }
    const auto it = node.find(name);
    return it != node.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                               : QString();
}

bool has_member(const Json& node, const char* name) {
    return node.is_object() && node.contains(name);
}

// A widget that can show a layout alias as its own title (the easter-egg
// row) declares a slot set_title(QString).
void retitle_widget(QWidget* widget, const QString& alias) {
    if (widget && widget->metaObject()->indexOfSlot("set_title(QString)") >= 0) {
        QMetaObject::invokeMethod(widget, "set_title", Q_ARG(QString, alias));
    }
}

}  // namespace

const std::map<std::string, QString>& action_labels() {
    static const auto labels = table_of({
        {"dozedeviv", "厉害了我的鲸"},
        {"chat", "AI 对话"},
        {"look_screen", "看看屏幕"},
        {"screen_capture", "截图提问"},
        {"animations_hub", "播放动画"},
        {"character", "切换角色"},
        {"playback_speed", "播放速率"},
        {"size", "大小"},
        {"drag_physics", "拖动物理"},
        {"no_move", "不移动"},
        {"on_top", "窗口置顶"},
        {"autostart", "开机自启"},
        {"return_corner", "回到右下角"},
        {"hide_pet", "隐藏桌宠"},
        {"spawn_pet", "生小zu"},
        {"clear_spawned_pets", "退出子zu"},
        {"agent_cost", "显示本轮消费"},
        {"music_pause", "暂停 / 播放"},
        {"music_next", "切歌"},
        {"music_prev", "上一首"},
        {"music_quit", "退出音乐模式"},
        {"music_lyric_align", "歌词对齐"},
        {"music_open_netease", "打开网易云并播放"},
        {"music_open_qqmusic", "打开QQ音乐并播放"},
        {"music_open_kugou", "打开酷狗音乐并播放"},
        {"music_open_soda", "打开汽水音乐并播放"},
        {"memory_trim", "回收内存"},
        {"golden_spin", "黄金回旋"},
        {"edge_probe", "边缘探头"},
        {"quick_launch", "快捷启动"},
        {"balance", "DeepSeek 余额"},
        {"harness", "启动 Lorvane"},
        {"deepseek_web", "打开网页版 DeepSeek"},
        {"check_update", "检查更新"},
        {"github_project", "GitHub 项目页"},
        {"quark_download", "夸克网盘下载"},
        {"agent_link", "Agent 联动"},
        {"proactive_screen", "主动识屏"},
        {"quiet_mode", "免打扰"},
        {"modern_settings", "桌宠设置"},
        {"todo_panel", "待办提醒"},
        {"weather", "查看天气"},
        {"weather_cities", "天气城市"},
        {"network_info", "网络信息"},
        {"quit", "退出"},
        {"music", "音乐"},
    });
    return labels;
}

const std::map<std::string, QString>& action_icons() {
    static const auto icons = table_of({
        {"dozedeviv", "pet"},
        {"chat", "chat"},
        {"look_screen", "screen"},
        {"screen_capture", "size"},
        {"animations_hub", "play"},
        {"character", "character"},
        {"playback_speed", "speed"},
        {"size", "size"},
        {"drag_physics", "physics"},
        {"no_move", "pause"},
        {"on_top", "pin"},
        {"autostart", "autostart"},
        {"return_corner", "corner"},
        {"hide_pet", "hide"},
        {"spawn_pet", "spawn"},
        {"clear_spawned_pets", "clear"},
        {"agent_cost", "balance"},
        {"music_pause", "pause"},
        {"music_next", "play"},
        {"music_prev", "play"},
        {"music_quit", "stop"},
        {"music_lyric_align", "play"},
        {"music_open_netease", "play"},
        {"music_open_qqmusic", "play"},
        {"music_open_kugou", "play"},
        {"music_open_soda", "play"},
        {"memory_trim", "clear"},
        {"golden_spin", "play"},
        {"edge_probe", "corner"},
        {"quick_launch", "application"},
        {"balance", "balance"},
        {"harness", "harness"},
        {"deepseek_web", "web"},
        {"check_update", "update"},
        {"github_project", "web"},
        {"quark_download", "download"},
        {"agent_link", "automation"},
        {"proactive_screen", "screen"},
        {"quiet_mode", "pause"},
        {"modern_settings", "settings"},
        {"todo_panel", "todo"},
        {"voice_chime_now", "chat"},
        {"voice_chime_toggle", "chat"},
        {"festival_now", "todo"},
        {"festival_toggle", "todo"},
        {"divination_draw", "todo"},
        {"weather", "weather"},
        {"weather_cities", "weather"},
        {"network_info", "web"},
        {"quit", "exit"},
        {"music", "play"},
    });
    return icons;
}

const std::array<IconChoice, 21> CUSTOM_ICON_CHOICES = {{
    {"默认图标", "default"},  {"无图标", "none"},   {"对话", "chat"},
    {"屏幕", "screen"},       {"播放", "play"},     {"角色", "character"},
    {"速度", "speed"},        {"尺寸", "size"},     {"桌宠", "pet"},
    {"交互", "interaction"},  {"置顶", "pin"},      {"隐藏", "hide"},
    {"应用", "application"},  {"余额", "balance"},  {"清除", "clear"},
    {"网页", "web"},          {"下载", "download"}, {"更新", "update"},
    {"自动化", "automation"}, {"设置", "settings"}, {"待办", "todo"},
}};

MenuActionRegistry::MenuActionRegistry() {
    for (auto& [id, spec] : menu_action_rows()) {
        ids_.insert(id);
        specs_.emplace(id, std::move(spec));
    }
}

ActionIdSet MenuActionRegistry::available_ids(MenuHost& host) const {
    ActionIdSet available;
    for (const auto& [id, spec] : specs_) {
        if ((!spec.available || spec.available(host)) && menu_action_feature_active(id)) {
            available.insert(id);
        }
    }
    return available;
}

ActionIdSet MenuActionRegistry::enabled_ids(MenuHost& host) const {
    ActionIdSet enabled;
    for (const auto& [id, spec] : specs_) {
        if ((!spec.available || spec.available(host)) && (!spec.enabled || spec.enabled(host))) {
            enabled.insert(id);
        }
    }
    return enabled;
}

QString MenuActionRegistry::disabled_reason(const std::string& id) const {
    const auto it = specs_.find(id);
    return it == specs_.end() ? QString::fromUtf8(UNKNOWN_ACTION_REASON)
                              : it->second.disabled_reason;
}

QString MenuActionRegistry::default_icon(const std::string& id) const {
    const auto& icons = action_icons();
    const auto it = icons.find(id);
    return it == icons.end() ? QString() : it->second;
}

QString MenuActionRegistry::label(const std::string& id) const {
    const auto& labels = action_labels();
    const auto it = labels.find(id);
    return it == labels.end() ? QString::fromStdString(id) : it->second;
}

QIcon MenuActionRegistry::icon(QWidget* widget, const std::string& id, const Json& override) const {
    if (override.is_object() && text_member(override, "kind") == QLatin1String("file")) {
        QIcon file_icon = custom_file_menu_icon(widget, override);
        if (!file_icon.isNull()) {
            return file_icon;
        }
    } else if (override.is_string() && override.get<std::string>() == "none") {
        return {};
    }
    QString name =
        override.is_string() ? QString::fromStdString(override.get<std::string>()) : QString();
    if (name.isEmpty()) {
        name = default_icon(id);
    }
    return name.isEmpty() ? QIcon() : vector_menu_icon(widget, name);
}

void MenuActionRegistry::populate(QMenu* menu, MenuHost& host, const Json& nodes,
                                  const std::optional<ActionIdSet>& enabled_actions) const {
    populate_level(menu, host, nodes, enabled_actions ? *enabled_actions : enabled_ids(host));
}

void MenuActionRegistry::populate_level(QMenu* menu, MenuHost& host, const Json& nodes,
                                        const ActionIdSet& enabled) const {
    if (!nodes.is_array()) {
        return;
    }
    bool explicit_separators = false;
    for (const Json& node : nodes) {
        explicit_separators |= text_member(node, "type") == QLatin1String("separator");
    }
    int rendered = 0;
    QString previous_section;
    for (const Json& node : nodes) {
        const QString type = text_member(node, "type");
        if (type == QLatin1String("separator")) {
            const auto actions = menu->actions();
            if (rendered > 0 && !actions.isEmpty() && !actions.last()->isSeparator()) {
                menu->addSeparator();
            }
            previous_section.clear();
            continue;
        }
        const QString section = text_member(node, "section");
        if (!explicit_separators && rendered > 0 && !section.isEmpty() &&
            !previous_section.isEmpty() && section != previous_section) {
            menu->addSeparator();
        }
        if (type == QLatin1String("submenu")) {
            QString title = text_member(node, "alias");
            if (title.isEmpty()) {
                title = text_member(node, "label");
            }
            QMenu* submenu = add_submenu(menu, title);
            populate_level(submenu, host, node.value("children", Json::array()), enabled);
            if (has_member(node, "icon")) {
                submenu->setIcon(
                    icon(menu, text_member(node, "id").toStdString(), node.at("icon")));
            }
        } else if (type == QLatin1String("action")) {
            render_action(menu, host, node, enabled);
        }
        ++rendered;
        if (!section.isEmpty()) {
            previous_section = section;
        }
    }
}

void MenuActionRegistry::render_action(QMenu* menu, MenuHost& host, const Json& node,
                                       const ActionIdSet& enabled) const {
    const std::string id = text_member(node, "id").toStdString();
    const auto it = specs_.find(id);
    if (it == specs_.end() || !it->second.build) {
        return;
    }
    QObject* built = it->second.build(menu, host);
    QAction* entry = qobject_cast<QAction*>(built);
    if (auto* submenu = qobject_cast<QMenu*>(built)) {
        entry = submenu->menuAction();
    }
    if (!entry) {
        return;
    }
    auto* widget_action = qobject_cast<QWidgetAction*>(entry);
    QWidget* widget = widget_action ? widget_action->defaultWidget() : nullptr;
    const QString alias = text_member(node, "alias").trimmed();
    if (!alias.isEmpty()) {
        entry->setText(alias);
        retitle_widget(widget, alias);
    }
    if (has_member(node, "icon")) {
        entry->setIcon(icon(menu, id, node.at("icon")));
    }
    if (!enabled.count(id)) {
        entry->setEnabled(false);
        entry->setToolTip(disabled_reason(id));
        if (widget) {
            widget->setEnabled(false);
        }
    }
}

const MenuActionRegistry& menu_actions() {
    static const MenuActionRegistry registry;
    return registry;
}

}  // namespace pet::menu
