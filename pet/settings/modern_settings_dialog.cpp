#include "pet/settings/modern_settings_dialog.h"

#include <algorithm>

#include <QtGui/QAction>
#include <QtGui/QCloseEvent>
#include <QtGui/QFontDatabase>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtGui/QShortcut>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>

#include "pet/base/build_variant.h"
#include "pet/base/config_value_rules.h"
#include "pet/base/logging.h"
#include "pet/config/config_view.h"
#include "pet/config/slot_routed_config.h"
#include "pet/coordination/feature_activation.h"
#include "pet/coordination/settings_command_queue.h"
#include "pet/menu/fun_assets.h"
#include "pet/menu/menu_action_registry.h"
#include "pet/menu/menu_layout_resolver.h"
#include "pet/menu/menu_services.h"
#include "pet/menu/vector_icons.h"
#include "pet/platform/fps_permission.h"
#include "pet/platform/screen_watch_platform.h"
#include "pet/profiles/slot_identity.h"
#include "pet/settings/agent_sound_preview.h"
#include "pet/settings/ai_settings_page.h"
#include "pet/settings/click_sound_standin.h"
#include "pet/settings/click_talk_dialog.h"
#include "pet/settings/dialogue_phrase_controls.h"
#include "pet/settings/modern_select.h"
#include "pet/settings/proactive_screen_controls.h"
#include "pet/settings/quick_launch_editor.h"
#include "pet/settings/refresh_settings_icons.h"
#include "pet/settings/resource_path_picker.h"
#include "pet/settings/settings_card.h"
#include "pet/settings/settings_dark.h"
#include "pet/settings/settings_domains.h"
#include "pet/settings/settings_features.h"
#include "pet/settings/settings_file_interpret.h"
#include "pet/settings/settings_hotkeys.h"
#include "pet/settings/settings_interaction.h"
#include "pet/settings/settings_menu_layout_editor.h"
#include "pet/settings/settings_modified_marks.h"
#include "pet/settings/settings_network.h"
#include "pet/settings/settings_page_shell.h"
#include "pet/settings/settings_popup_menu.h"
#include "pet/settings/settings_quiet.h"
#include "pet/settings/settings_reset.h"
#include "pet/settings/settings_row_factory.h"
#include "pet/settings/settings_search.h"
#include "pet/settings/settings_section.h"
#include "pet/settings/settings_sidebar.h"
#include "pet/settings/settings_tab_container.h"
#include "pet/settings/settings_theme.h"
#include "pet/settings/system_font_families.h"
#include "pet/settings/toggle_switch.h"

namespace pet::settings {

using pet::json::Json;

namespace {

const QString WINDOW_ONLY_TOOLTIP = QStringLiteral("仅单合成窗（overlay）拓扑生效");
constexpr int AWAY_GAP = 12;

std::shared_ptr<pet::ConfigView> form_config(std::shared_ptr<pet::ConfigView> given) {
    auto routed = pet::route_settings_config(given);
    // A fresh form view keeps edits in this window away from the running
    // pet's configuration, and starts each opening from what is on disk.
    if (auto slot = std::dynamic_pointer_cast<pet::SlotRoutedConfig>(routed)) {
        if (auto view = slot->new_form_view()) {
            return view;
        }
    }
    return routed;
}

// The theme the appearance select will show, read before the select
// exists: the window's sheet is then in place while the widgets are made,
// and each is polished once instead of again when the sheet arrives.
QString stored_theme(const pet::ConfigView& config) {
    for (const RowSpec& spec : appearance_rows()) {
        if (spec.key == "menu_theme") {
            const Json stored = stored_row_value(config, spec);
            if (stored.is_string() &&
                !QString::fromStdString(stored.get<std::string>()).trimmed().isEmpty()) {
                return QString::fromStdString(stored.get<std::string>());
            }
            break;
        }
    }
    return QStringLiteral("system");
}

RowContext default_context(bool include_ai, bool chat_module) {
    std::vector<std::string> features;
    for (const char* id : {"cross_screen", "chat", "voice", "festival", "stream_capture"}) {
        if (pet::features::is_active(id)) {
            features.emplace_back(id);
        }
    }
    return linux_row_context(include_ai, chat_module, std::move(features));
}

}  // namespace

std::optional<QPoint> place_away_from(const QRect& pet, const QSize& window,
                                      const QRect& available) {
    const QRect candidates[] = {
        QRect(QPoint(pet.right() + AWAY_GAP, pet.top()), window),
        QRect(QPoint(pet.left() - AWAY_GAP - window.width(), pet.top()), window),
        QRect(QPoint(pet.left(), pet.bottom() + AWAY_GAP), window),
        QRect(QPoint(pet.left(), pet.top() - AWAY_GAP - window.height()), window),
    };
    for (const QRect& rect : candidates) {
        if (available.contains(rect)) {
            return rect.topLeft();
        }
    }
    return std::nullopt;
}

ModernSettingsDialog::ModernSettingsDialog(std::shared_ptr<pet::ConfigView> given, QWidget* parent,
                                           SettingsDialogOptions options)
    : QDialog(parent),
      config(form_config(std::move(given))),
      include_ai(options.include_ai),
      chat_build_capable(options.chat_build_capable.value_or(options.include_ai)),
      standalone(options.standalone),
      initial_page(options.initial_page.trimmed()),
      options_(std::move(options)) {
    context_ = options_.rows ? *options_.rows : default_context(include_ai, chat_build_capable);
    if (!options_.click_sound) {
        options_.click_sound = std::make_shared<ClickSoundStandIn>();
    }
    hotkeys_supported = options_.hotkeys_supported.value_or(hotkeys_grabbed_here());
    fps_permission =
        options_.fps_permission ? options_.fps_permission : pet::platform::fps_permission();
    setProperty("modernStyle", true);
    setProperty("menuStyle", QStringLiteral("modern"));
    setWindowTitle(QStringLiteral("桌宠设置"));
    resize(800, 560);
    setMinimumSize(720, 500);
    setModal(false);
    setWindowModality(Qt::NonModal);
    setAttribute(Qt::WA_DeleteOnClose);
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(13);
    setFont(font);

    // What this run can show in the menu: the registered actions minus the
    // AI ones without AI and the Windows-only screen watcher.
    if (options_.menu_actions.empty()) {
        for (const pet::menu::MenuActionSpec& row : pet::menu::menu_action_rows()) {
            options_.menu_actions.push_back(row.id);
        }
    }
    for (const std::string& id : options_.menu_actions) {
        const bool ai_action =
            id == "chat" || id == "balance" || id == "look_screen" || id == "proactive_screen";
        if (id == "proactive_screen" || (!include_ai && ai_action)) {
            continue;
        }
        menu_available_actions.insert(id);
    }

    apply_theme(stored_theme(*config));
    build_frame();
    build_pages();
    rebuild_domain_navigation();

    connect(sidebar, &QListWidget::currentRowChanged, pages, &QStackedWidget::setCurrentIndex);
    sidebar->setCurrentRow(0);
    if (!initial_page.isEmpty()) {
        select_page(initial_page);
    }
    search = new SettingsSearch({this, search_edit, search_status, sidebar, pages}, search_rows_);
    auto* find = new QShortcut(QKeySequence::Find, this);
    find->setContext(Qt::WidgetWithChildrenShortcut);
    connect(find, &QShortcut::activated, search, &SettingsSearch::focus_box);

    wire_dependencies();
    apply_dependencies();
    if (auto* theme = control<ModernSelect>("menu_theme_select")) {
        connect(theme, &ModernSelect::currentIndexChanged, this,
                [this] { apply_selected_theme(); });
    }
    apply_selected_theme();
    if (dialogue) {
        dialogue->apply_scope_rows();
    }
    apply_window_scope_rows();
    // What the controls say now is what "unchanged" means at the close.
    baseline_.capture(*this);
    // Last, so that the marks see the final rows and the loaded values.
    default_marks = new ModifiedMarks(this);
}

void ModernSettingsDialog::rebuild_domain_navigation() {
    DomainRebuildInput input;
    input.window = this;
    input.sidebar = sidebar;
    input.pages = pages;
    input.include_ai = include_ai;
    input.ai_page = ai_page;
    input.dialogue = dialogue;
    input.feature_active = [](std::string_view id) { return pet::features::is_active(id); };
    input.interaction = [this](QWidget* parent) -> QWidget* {
        return build_interaction_domain(
            *this, [](std::string_view id) { return pet::features::is_active(id); }, parent);
    };
    input.features = [this](QWidget* parent) -> QWidget* { return build_content(*this, parent); };
    input.quiet = [this] { return build_quiet_rows(*this); };
    input.file_interpret = [this](QWidget* parent) {
        return build_file_interpret_page(*this, parent);
    };
    DomainRebuildResult rebuilt = pet::settings::rebuild_domain_navigation(input);
    leftover_rows = std::move(rebuilt.leftover_rows);
    dialogue_phrases_box = rebuilt.dialogue_phrases_box;
    agent_link_box = rebuilt.agent_link_box;
    search_rows_ = std::move(rebuilt.search_rows);
}

ModernSettingsDialog::~ModernSettingsDialog() = default;

void ModernSettingsDialog::build_frame() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto* body = new QHBoxLayout();
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    root->addLayout(body);

    auto* pane = new SettingsSidebarPane(this);
    auto* side = new QVBoxLayout(pane);
    side->setContentsMargins(12, 16, 12, 12);
    side->setSpacing(3);
    save_exit_button = settings_save_exit_button(pane, [this] { save_and_exit(); });
    side->addWidget(save_exit_button);

    search_edit = new QLineEdit(pane);
    search_edit->setObjectName(QStringLiteral("settingsSearch"));
    search_edit->setPlaceholderText(QStringLiteral("搜索设置…"));
    search_edit->addAction(pet::menu::vector_widget_icon(search_edit, QStringLiteral("search"), 16),
                           QLineEdit::LeadingPosition);
    side->addWidget(search_edit);

    search_status = new QLabel(pane);
    search_status->setObjectName(QStringLiteral("searchStatus"));
    search_status->setWordWrap(true);
    search_status->hide();
    side->addWidget(search_status);

    sidebar = new QListWidget(pane);
    sidebar->setObjectName(QStringLiteral("settingsSidebar"));
    sidebar->setIconSize(QSize(18, 18));
    sidebar->setSpacing(1);
    side->addWidget(sidebar, 1);
    create_reset_button(*this, *side);

    version_footer = new QLabel(
        QStringLiteral("版本 v") +
            QString::fromUtf8(pet::APP_VERSION.data(), static_cast<int>(pet::APP_VERSION.size())),
        pane);
    version_footer->setObjectName(QStringLiteral("settingsVersion"));
    version_footer->setAlignment(Qt::AlignCenter);
    version_footer->setToolTip(QStringLiteral("当前运行版本"));
    side->addWidget(version_footer);

    body->addWidget(pane);
    pages = new QStackedWidget(this);
    body->addWidget(pages, 1);
    page_list_ = std::make_unique<SettingsPageList>(sidebar, pages);
}

namespace {

struct PageBuild {
    QWidget* content;
    QVBoxLayout* layout;
};

// Made inside the page stack, so that the rows take the window's style as
// they are created.
PageBuild new_content(QWidget* parent) {
    auto* content = new QWidget(parent);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);
    return {content, layout};
}

}  // namespace

void ModernSettingsDialog::build_pages() {
    const auto rows_of = [this](const std::vector<RowSpec>& table, QWidget* parent) {
        std::vector<SettingRow*> rows;
        for (const RowSpec& spec : table) {
            if (!row_present(spec, context_)) {
                // The control of a row this run does not show still carries
                // its stored value, so nothing is lost when the form is
                // written later.
                if (spec.key == "dynamic_island_hidden_chat") {
                    make_row_control(spec, stored_row_value(*config, spec), parent)->hide();
                }
                continue;
            }
            rows.push_back(make_setting_row(spec, stored_row_value(*config, spec), parent));
        }
        return rows;
    };
    const auto add_section = [](PageBuild& page, const QString& title,
                                std::vector<SettingRow*> rows) {
        if (rows.empty()) {
            return;
        }
        page.layout->addWidget(new SettingsSection(title, std::move(rows), page.content));
    };

    // 常规
    {
        PageBuild page = new_content(pages);
        std::vector<SettingRow*> launch = rows_of(launch_rows(), page.content);
        std::vector<SettingRow*> start, balance;
        for (SettingRow* row : launch) {
            (row->key().startsWith("balance_") ? balance : start).push_back(row);
        }
        add_section(page, QStringLiteral("启动与窗口"), start);
        add_section(page, QStringLiteral("后台余额服务"), balance);
        page.layout->addStretch(1);
        page_list_->add_page(QStringLiteral("常规"), QStringLiteral("settings"), page.content);
    }
    harness_desktop_available = context_.windows;
    if (auto* target = control<ModernSelect>("harness_launch_target_select")) {
        target->setFixedWidth(std::max(190, target->suggestedWidth()));
        if (!harness_desktop_available) {
            const int desktop = target->findData(QStringLiteral("desktop"));
            target->setItemDisabled(desktop);
            target->setToolTip(QStringLiteral("本平台暂不支持自动拉起桌面端（本版本仅 Windows）"));
            if (target->currentIndex() == desktop) {
                target->setCurrentData(QStringLiteral("auto"));
            }
        }
    }
    if (auto* autostart = control<ToggleSwitch>("autostart_check")) {
        autostart->setToolTip(QStringLiteral("影响所有桌宠：系统登录项只有一份。"));
        // The system's entry is the truth, not a copy in the configuration.
        autostart_initial = options_.autostart && options_.autostart->is_enabled();
        autostart->setChecked(autostart_initial);
    }
    if (auto* cross = control<QWidget>("cross_screen_check"); cross && !options_.overlay_topology) {
        cross->setEnabled(false);
        cross->setToolTip(WINDOW_ONLY_TOOLTIP);
    }

    // 灵动岛
    {
        PageBuild page = new_content(pages);
        std::vector<SettingRow*> island = rows_of(island_rows(), page.content);
        for (SettingRow* row : build_island_network_rows(*this)) {
            island.push_back(row);
        }
        add_section(page, QStringLiteral("灵动岛"), island);
        page.layout->addStretch(1);
        page_list_->add_page(QStringLiteral("灵动岛"), QStringLiteral("island"), page.content);
    }

    // 桌宠行为
    {
        PageBuild page = new_content(pages);
        std::vector<SettingRow*> behaviour = rows_of(behaviour_rows(), page.content);
        std::vector<SettingRow*> motion, collision;
        for (SettingRow* row : behaviour) {
            (row->key().startsWith("collision_") ? collision : motion).push_back(row);
        }
        add_section(page, QStringLiteral("动作与拖动"), motion);
        add_section(page, QStringLiteral("碰撞"), collision);
        std::vector<SettingRow*> sounds = rows_of(agent_sound_rows(), page.content);
        add_section(page, QStringLiteral("Agent 提示音"), sounds);
        dialogue = new DialoguePhraseControls(this, page.content);
        page.layout->addWidget(dialogue->sections);
        add_section(page, QStringLiteral("待办提醒"), rows_of(todo_rows(), page.content));
        page.layout->addStretch(1);
        page_list_->add_page(QStringLiteral("桌宠行为"), QStringLiteral("play"), page.content);
    }
    if (auto* gravity = control<QWidget>("drop_gravity_check");
        gravity && !options_.overlay_topology) {
        gravity->setEnabled(false);
        gravity->setToolTip(WINDOW_ONLY_TOOLTIP);
    }
    if (auto* idle = findChild<SettingRow*>(QString(SETTING_ROW_PREFIX) + "idle_low_fps")) {
        const QString hint = idle_low_fps_hint(options_.overlay_topology);
        idle->hint_label->setText(hint);
        idle->control->setAccessibleDescription(hint);
    }
    if (auto* clear = control<QPushButton>("clear_spawned_pets_btn")) {
        if (!pet::is_main_identity(config->instance_id())) {
            clear->setEnabled(false);
            clear->setToolTip(QStringLiteral("这是全局操作：请在主zu的设置或托盘菜单里操作"));
        }
        connect(clear, &QPushButton::clicked, this, [this] { on_clear_spawned_pets(); });
    }
    // Each event's row: its switch, its sound and "试听".
    for (const char* event : {"start", "done", "error"}) {
        const QString name = QStringLiteral("agent_sound_%1").arg(QLatin1String(event));
        auto* picker = control<QWidget>(name + "_picker");
        auto* row = findChild<SettingRow*>(QString(SETTING_ROW_PREFIX) + name);
        if (!picker || !row) {
            continue;
        }
        const Json record = config->get("agent_link", nullptr);
        const std::string enabled_key = std::string("sound_") + event + "_enabled";
        const bool on =
            !record.is_object() || !record.contains(enabled_key) || record[enabled_key].is_null()
                ? true
                : pet::config::is_truthy(record[enabled_key]);
        auto* check = new ToggleSwitch(picker->parentWidget());
        check->setObjectName(name + "_check");
        check->setChecked(on);
        auto* preview = new QPushButton(QStringLiteral("试听"), picker->parentWidget());
        preview->setObjectName(name + "_preview");
        preview->setIcon(pet::menu::vector_widget_icon(preview, QStringLiteral("sound"), 14));
        preview->setFixedWidth(72);
        connect(preview, &QPushButton::clicked, this,
                [this, event = std::string(event)] { preview_agent_sound(*this, event); });
        auto* widget = new QWidget(picker->parentWidget());
        widget->setObjectName(name + "_widget");
        auto* line = new QHBoxLayout(widget);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        line->addWidget(check);
        line->addWidget(picker, 1);
        line->addWidget(preview);
        if (auto* layout = row->layout()) {
            layout->replaceWidget(picker, widget);
        }
        row->control = widget;
        picker->show();
    }

    // The AI page: its rows are placed by the domains, its save is a step.
    if (include_ai && chat_build_capable) {
        AiPageOptions ai_options;
        ai_options.credentials = options_.credentials;
        ai_page = new AiSettingsPage(*config, this, std::move(ai_options));
        page_steps[STEP_AI] = [page = ai_page](FormStepView& form) { page->save(form); };
    }

    // 外观
    {
        PageBuild page = new_content(pages);
        std::vector<SettingRow*> look = rows_of(appearance_rows(), page.content);
        std::vector<SettingRow*> pet_rows, menu_rows, light, dark;
        for (SettingRow* row : look) {
            const QString key = row->key();
            if (key.startsWith("light_")) {
                light.push_back(row);
            } else if (key.startsWith("dark_")) {
                dark.push_back(row);
            } else if (key.startsWith("menu_")) {
                menu_rows.push_back(row);
            } else {
                pet_rows.push_back(row);
            }
        }
        add_section(page, QStringLiteral("桌宠外观"), pet_rows);
        add_section(page, QStringLiteral("菜单外观"), menu_rows);
        if (ai_page) {
            add_section(page, QStringLiteral("AI 对话外观"), ai_page->appearance_rows());
        }
        add_section(page, QStringLiteral("浅色菜单"), light);
        add_section(page, QStringLiteral("深色菜单"), dark);
        add_section(page, QStringLiteral("彩蛋"), rows_of(egg_rows(), page.content));
        page.layout->addStretch(1);
        page_list_->add_page(QStringLiteral("外观"), QStringLiteral("appearance"), page.content);
    }
    if (auto* avatar = control<ResourcePathPicker>("egg_avatar_picker")) {
        avatar->setText(
            pet::menu::resolve_fun_asset(avatar->text(), pet::menu::diduruvude_image_path()));
    }
    if (auto* folder = control<ResourcePathPicker>("egg_image_dir_picker")) {
        folder->setText(
            pet::menu::resolve_fun_asset(folder->text(), pet::menu::default_popup_image_dir()));
    }
    if (auto* fonts = control<ModernSelect>("menu_font_select")) {
        connect(fonts, &ModernSelect::aboutToShowPopup, this, [this] { populate_menu_fonts(); });
    }

    // 菜单
    {
        PageBuild page = new_content(pages);
        page.content->setProperty("contentMaxWidth", 1240);
        menu_layout_editor =
            new MenuLayoutEditor(config->get("context_menu_layout", nullptr), page.content,
                                 menu_available_actions, menu_available_actions);
        menu_layout_editor->setObjectName(QStringLiteral("menu_layout_editor"));
        auto* row =
            new SettingRow(QStringLiteral("context_menu_layout"), QStringLiteral("菜单编排"),
                           QStringLiteral("调整显示、顺序和层级；左侧编辑，右侧同步预览。"),
                           menu_layout_editor, page.content, true);
        add_section(page, QStringLiteral("菜单编排"), {row});
        page.layout->addStretch(1);
        page_list_->add_page(QStringLiteral("菜单"), QStringLiteral("application"), page.content);
    }

    // 快捷启动
    {
        PageBuild page = new_content(pages);
        Json apps = config->get("quick_launch_apps", nullptr);
        if (!apps.is_array()) {
            apps = Json::array(
                {Json{{"name", "默认浏览器"}, {"path", ""}, {"kind", "default_browser"}}});
        }
        quick_launch_editor = new QuickLaunchEditor(apps, page.content);
        quick_launch_editor->setObjectName(QStringLiteral("quick_launch_editor"));
        auto* row = new SettingRow(
            QStringLiteral("quick_launch_apps"), QStringLiteral("应用快捷启动"),
            QStringLiteral("这些应用将按图标和名称显示在新版右键菜单的“快捷启动”子菜单中。"),
            quick_launch_editor, page.content, true);
        add_section(page, QStringLiteral("快捷启动"), {row});
        page.layout->addStretch(1);
        page_list_->add_page(QStringLiteral("快捷启动"), QStringLiteral("application"),
                             page.content);
    }

    // 互动: the controls now, the rows when the domains are assembled.
    create_interaction_controls(*this);
    page_steps[STEP_HOTKEYS] = [this](FormStepView& form) { save_hotkey_settings(*this, form); };
    create_quiet_controls(*this);
    page_steps[STEP_QUIET] = [this](FormStepView& form) { save_quiet_settings(*this, form); };
    create_file_interpret_controls(*this);
    page_steps[STEP_FILE_INTERPRET] = [this](FormStepView& form) {
        save_file_interpret_settings(*this, form);
    };

    // The menu's 网络信息 switch: the domains place its row by key.
    build_menu_rows(*this);
    page_steps[STEP_NETWORK] = [this](FormStepView& form) { save_network_settings(*this, form); };

    // 主动识屏
    const pet::platform::ScreenWatchPlatform& screen_watch =
        options_.screen_watch ? *options_.screen_watch : pet::platform::screen_watch_platform();
    if (include_ai && screen_watch.proactive_screen_supported()) {
        proactive = new ProactiveScreenControls(this, screen_watch);
        page_list_->add_page(QStringLiteral("主动识屏"), QStringLiteral("screen"),
                             proactive->page_content());
    }
}

bool ModernSettingsDialog::checked(const QString& attribute) const {
    auto* button = control<QAbstractButton>(attribute);
    return button && button->isChecked();
}

void ModernSettingsDialog::set_setting_rows_visible(const QStringList& keys, bool visible,
                                                    const QString& dependency) {
    std::vector<SettingsSection*> sections;
    std::vector<SettingsCard*> cards;
    for (const QString& key : keys) {
        auto* row = findChild<SettingRow*>(QString(SETTING_ROW_PREFIX) + key);
        if (!row) {
            continue;
        }
        row->visibility_dependencies[dependency] = visible;
        row->setVisible(row->wanted_on_screen());
        if (auto* card = qobject_cast<SettingsCard*>(row->parentWidget())) {
            if (std::find(cards.begin(), cards.end(), card) == cards.end()) {
                cards.push_back(card);
            }
            if (auto* section = qobject_cast<SettingsSection*>(card->parentWidget());
                section && std::find(sections.begin(), sections.end(), section) == sections.end()) {
                sections.push_back(section);
            }
        }
    }
    for (SettingsSection* section : sections) {
        section->refresh_dependency_visibility();
    }
    for (SettingsCard* card : cards) {
        card->refresh_separators();
    }
}

void ModernSettingsDialog::update_island_controls(bool on) {
    set_setting_rows_visible(
        {"dynamic_island_icon", "dynamic_island_name", "dynamic_island_info",
         "dynamic_island_status", "dynamic_island_info_mode", "dynamic_island_style",
         "dynamic_island_opacity", "dynamic_island_accent", "dynamic_island_icon_value",
         "dynamic_island_custom_text", "dynamic_island_click_action",
         "dynamic_island_event_effects", "dynamic_island_edge_dock", "dynamic_island_collision",
         "dynamic_island_hidden_chat"},
        on, QStringLiteral("island_enabled"));
    update_island_icon_controls(checked("island_icon_check"));
    update_island_info_controls(checked("island_info_check"));
}

void ModernSettingsDialog::update_island_icon_controls(bool on) {
    set_setting_rows_visible({"dynamic_island_icon_value"}, on, QStringLiteral("island_show_icon"));
}

void ModernSettingsDialog::update_island_info_controls(bool on) {
    set_setting_rows_visible({"dynamic_island_info_mode", "dynamic_island_custom_text"}, on,
                             QStringLiteral("island_show_info"));
    update_island_custom_text();
}

void ModernSettingsDialog::update_island_custom_text() {
    auto* mode = control<ModernSelect>("island_info_mode_select");
    const bool custom = mode && mode->currentData().toString() == "custom";
    set_setting_rows_visible({"dynamic_island_custom_text"}, custom,
                             QStringLiteral("island_info_mode"));
}

void ModernSettingsDialog::update_egg_controls(bool on) {
    set_setting_rows_visible({"egg_title", "egg_hint", "egg_avatar", "egg_image_dir"}, on,
                             QStringLiteral("egg_enabled"));
}

void ModernSettingsDialog::update_collision_controls(bool on) {
    set_setting_rows_visible(
        {"collision_sound_enabled", "collision_restitution", "collision_friction",
         "collision_mass_scale", "collision_impulse_cap", "collision_sound_volume"},
        on, QStringLiteral("collision_enabled"));
    update_collision_sound_controls(checked("collision_sound_check"));
}

void ModernSettingsDialog::update_collision_sound_controls(bool on) {
    set_setting_rows_visible({"collision_sound_volume"}, on,
                             QStringLiteral("collision_sound_enabled"));
}

void ModernSettingsDialog::update_translucency_controls(bool on) {
    set_setting_rows_visible({"menu_opacity"}, on);
}

void ModernSettingsDialog::update_spawn_size_controls(bool inherit) {
    set_setting_rows_visible({"spawn_scale"}, !inherit, QStringLiteral("spawn_inherit_size"));
}

void ModernSettingsDialog::update_agent_sound_controls(bool on) {
    SettingsCard* card = nullptr;
    for (const char* key : {"agent_sound_start", "agent_sound_done", "agent_sound_error",
                            "agent_sound_volume", "agent_sound_cooldown"}) {
        if (auto* row = findChild<SettingRow*>(QString(SETTING_ROW_PREFIX) + key)) {
            row->setVisible(on);
            card = qobject_cast<SettingsCard*>(row->parentWidget());
        }
    }
    if (card) {
        card->refresh_separators();
    }
    if (on) {
        update_agent_sound_subcontrols();
    }
}

void ModernSettingsDialog::update_agent_sound_subcontrols() {
    for (const char* event : {"start", "done", "error"}) {
        const QString name = QStringLiteral("agent_sound_%1").arg(QLatin1String(event));
        const bool on = checked(name + "_check");
        for (const QString& part : {name + "_picker", name + "_preview"}) {
            if (auto* widget = control<QWidget>(part)) {
                widget->setVisible(on);
            }
        }
    }
}

void ModernSettingsDialog::apply_agent_sound_enabled_now(bool on) {
    // Read the disk first: keys the pet or the tray changed meanwhile must
    // not be overwritten by this one switch.
    config->reload();
    Json record = config->get("agent_link", nullptr);
    if (!record.is_object()) {
        record = Json::object();
    }
    record["sound_enabled"] = on;
    config->set("agent_link", record);
    config->save();
}

std::set<std::string> ModernSettingsDialog::sync_menu_action_states() {
    std::set<std::string> enabled = menu_available_actions;
    if (quick_launch_editor && quick_launch_editor->apps().empty()) {
        enabled.erase("quick_launch");
    }
    if (auto* egg = control<QAbstractButton>("egg_enabled_check"); egg && !egg->isChecked()) {
        enabled.erase("dozedeviv");
    }
    if (auto* network = control<QAbstractButton>("network_info_menu_check");
        network && !network->isChecked()) {
        enabled.erase("network_info");
    }
    menu_enabled_actions = enabled;
    if (menu_layout_editor) {
        menu_layout_editor->set_enabled_actions(enabled);
    }
    return enabled;
}

void ModernSettingsDialog::wire_dependencies() {
    const auto on_toggle = [this](const QString& attribute, auto handler) {
        if (auto* button = control<QAbstractButton>(attribute)) {
            connect(button, &QAbstractButton::toggled, this, handler);
        }
    };
    wire_interaction(*this);
    on_toggle("menu_translucent_check", [this](bool on) { update_translucency_controls(on); });
    on_toggle("island_enabled_check", [this](bool on) { update_island_controls(on); });
    on_toggle("island_icon_check", [this](bool on) { update_island_icon_controls(on); });
    on_toggle("island_info_check", [this](bool on) { update_island_info_controls(on); });
    if (auto* mode = control<ModernSelect>("island_info_mode_select")) {
        connect(mode, &ModernSelect::currentIndexChanged, this,
                [this] { update_island_custom_text(); });
    }
    on_toggle("egg_enabled_check", [this](bool on) {
        update_egg_controls(on);
        sync_menu_action_states();
    });
    on_toggle("network_info_menu_check", [this](bool) { sync_menu_action_states(); });
    if (quick_launch_editor) {
        connect(quick_launch_editor, &QuickLaunchEditor::changed, this,
                [this] { sync_menu_action_states(); });
    }
    on_toggle("collision_enabled_check", [this](bool on) { update_collision_controls(on); });
    on_toggle("collision_sound_check", [this](bool on) { update_collision_sound_controls(on); });
    if (proactive) {
        proactive->wire_dependencies();
    }
    on_toggle("spawn_inherit_size_check", [this](bool on) { update_spawn_size_controls(on); });
    on_toggle("agent_sound_check", [this](bool on) {
        update_agent_sound_controls(on);
        apply_agent_sound_enabled_now(on);
    });
    for (const char* event : {"start", "done", "error"}) {
        on_toggle(QStringLiteral("agent_sound_%1_check").arg(QLatin1String(event)),
                  [this](bool) { update_agent_sound_subcontrols(); });
    }
}

void ModernSettingsDialog::apply_dependencies() {
    apply_interaction_dependencies(*this);
    update_translucency_controls(checked("menu_translucent_check"));
    update_island_controls(checked("island_enabled_check"));
    update_egg_controls(checked("egg_enabled_check"));
    sync_menu_action_states();
    update_collision_controls(checked("collision_enabled_check"));
    if (proactive) {
        proactive->apply_dependencies();
    }
    update_spawn_size_controls(checked("spawn_inherit_size_check"));
    update_agent_sound_controls(checked("agent_sound_check"));
    update_agent_sound_subcontrols();
}

void ModernSettingsDialog::apply_theme(const QString& theme) {
    setProperty(SETTINGS_DARK_PROPERTY, settings_theme_dark(theme));
    // Setting a sheet repolishes every widget of the window even when the
    // text is the same, so an unchanged sheet is left alone.
    const QString sheet = settings_stylesheet(theme);
    if (styleSheet() != sheet) {
        setStyleSheet(sheet);
    }
}

void ModernSettingsDialog::apply_selected_theme() {
    QString theme;
    if (auto* select = control<ModernSelect>("menu_theme_select")) {
        theme = select->currentData().toString();
    }
    if (theme.isEmpty()) {
        theme = QStringLiteral("system");
    }
    apply_theme(theme);
    refresh_settings_icons(this);
    for (ModernSelect* select : findChildren<ModernSelect*>()) {
        if (select->popup()) {
            select->popup()->setStyleSheet(select->popupStyleSheet());
        }
        select->update();
    }
    for (QMenu* menu : findChildren<QMenu*>()) {
        if (menu->property("settingsPopup").toBool()) {
            configure_settings_action_popup(menu);
        }
    }
    for (ToggleSwitch* toggle : findChildren<ToggleSwitch*>()) {
        toggle->update();
    }
}

void ModernSettingsDialog::populate_menu_fonts() {
    auto* select = control<ModernSelect>("menu_font_select");
    if (!select || menu_fonts_populated_) {
        return;
    }
    menu_fonts_populated_ = true;
    const QVariant current = select->currentData();
    for (const QString& family : system_font_families()) {
        if (select->findData(family) < 0) {
            select->addItem(family, family);
        }
    }
    select->setCurrentData(current);
}

void ModernSettingsDialog::apply_window_scope_rows() {
    const auto note = [this](const char* key, const QString& text) {
        auto* row = findChild<SettingRow*>(QString(SETTING_ROW_PREFIX) + key);
        if (row && row->property("scopeNoteSet").toBool() == false) {
            row->set_scope_note(text);
            row->setProperty("scopeNoteSet", true);
        }
    };
    for (const char* key : {"autostart", "stream_capture", "cross_screen"}) {
        note(key, QStringLiteral("（影响所有桌宠）"));
    }
    for (const char* key : {"harness_autostart", "harness_launch_target"}) {
        note(key, QStringLiteral("此设置影响所有桌宠。"));
    }
    if (!config->instance_id().empty() && options_.overlay_topology) {
        for (const char* key :
             {"on_top", "mouse_through", "pet_opacity", "lock_position", "shift_drag",
              "cursor_hidden_passthrough", "auto_hide_fullscreen"}) {
            note(key, QStringLiteral("（对所有桌宠生效）"));
        }
    }
}

bool ModernSettingsDialog::select_page(const QString& label) {
    return page_list_->select_page(label);
}

void ModernSettingsDialog::on_clear_spawned_pets() {
    const std::string& identity = config->instance_id();
    Json target = nullptr;
    if (!pet::is_main_identity(identity)) {
        if (const auto slot = pet::slot_from_instance_id(identity)) {
            target = *slot;
        }
    }
    const bool written = pet::command_queue::write_command(
        config->dir(), pet::command_queue::CMD_EXIT_SPAWNED_PETS, target);
    if (written) {
        log::info("退出子zu：已写下指令（target=" +
                  (target.is_null() ? std::string() : target.dump()) + "，主进程消费）");
    } else {
        log::warning("退出子zu：写指令文件失败，本次未执行");
    }
}

void ModernSettingsDialog::move_away_from_pet() {
    if (positioned_away_) {
        return;
    }
    positioned_away_ = true;
    std::optional<QRect> pet_rect;
    if (parentWidget() && parentWidget()->isVisible()) {
        pet_rect = parentWidget()->frameGeometry();
    } else if (standalone && options_.standalone_pet_geometry) {
        pet_rect = options_.standalone_pet_geometry();
    }
    if (!pet_rect) {
        return;
    }
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    if (const auto at = place_away_from(*pet_rect, size(), available)) {
        move(*at);
    }
}

bool ModernSettingsDialog::write_config() {
    write_failure_.reset();
    // A layout the menu could not use is refused before anything is read
    // or written, so the pet never falls back to its emergency menu.
    if (menu_layout_editor) {
        const pet::menu::ActionIds& registered = pet::menu::menu_actions().ids();
        const pet::menu::ResolvedMenuLayout resolved =
            pet::menu::resolve_menu_layout(menu_layout_editor->value(), registered, registered);
        if (resolved.source == pet::menu::LayoutSource::Fallback) {
            write_failure_ = layout_failure(resolved.diagnostics);
            return false;
        }
    }
    const FormWrite written = write_form(*this, baseline_);
    if (!written.saved) {
        write_failure_ = failure_of(*this);
        return false;
    }
    // A sound switched on or a new pack: ready before the next click.
    const auto moved = [&](const char* key) {
        return std::find(written.written.begin(), written.written.end(), key) !=
               written.written.end();
    };
    if (checked("click_sound_check") &&
        (moved("click_sound_enabled") || moved("click_sound_pack"))) {
        click_sound().warm_click_sound_effects(config->get("click_sound_pack", nullptr),
                                               QString::fromStdString(config->dir().string()));
    }
    return true;
}

void ModernSettingsDialog::open_click_talk_bindings() {
    // No pet window hands the window its click animations: the dialog
    // lists the character's own.
    auto* bindings = new ClickTalkBindingsDialog(config, {}, this);
    bindings->setAttribute(Qt::WA_DeleteOnClose);
    // Window-modal without a nested event loop.
    bindings->open();
}

void ModernSettingsDialog::apply_autostart() {
    auto* check = control<ToggleSwitch>("autostart_check");
    if (!check || !options_.autostart || check->isChecked() == autostart_initial) {
        return;
    }
    if (options_.autostart->set_enabled(check->isChecked())) {
        return;
    }
    pet::dialogs::inform(
        this, pet::dialogs::BoxIcon::warning, QStringLiteral("开机自启设置失败"),
        QStringLiteral("写入开机自启失败：可能被安全软件拦截。\n"
                       "可稍后在托盘菜单重试，或检查安全软件/系统优化工具的拦截记录。"));
}

bool ModernSettingsDialog::session_ending() const {
    return options_.session_ending && options_.session_ending();
}

void ModernSettingsDialog::save_and_exit() {
    if (save_before_close(*this) == CloseOutcome::KeepEditing) {
        return;
    }
    saved_via_button = true;
    accept();
}

void ModernSettingsDialog::close_after_external_write() {
    saved_via_button = true;
    accept();
}

void ModernSettingsDialog::reject() {
    if (save_before_close(*this) != CloseOutcome::KeepEditing) {
        QDialog::reject();
    }
}

void ModernSettingsDialog::closeEvent(QCloseEvent* event) {
    if (save_before_close(*this) == CloseOutcome::KeepEditing) {
        event->ignore();
        return;
    }
    // The base handling rejects, which passes the gate again and goes
    // straight through: the form is written once per close.
    QDialog::closeEvent(event);
}

void ModernSettingsDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    move_away_from_pet();
    if (!initial_focus_assigned_) {
        initial_focus_assigned_ = true;
        sidebar->setFocus();
    }
}

}  // namespace pet::settings
