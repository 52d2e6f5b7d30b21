#include "pet/settings/settings_domains.h"

#include <algorithm>
#include <set>
#include <variant>

#include <QtWidgets/QListWidget>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>

#include "pet/base/logging.h"
#include "pet/config/config_view.h"
#include "pet/settings/collapsible_group.h"
#include "pet/settings/dialogue_phrase_controls.h"
#include "pet/settings/page_builder_standins.h"
#include "pet/settings/settings_page_guide.h"
#include "pet/settings/settings_page_shell.h"
#include "pet/settings/settings_section.h"
#include "pet/settings/settings_sidebar.h"
#include "pet/settings/settings_tab_container.h"
#include "pet/settings/toggle_switch.h"

namespace pet::settings {

const std::vector<SettingsDomain>& settings_domain_nav() {
    static const std::vector<SettingsDomain> nav = {
        {QStringLiteral("常规"), QStringLiteral("settings")},
        {QStringLiteral("桌宠"), QStringLiteral("pet")},
        {QStringLiteral("互动"), QStringLiteral("interaction")},
        {QStringLiteral("菜单"), QStringLiteral("application")},
        {QStringLiteral("桌面组件"), QStringLiteral("island")},
        {QStringLiteral("功能"), QStringLiteral("template")},
        {QStringLiteral("AI 与对话"), QStringLiteral("chat")},
        {QStringLiteral("自动化与联动"), QStringLiteral("automation")},
        {QStringLiteral("语音"), QStringLiteral("sound")},
        {QStringLiteral("文件识别"), QStringLiteral("file")},
        {QStringLiteral("更新"), QStringLiteral("update")},
    };
    return nav;
}

namespace {

// The single-key claims of each section, in claim order.
const QStringList GENERAL_LAUNCH = {"autostart"};
const QStringList GENERAL_WINDOW = {"dock_icon", "on_top", "auto_hide_fullscreen",
                                    "cursor_hidden_passthrough", "cross_screen"};
const QStringList GENERAL_STREAM = {"stream_capture"};
const QStringList GENERAL_HARNESS = {"harness_autostart", "harness_launch_target"};
const QStringList PET_COLLISION = {"collision_enabled", "collision_sound_enabled"};
const QStringList PET_COLLISION_TUNING = {"collision_restitution", "collision_friction",
                                          "collision_mass_scale", "collision_impulse_cap",
                                          "collision_sound_volume"};
const QStringList PET_TITLE_FORMAT = {"foobar_title_format"};
const QStringList PET_MUSIC = {"music_sing", "music_lyric", "music_lyric_lead",
                               "music_browser_media", "foobar_lyrics"};
const QStringList PET_DISPLAY = {"scale", "bubble_text_scale", "pet_opacity"};
const QStringList PET_MOTION = {"playback_speed", "animation_gap", "idle_low_fps", "no_move"};
const QStringList PET_DRAG = {"drag_physics",      "drop_gravity",  "throw_strength",
                              "slingshot_enabled", "lock_position", "shift_drag"};
const QStringList PET_EDGE = {"edge_probe"};
const QStringList PET_SPAWN = {"spawn_inherit_size", "spawn_scale", "clear_spawned_pets"};
const QStringList MENU_LAYOUT = {"context_menu_layout", "network_info_menu"};
const QStringList MENU_LAUNCHER = {"quick_launch_apps"};
const QStringList MENU_LOOK = {"menu_theme",     "menu_density",     "menu_radius", "menu_font",
                               "menu_font_size", "menu_translucent", "menu_opacity"};
const QStringList MENU_COLOURS = {"light_background", "light_foreground", "light_hover",
                                  "dark_background",  "dark_foreground",  "dark_hover"};
const QStringList AI_PROVIDERS = {"provider_list"};
const QStringList AI_MODEL = {"provider_name", "api_url",       "model",
                              "api_key",       "system_prompt", "connection_test"};
const QStringList AI_ROLEPLAY = {"roleplay_enabled", "roleplay_scene"};
const QStringList AI_THINKING = {
    "thinking_mode",  "reasoning_effort",       "web_search_enabled",    "web_search_engine",
    "web_search_key", "web_search_max_results", "web_search_fetch_pages"};
const QStringList AI_NOTIFY = {"system_notifications_enabled"};
const QStringList AI_VOICE = {"chat_reply_voice_enabled"};
const QStringList AI_VISION = {"vision_same", "vision_model", "vision_url", "vision_key"};
const QStringList AI_GENERATION = {"timeout", "temperature", "max_tokens", "skip_ssl"};
const QStringList AI_CHAT_WINDOW = {
    "chat_ui_style",        "chat_background", "chat_background_file",    "chat_background_opacity",
    "chat_background_fill", "chat_bg_crops",   "modern_chat_card_opacity"};
const QStringList AI_MEMORY = {"chat_memory_enabled", "chat_memory_auto_extract",
                               "chat_memory_extract_interval", "chat_memory_manage"};
const QStringList AUTO_TODO = {"todo_reminder_enabled", "todo_reminder_lead_minutes",
                               "todo_reminder_speak"};
const QStringList PROACTIVE_SWITCH = {"proactive_enabled", "proactive_preset"};
const QStringList PROACTIVE_WHEN = {"proactive_require_idle", "proactive_idle_seconds",
                                    "proactive_through", "proactive_pre_cue"};
const QStringList PROACTIVE_WHICH = {"proactive_whitelist", "proactive_whitelist_add",
                                     "proactive_memory_clear"};
const QStringList PROACTIVE_TUNING = {"proactive_dry_run",   "proactive_dwell",
                                      "proactive_cooldown",  "proactive_min_interval",
                                      "proactive_daily_cap", "proactive_free"};
const QStringList AUTO_COST = {"agent_cost"};

const QString ISLAND_NETWORK_PROBE = QStringLiteral("network_probe_interval");

QString row_name(const QString& key) {
    return QString::fromLatin1(SETTING_ROW_PREFIX) + key;
}

// One block of a domain content: a ready widget, or a titled section of
// rows (folded when advanced).
struct SectionEntry {
    QString title;
    std::vector<SettingRow*> rows;
    bool advanced = false;
};
using Entry = std::variant<QWidget*, SectionEntry>;

// Builds a content from entries: sections without rows add nothing. The
// content is made inside the window (`holder`) so that the rows moving into
// it keep the window's style instead of being polished again.
QWidget* page_content(QWidget* holder, const std::vector<Entry>& entries) {
    auto* content = new QWidget(holder);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);
    for (const Entry& entry : entries) {
        if (const auto* widget = std::get_if<QWidget*>(&entry)) {
            if (*widget) {
                layout->addWidget(*widget);
            }
            continue;
        }
        const auto& section = std::get<SectionEntry>(entry);
        std::vector<SettingRow*> rows;
        std::copy_if(section.rows.begin(), section.rows.end(), std::back_inserter(rows),
                     [](SettingRow* row) { return row != nullptr; });
        if (!rows.empty()) {
            layout->addWidget(
                new SettingsSection(section.title, std::move(rows), content, section.advanced));
        }
    }
    layout->addStretch(1);
    return content;
}

class Claims {
  public:
    Claims(QWidget* window, std::vector<SettingRow*> snapshot)
        : window_(window), snapshot_(std::move(snapshot)) {}

    std::vector<SettingRow*> claim(const QStringList& keys) {
        std::vector<SettingRow*> out;
        for (const QString& key : keys) {
            auto* row = window_->findChild<SettingRow*>(row_name(key));
            if (row && claimed_.insert(row).second) {
                out.push_back(row);
            }
        }
        return out;
    }
    std::vector<SettingRow*> claim_prefix(const QString& prefix) {
        const QString name = row_name(prefix);
        std::vector<SettingRow*> out;
        for (SettingRow* row : snapshot_) {
            if (row->objectName().startsWith(name) && claimed_.insert(row).second) {
                out.push_back(row);
            }
        }
        return out;
    }
    std::vector<SettingRow*> take(const std::vector<SettingRow*>& rows) {
        std::vector<SettingRow*> out;
        for (SettingRow* row : rows) {
            if (claimed_.insert(row).second) {
                out.push_back(row);
            }
        }
        return out;
    }
    void mark(SettingRow* row) { claimed_.insert(row); }
    bool claimed(SettingRow* row) const { return claimed_.count(row) > 0; }
    const std::vector<SettingRow*>& snapshot() const { return snapshot_; }

  private:
    QWidget* window_;
    std::vector<SettingRow*> snapshot_;
    std::set<SettingRow*> claimed_;
};

std::vector<SettingRow*> without(std::vector<SettingRow*> rows, const QString& key) {
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [&](SettingRow* row) { return row->key() == key; }),
               rows.end());
    return rows;
}

// The stand-in content of a domain whose builder is not in this version.
QWidget* standin_domain(const QString& label) {
    for (const StandinPage& page : standin_pages(true)) {
        if (page.label == label) {
            return standin_content(page);
        }
    }
    return nullptr;
}

SettingRow* agent_cost_row(QWidget* window) {
    auto* check = window->findChild<QWidget*>(QStringLiteral("agent_cost_check"));
    if (!check) {
        auto* toggle = new ToggleSwitch(window);
        toggle->setObjectName(QStringLiteral("agent_cost_check"));
        check = toggle;
    }
    return new SettingRow(
        QStringLiteral("agent_cost"), QStringLiteral("显示本轮消费"),
        QStringLiteral("Agent 每轮结束时查询一次余额，与开始时的余额相减得出本轮消费。仅 DeepSeek "
                       "提供余额接口；余额精度为分，不足 ¥0.01 的消耗测不出。"),
        check, window);
}

bool contains(const QWidget* outer, const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (w == outer) {
            return true;
        }
    }
    return false;
}

}  // namespace

const QStringList& claimed_row_keys() {
    static const QStringList keys = [] {
        QStringList all;
        for (const QStringList* list : {&GENERAL_LAUNCH,   &GENERAL_WINDOW, &GENERAL_STREAM,
                                        &GENERAL_HARNESS,  &PET_COLLISION,  &PET_COLLISION_TUNING,
                                        &PET_TITLE_FORMAT, &PET_MUSIC,      &PET_DISPLAY,
                                        &PET_MOTION,       &PET_DRAG,       &PET_EDGE,
                                        &PET_SPAWN,        &MENU_LAYOUT,    &MENU_LAUNCHER,
                                        &MENU_LOOK,        &MENU_COLOURS,   &AI_VOICE,
                                        &AI_VISION,        &AI_CHAT_WINDOW, &AI_PROVIDERS,
                                        &AI_MODEL,         &AI_ROLEPLAY,    &AI_THINKING,
                                        &AI_NOTIFY,        &AI_GENERATION,  &AI_MEMORY,
                                        &PROACTIVE_SWITCH, &PROACTIVE_WHEN, &PROACTIVE_WHICH,
                                        &PROACTIVE_TUNING, &AUTO_TODO,      &AUTO_COST}) {
            all += *list;
        }
        return all;
    }();
    return keys;
}

const QStringList& claimed_rows_absent_here() {
    static const QStringList absent = [] {
        // Windows- and macOS-only settings.
        QStringList keys = {"dock_icon", "auto_hide_fullscreen", "cursor_hidden_passthrough",
                            "stream_capture"};
        keys += PROACTIVE_SWITCH + PROACTIVE_WHEN + PROACTIVE_WHICH + PROACTIVE_TUNING;
        // Rows of builders that this version stands in for: the music
        // players.
        keys += PET_TITLE_FORMAT;
        keys += {"music_browser_media", "foobar_lyrics"};
        return keys;
    }();
    return absent;
}

DomainRebuildResult rebuild_domain_navigation(const DomainRebuildInput& in) {
    QWidget* window = in.window;
    const auto feature = [&](std::string_view id) {
        return !in.feature_active || in.feature_active(id);
    };
    DomainRebuildResult result;

    // The provisional pages by label, before anything moves.
    std::vector<std::pair<QString, QWidget*>> provisional;
    for (int i = 0; i < in.sidebar->count() && i < in.pages->count(); ++i) {
        provisional.emplace_back(in.sidebar->item(i)->text(), in.pages->widget(i));
    }
    const auto provisional_page = [&](const QString& label) -> QWidget* {
        for (const auto& [text, page] : provisional) {
            if (text == label) {
                return page;
            }
        }
        return nullptr;
    };
    const QList<SettingRow*> tree = window->findChildren<SettingRow*>();
    std::vector<SettingRow*> snapshot(tree.begin(), tree.end());
    for (SettingRow* row : snapshot) {
        result.retained_rows.emplace_back(row);
    }
    Claims claims(window, snapshot);
    QWidget* interaction_content = in.interaction ? in.interaction(in.pages) : nullptr;

    // 常规
    std::vector<Entry> general = {
        SectionEntry{QStringLiteral("应用启动"), claims.claim(GENERAL_LAUNCH)},
        SectionEntry{QStringLiteral("窗口与系统"), claims.claim(GENERAL_WINDOW)},
    };
    if (feature("stream_capture")) {
        general.push_back(
            SectionEntry{QStringLiteral("直播捕获（高级）"), claims.claim(GENERAL_STREAM), true});
    }
    general.push_back(
        SectionEntry{QStringLiteral("启动项（高级）"), claims.claim(GENERAL_HARNESS), true});
    QWidget* general_content = page_content(in.pages, general);

    // 桌宠: the collision, title-format and music claims come first.
    const auto collision = claims.claim(PET_COLLISION);
    const auto collision_tuning = claims.claim(PET_COLLISION_TUNING);
    auto players = claims.claim(PET_TITLE_FORMAT);
    const auto music = claims.claim(PET_MUSIC);
    for (SettingRow* row : claims.claim_prefix(QStringLiteral("music_player_"))) {
        players.push_back(row);
    }
    const bool music_on = feature("music");
    std::vector<Entry> display = {SectionEntry{QStringLiteral("显示"), claims.claim(PET_DISPLAY)}};
    if (music_on) {
        display.push_back(SectionEntry{QStringLiteral("音乐关联"), music});
        display.push_back(
            SectionEntry{QStringLiteral("播放器路径与标题格式（高级）"), players, true});
    }
    auto* pet_tabs = new SettingsTabContainer(in.pages);
    pet_tabs->addTab(QStringLiteral("display_music"), QStringLiteral("显示与音乐"),
                     page_content(in.pages, display));
    pet_tabs->addTab(
        QStringLiteral("motion_collision"), QStringLiteral("动作与碰撞"),
        page_content(in.pages,
                     {
                         SectionEntry{QStringLiteral("动画与移动"), claims.claim(PET_MOTION)},
                         SectionEntry{QStringLiteral("拖拽与弹射"), claims.claim(PET_DRAG)},
                         SectionEntry{QStringLiteral("边缘探头"), claims.claim(PET_EDGE)},
                         SectionEntry{QStringLiteral("生小zu"), claims.claim(PET_SPAWN)},
                         SectionEntry{QStringLiteral("多开碰撞"), collision},
                         SectionEntry{QStringLiteral("碰撞参数（高级）"), collision_tuning, true},
                     }));
    pet_tabs->addTab(QStringLiteral("character_packs"), QStringLiteral("角色与素材"),
                     standin_domain(QStringLiteral("桌宠管理")));

    // 菜单
    auto* menu_tabs = new SettingsTabContainer(in.pages);
    menu_tabs->setProperty("contentMaxWidth", 1240);
    menu_tabs->addTab(QStringLiteral("layout"), QStringLiteral("菜单编排"),
                      page_content(in.pages, {SectionEntry{QStringLiteral("内容与布局"),
                                                           claims.claim(MENU_LAYOUT)}}));
    const auto launcher = claims.claim(MENU_LAUNCHER);
    if (feature("quick_launch")) {
        menu_tabs->addTab(
            QStringLiteral("launcher"), QStringLiteral("快捷启动"),
            page_content(in.pages, {SectionEntry{QStringLiteral("已配置应用"), launcher}}));
    }
    const auto menu_look = claims.claim(MENU_LOOK);
    const auto menu_colours = claims.claim(MENU_COLOURS);
    const auto egg = claims.claim_prefix(QStringLiteral("egg_"));
    menu_tabs->addTab(
        QStringLiteral("appearance"), QStringLiteral("外观"),
        page_content(in.pages, {
                                   SectionEntry{QStringLiteral("菜单外观"), menu_look},
                                   SectionEntry{QStringLiteral("高级配色"), menu_colours, true},
                                   SectionEntry{QStringLiteral("彩蛋入口"), egg},
                               }));

    // 桌面组件: the island rows are claimed whether or not it is shown.
    QWidget* island_page = provisional_page(QStringLiteral("灵动岛"));
    const auto island_rows =
        claims.take(island_page ? rows_in_layout_order(island_page) : std::vector<SettingRow*>{});
    std::vector<SettingRow*> probe;
    for (SettingRow* row : island_rows) {
        if (row->key() == ISLAND_NETWORK_PROBE) {
            probe.push_back(row);
        }
    }
    QWidget* island_content = nullptr;
    if (feature("dynamic_island")) {
        island_content = page_content(
            in.pages, {
                          SectionEntry{QStringLiteral("桌面胶囊（灵动岛）"),
                                       without(island_rows, ISLAND_NETWORK_PROBE)},
                          SectionEntry{QStringLiteral("网络延迟检测（高级）"), probe, true},
                      });
        for (SettingsSection* section : island_content->findChildren<SettingsSection*>()) {
            if (std::all_of(section->rows.begin(), section->rows.end(),
                            [](SettingRow* row) { return row->isHidden(); })) {
                section->hide();
            }
        }
    }

    // 功能
    QWidget* features_content = in.features ? in.features(in.pages) : nullptr;

    // AI 与对话: the balance, reply-voice, vision and appearance rows are
    // claimed first, then the sections top to bottom.
    const auto balance = claims.claim_prefix(QStringLiteral("balance_"));
    const auto reply_voice = claims.claim(AI_VOICE);
    const auto vision = claims.claim(AI_VISION);
    const auto chat_window = claims.claim(AI_CHAT_WINDOW);
    QWidget* ai_content = nullptr;
    {
        std::vector<Entry> ai = {
            SectionEntry{QStringLiteral("API 列表"), claims.claim(AI_PROVIDERS)},
            SectionEntry{QStringLiteral("模型与连接"), claims.claim(AI_MODEL)},
            SectionEntry{QStringLiteral("场景扮演"), claims.claim(AI_ROLEPLAY)},
            SectionEntry{QStringLiteral("深度思考与联网"), claims.claim(AI_THINKING)},
            SectionEntry{QStringLiteral("系统通知"), claims.claim(AI_NOTIFY)},
        };
        if (feature("voice")) {
            ai.push_back(SectionEntry{QStringLiteral("助手回复朗读"), reply_voice});
        }
        if (feature("vision")) {
            ai.push_back(SectionEntry{QStringLiteral("视觉能力"), vision});
        }
        ai.push_back(
            SectionEntry{QStringLiteral("生成参数（高级）"), claims.claim(AI_GENERATION), true});
        ai.push_back(SectionEntry{QStringLiteral("对话窗口"), chat_window});
        ai.push_back(SectionEntry{QStringLiteral("记忆"), claims.claim(AI_MEMORY)});
        if (feature("dynamic_island")) {
            ai.push_back(SectionEntry{QStringLiteral("余额与服务状态"), balance});
        }
        if (in.include_ai) {
            ai_content = page_content(in.pages, ai);
            ai_content->setObjectName(QStringLiteral("settingsDomain_ai"));
        }
    }

    // 自动化与联动
    const auto proactive_switch = claims.claim(PROACTIVE_SWITCH);
    const auto proactive_when = claims.claim(PROACTIVE_WHEN);
    const auto proactive_which = claims.claim(PROACTIVE_WHICH);
    const auto proactive_tuning = claims.claim(PROACTIVE_TUNING);
    const auto dialogue = claims.claim_prefix(QStringLiteral("dialogue_"));
    const auto agent_sounds = claims.claim_prefix(QStringLiteral("agent_sound_"));
    const auto todo = claims.claim(AUTO_TODO);
    std::vector<SettingRow*> dialogue_style, dialogue_events;
    for (SettingRow* row : dialogue) {
        const std::string event =
            row->key().mid(int(std::string_view("dialogue_").size())).toStdString();
        const bool per_event = in.dialogue && in.dialogue->phrase_edits.count(event) > 0;
        (per_event ? dialogue_events : dialogue_style).push_back(row);
    }
    auto* agent_box = new CollapsibleGroup(QStringLiteral("Agent 联动"), window, false);
    agent_box->add_group(QStringLiteral("提示音效"), agent_sounds);
    auto* phrases_box =
        new CollapsibleGroup(QStringLiteral("自定义台词（逐事件文案）"), window, false);
    if (!dialogue_events.empty()) {
        phrases_box->add_group(QStringLiteral("事件气泡文案"), dialogue_events);
    }
    result.agent_link_box = agent_box;
    result.dialogue_phrases_box = phrases_box;
    const bool agent_link = feature("agent_link");
    SettingRow* cost = agent_cost_row(window);
    claims.mark(cost);
    std::vector<Entry> automation;
    if (feature("todo")) {
        automation.push_back(SectionEntry{QStringLiteral("待办提醒"), todo});
    }
    automation.push_back(
        SectionEntry{QStringLiteral("免打扰"), in.quiet ? in.quiet() : std::vector<SettingRow*>{}});
    if (feature("proactive")) {
        automation.push_back(
            SectionEntry{QStringLiteral("主动识屏 · 开关与节奏"), proactive_switch});
        automation.push_back(SectionEntry{QStringLiteral("主动识屏 · 什么时候看"), proactive_when});
        automation.push_back(
            SectionEntry{QStringLiteral("主动识屏 · 看哪些软件"), proactive_which});
        automation.push_back(
            SectionEntry{QStringLiteral("主动识屏 · 细调（高级）"), proactive_tuning, true});
    }
    if (agent_link) {
        automation.push_back(SectionEntry{QStringLiteral("消费统计"), {cost}});
        automation.push_back(agent_box);
    } else {
        agent_box->hide();
        cost->hide();
    }
    automation.push_back(SectionEntry{QStringLiteral("文案风格与模板"), dialogue_style});
    automation.push_back(phrases_box);

    // Leftovers: every snapshot row that no claim took.
    std::vector<SettingRow*> leftovers;
    for (SettingRow* row : claims.snapshot()) {
        if (!claims.claimed(row) && !(in.ai_page && contains(in.ai_page, row))) {
            leftovers.push_back(row);
            result.leftover_rows.emplace_back(row);
            log::warning("设置页：行 " + row->key().toStdString() + " 没有归属的分区，暂放在" +
                         LEFTOVERS_TITLE);
        }
    }
    if (!leftovers.empty()) {
        automation.push_back(SectionEntry{QString::fromUtf8(LEFTOVERS_TITLE), leftovers});
    }
    QWidget* automation_content = page_content(in.pages, automation);

    // 语音: the voice chime and festival pages, when their features run.
    QWidget* voice_content = nullptr;
    {
        QWidget* chime = feature("voice") ? standin_domain(QStringLiteral("语音")) : nullptr;
        QWidget* festival = feature("festival") ? standin_domain(QStringLiteral("节日")) : nullptr;
        if (chime || festival) {
            voice_content = page_content(in.pages, {chime, festival});
        }
    }

    // 文件识别: its page exists only with AI and its feature.
    QWidget* file_content = in.include_ai && feature("file_interpret") && in.file_interpret
                                ? in.file_interpret(in.pages)
                                : nullptr;
    QWidget* update_content = standin_domain(QStringLiteral("更新"));

    // Replace the pages.
    // From the last: taking the current page first would make each next
    // staging page current in turn, and polish it only to drop it.
    while (in.pages->count() > 0) {
        in.pages->removeWidget(in.pages->widget(in.pages->count() - 1));
    }
    in.sidebar->clear();
    const std::vector<QWidget*> contents = {
        general_content, pet_tabs,         interaction_content, menu_tabs,
        island_content,  features_content, ai_content,          automation_content,
        voice_content,   file_content,     update_content};
    std::vector<QWidget*> new_pages;
    const auto& nav = settings_domain_nav();
    for (std::size_t i = 0; i < nav.size(); ++i) {
        if (!contents[i]) {
            continue;
        }
        QWidget* shell = page_shell(nav[i].label, contents[i], in.pages);
        in.sidebar->addItem(settings_sidebar_item(in.sidebar, nav[i].label, nav[i].icon));
        in.pages->addWidget(shell);
        new_pages.push_back(shell);
    }
    for (const auto& [label, page] : provisional) {
        page->hide();
        page->deleteLater();
    }

    const auto on_new_page = [&](const QWidget* widget) {
        return std::any_of(new_pages.begin(), new_pages.end(),
                           [&](const QWidget* page) { return contains(page, widget); });
    };
    for (SettingRow* row : window->findChildren<SettingRow*>()) {
        if (on_new_page(row)) {
            result.search_rows.emplace_back(row);
        }
    }

    // Whatever was made with the window as parent and found no page (the
    // controls of features that are off) must never open as a window.
    QWidget* host = in.sidebar;
    while (host && host->parentWidget() != window) {
        host = host->parentWidget();
    }
    for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child != host && child != in.pages && !child->isWindow() && !on_new_page(child)) {
            child->hide();
        }
    }

    install_page_guide(in.pages);
    return result;
}

}  // namespace pet::settings
