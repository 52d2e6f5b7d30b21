#include "pet/settings/proactive_screen_controls.h"

#include <QtCore/QTimer>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "pet/base/config_value_rules.h"
#include "pet/chat/proactive_memory.h"
#include "pet/chat/proactive_settings.h"
#include "pet/config/config_view.h"
#include "pet/dialogs/dialog_presenter.h"
#include "pet/platform/screen_watch_platform.h"
#include "pet/settings/browser_spin_box.h"
#include "pet/settings/modern_select.h"
#include "pet/settings/modern_settings_dialog.h"
#include "pet/settings/setting_row.h"
#include "pet/settings/settings_row_factory.h"
#include "pet/settings/settings_section.h"
#include "pet/settings/toggle_switch.h"

namespace pet::settings {

using pet::json::Json;

namespace {

const QString ADD_TEXT = QStringLiteral("从当前前台窗口添加…");
const QString ADD_WAITING_TEXT = QStringLiteral("请在 3 秒内切换到目标窗口…");
constexpr int ADD_DELAY_MS = 3000;
constexpr int DEFAULT_IDLE_SECONDS = 30;

const QStringList DEPENDENT_ROWS = {
    "proactive_dry_run",       "proactive_preset",       "proactive_dwell",
    "proactive_cooldown",      "proactive_min_interval", "proactive_daily_cap",
    "proactive_require_idle",  "proactive_idle_seconds", "proactive_through",
    "proactive_pre_cue",       "proactive_free",         "proactive_whitelist",
    "proactive_whitelist_add", "proactive_memory_clear"};

template <class T>
T* named(T* widget, const char* attribute) {
    widget->setObjectName(QLatin1String(attribute));
    return widget;
}

ToggleSwitch* toggle(QWidget* parent, const char* attribute, bool on) {
    auto* check = named(new ToggleSwitch(parent), attribute);
    check->setChecked(on);
    return check;
}

BrowserSpinBox* int_spin(QWidget* parent, const char* attribute, int minimum, int maximum,
                         int value) {
    auto* box = named(new BrowserSpinBox(parent), attribute);
    box->setRange(minimum, maximum);
    box->setValue(value);
    return box;
}

QPushButton* ghost_button(QWidget* parent, const char* attribute, const QString& text) {
    auto* button = named(new QPushButton(text, parent), attribute);
    button->setProperty("variant", QStringLiteral("ghost"));
    return button;
}

// The stored seconds themselves: the effective value reads 0 while the
// switch is off, and the hidden row must still show what is stored.
int stored_idle_seconds(const Json& record) {
    const Json value = record.is_object() && record.contains("min_idle_seconds")
                           ? record["min_idle_seconds"]
                           : Json(nullptr);
    const std::optional<double> number = pet::config::number_from_value(value);
    if (!number || !std::isfinite(*number) || *number == 0.0) {
        return DEFAULT_IDLE_SECONDS;
    }
    return static_cast<int>(std::nearbyint(std::clamp(*number, 5.0, 3600.0)));
}

QStringList editor_lines(const QPlainTextEdit& edit) {
    QStringList lines;
    for (const QString& line : edit.toPlainText().split('\n')) {
        if (const QString rule = line.trimmed(); !rule.isEmpty()) {
            lines << rule;
        }
    }
    return lines;
}

}  // namespace

QString title_whitelist_rule(const QString& title) {
    QString escaped;
    escaped.reserve(title.size() + 8);
    for (const QChar c : title) {
        if (c == '*' || c == '?' || c == '[') {
            escaped += '[';
            escaped += c;
            escaped += ']';
        } else {
            escaped += c;
        }
    }
    return QStringLiteral("title:*") + escaped + QStringLiteral("*");
}

ProactiveScreenControls::ProactiveScreenControls(ModernSettingsDialog* dialog,
                                                 const pet::platform::ScreenWatchPlatform& platform)
    : QObject(dialog), dialog_(dialog), platform_(platform) {
    const Json record = dialog->config->get("proactive_screen", nullptr);
    const pet::chat::ProactiveConfig effective = pet::chat::effective_proactive_config(record);

    enabled_check = toggle(dialog, "pro_enabled_check", effective.enabled);
    dryrun_check = toggle(dialog, "pro_dryrun_check", effective.dry_run);

    preset_select = named(new ModernSelect(dialog, 160), "pro_preset_select");
    preset_select->setFixedWidth(160);
    for (const auto& [text, value] : {std::pair{"平衡（推荐）", "balanced"},
                                      {"安静", "quiet"},
                                      {"活跃", "active"},
                                      {"自定义参数", "custom"}}) {
        preset_select->addItem(QString::fromUtf8(text), QString::fromUtf8(value));
    }
    preset_select->setCurrentIndex(
        std::max(0, preset_select->findData(QString::fromStdString(effective.preset))));

    dwell_spin = int_spin(dialog, "pro_dwell_spin", 15, 600, effective.dwell_seconds);

    cooldown_widget_ = new QWidget(dialog);
    cooldown_widget_->setObjectName(QStringLiteral("pro_cooldown_widget"));
    cooldown_spin = named(new BrowserDoubleSpinBox(cooldown_widget_), "pro_cooldown_spin");
    cooldown_unit = named(new ModernSelect(cooldown_widget_, 80), "pro_cooldown_unit");
    cooldown_unit->setFixedWidth(80);
    cooldown_unit->addItem(QStringLiteral("分钟"), QStringLiteral("min"));
    cooldown_unit->addItem(QStringLiteral("秒"), QStringLiteral("sec"));
    auto* cooldown_line = new QHBoxLayout(cooldown_widget_);
    cooldown_line->setContentsMargins(0, 0, 0, 0);
    cooldown_line->setSpacing(8);
    cooldown_line->addWidget(cooldown_spin);
    cooldown_line->addWidget(cooldown_unit);
    set_cooldown_display(effective.cooldown_minutes);

    min_interval_spin =
        int_spin(dialog, "pro_min_interval_spin", 30, 3600, effective.min_request_interval_seconds);
    cap_spin = int_spin(dialog, "pro_cap_spin", 1, 9999, effective.daily_cap);
    idle_check = toggle(dialog, "pro_idle_check", effective.require_idle);
    idle_spin = int_spin(dialog, "pro_idle_spin", 5, 3600, stored_idle_seconds(record));
    through_check = toggle(dialog, "pro_through_check", effective.allow_when_mouse_through);
    precue_check = toggle(dialog, "pro_precue_check", effective.pre_cue);
    free_check = toggle(dialog, "pro_free_check", effective.prefer_free_provider);

    whitelist_edit = named(new QPlainTextEdit(dialog), "pro_whitelist_edit");
    whitelist_edit->setMinimumHeight(72);
    whitelist_edit->setPlaceholderText(QStringLiteral("msedge.exe\ntitle:*会议*"));
    QStringList rules;
    for (const std::string& rule : effective.whitelist) {
        rules << QString::fromStdString(rule);
    }
    whitelist_edit->setPlainText(rules.join('\n'));

    add_button = ghost_button(dialog, "pro_add_btn", ADD_TEXT);
    // Owned by the dialog: a pick still pending when the window closes dies
    // with it instead of asking about a window nobody waits for.
    add_timer = named(new QTimer(dialog), "pro_add_timer");
    add_timer->setSingleShot(true);
    add_timer->setInterval(ADD_DELAY_MS);
    clear_memory_button = ghost_button(dialog, "pro_clear_mem_btn", QStringLiteral("清除陪伴记忆"));

    connect(preset_select, &ModernSelect::currentIndexChanged, this,
            [this] { on_preset_changed(); });
    connect(cooldown_unit, &ModernSelect::currentIndexChanged, this,
            [this] { on_cooldown_unit_changed(); });
    connect(add_button, &QPushButton::clicked, this, [this] { on_add_foreground(); });
    connect(add_timer, &QTimer::timeout, this, [this] { do_add_foreground(); });
    connect(clear_memory_button, &QPushButton::clicked, this, [this] { on_clear_memory(); });
}

QWidget* ProactiveScreenControls::page_content() {
    if (content_) {
        return content_;
    }
    content_ = new QWidget();
    auto* layout = new QVBoxLayout(content_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);
    const auto row = [this](const char* key, const char* label, const char* hint, QWidget* control,
                            bool stacked = false) {
        return make_setting_row({.key = QLatin1String(key),
                                 .label = QString::fromUtf8(label),
                                 .hint = QString::fromUtf8(hint),
                                 .stacked = stacked},
                                control, content_);
    };
    std::vector<SettingRow*> rows = {
        row("proactive_enabled", "开启主动识屏",
            "她会偶尔看一眼你在用的软件并说句话。截图只在内存处理、不落盘、不写入会话。",
            enabled_check),
        row("proactive_dry_run", "试运行（只记日志、不花钱）",
            "开启后满足条件只写日志、不调用模型、不消耗额度。", dryrun_check),
        row("proactive_preset", "陪伴节奏预设",
            "平衡 45s/5min/15次；安静 90s/10min/8次；活跃 20s/3min/25次（停留/冷却/每日上限）。",
            preset_select),
        row("proactive_dwell", "在同一窗口停多久才看（秒）",
            "同一前台窗口持续停留该时长才可能触发。", dwell_spin),
        row("proactive_cooldown", "两次搭话至少间隔", "两次关怀的最短间隔，支持秒/分钟。",
            cooldown_widget_),
        row("proactive_min_interval", "两次识屏最短间隔（秒）", "免费模型的硬保护，不建议调太小。",
            min_interval_spin),
        row("proactive_daily_cap", "每日请求上限",
            "DeepSeek 视觉单次约 ¥0.003；上限 9999 约等于不限。", cap_spin),
        row("proactive_require_idle", "仅当我闲置时触发", "勾选后，敲键盘/动鼠标时不打扰。",
            idle_check),
        row("proactive_idle_seconds", "闲置判定秒数", "勾选上方后，闲置该秒数才触发。", idle_spin),
        row("proactive_through", "鼠标穿透时仍识屏", "桌宠处于鼠标穿透状态时是否继续工作。",
            through_check),
        row("proactive_pre_cue", "触发前先兆提示", "触发前先冒一句「让我看看……」。", precue_check),
        row("proactive_free", "识屏用单独的看图模型",
            "开：服务商配了独立视觉端点（如免费的智谱 "
            "GLM-4.6V-Flash）时识屏走它；关：始终跟随聊天模型。",
            free_check),
        row("proactive_whitelist", "白名单（每行一条）",
            "进程名（如 msedge.exe）= 关注这个软件；title:关键词 = 只关注标题含该词的窗口。留空 = "
            "不识屏。",
            whitelist_edit, true),
        row("proactive_whitelist_add", "快捷添加",
            "点击后 3 秒内切换到目标窗口，自动采样进程名/标题。", add_button),
        row("proactive_memory_clear", "清空陪伴记忆",
            "只存进程名和活动分类（不落标题、不存截图），可随时清空。", clear_memory_button),
    };
    layout->addWidget(new SettingsSection(QStringLiteral("主动识屏"), std::move(rows), content_));
    layout->addStretch(1);
    return content_;
}

double ProactiveScreenControls::cooldown_minutes() const {
    const double shown = cooldown_spin->value();
    return cooldown_unit->currentData().toString() == QLatin1String("sec") ? shown / 60.0 : shown;
}

void ProactiveScreenControls::set_cooldown_display(double minutes) {
    apply_cooldown_unit(minutes < 1.0 ? CooldownUnit::Seconds : CooldownUnit::Minutes, minutes);
}

void ProactiveScreenControls::apply_cooldown_unit(CooldownUnit unit, double minutes) {
    const bool blocked = cooldown_unit->blockSignals(true);
    if (unit == CooldownUnit::Seconds) {
        cooldown_unit->setCurrentData(QStringLiteral("sec"));
        cooldown_spin->setDecimals(0);
        cooldown_spin->setRange(30, 7200);
        cooldown_spin->setValue(std::clamp(std::nearbyint(minutes * 60.0), 30.0, 7200.0));
    } else {
        cooldown_unit->setCurrentData(QStringLiteral("min"));
        cooldown_spin->setDecimals(2);
        cooldown_spin->setRange(0.5, 120.0);
        cooldown_spin->setValue(std::clamp(minutes, 0.5, 120.0));
    }
    cooldown_last_unit = unit;
    cooldown_unit->blockSignals(blocked);
}

void ProactiveScreenControls::on_cooldown_unit_changed() {
    const double shown = cooldown_spin->value();
    const double minutes = cooldown_last_unit == CooldownUnit::Seconds ? shown / 60.0 : shown;
    const bool seconds = cooldown_unit->currentData().toString() == QLatin1String("sec");
    apply_cooldown_unit(seconds ? CooldownUnit::Seconds : CooldownUnit::Minutes, minutes);
}

void ProactiveScreenControls::on_preset_changed() {
    const pet::chat::ProactivePreset* preset =
        pet::chat::find_proactive_preset(preset_select->currentData().toString().toStdString());
    if (!preset) {
        return;
    }
    dwell_spin->setValue(preset->dwell_seconds);
    set_cooldown_display(preset->cooldown_minutes);
    cap_spin->setValue(preset->daily_cap);
}

void ProactiveScreenControls::on_add_foreground() {
    add_button->setEnabled(false);
    add_button->setText(ADD_WAITING_TEXT);
    add_timer->start();
}

void ProactiveScreenControls::do_add_foreground() {
    add_button->setEnabled(true);
    add_button->setText(ADD_TEXT);
    const std::optional<pet::platform::ForegroundWindow> window = platform_.foreground_window();
    if (!window) {
        pet::dialogs::inform(dialog_, pet::dialogs::BoxIcon::information,
                             QStringLiteral("添加前台窗口"),
                             QStringLiteral("未能检测到有效的前台窗口，请将目标软件置顶后再试。"));
        return;
    }
    const QString process = QString::fromStdString(window->process).trimmed();
    const QString title = QString::fromStdString(window->title).trimmed();

    pet::dialogs::MessageBoxRequest request;
    request.parent = dialog_;
    request.icon = pet::dialogs::BoxIcon::question;
    request.title = QStringLiteral("添加到白名单");
    request.text = QStringLiteral("检测到前台窗口：\n进程：%1\n标题：%2\n\n要按哪种方式关注它？")
                       .arg(process.isEmpty() ? QStringLiteral("（未知）") : process,
                            title.isEmpty() ? QStringLiteral("（空）") : title);
    enum Choice { BY_PROCESS, BY_TITLE, CANCEL };
    request.buttons = {{QStringLiteral("按软件（推荐）"), pet::dialogs::ButtonRole::accept},
                       {QStringLiteral("按标题关键词"), pet::dialogs::ButtonRole::action},
                       {QStringLiteral("取消"), pet::dialogs::ButtonRole::reject}};
    request.default_button = BY_PROCESS;
    request.escape_button = CANCEL;
    const int choice = pet::dialogs::dialog_presenter().ask(request);

    QStringList lines = editor_lines(*whitelist_edit);
    QString rule;
    if (choice == BY_PROCESS && !process.isEmpty()) {
        rule = process;
    } else if (choice == BY_TITLE && !title.isEmpty()) {
        rule = title_whitelist_rule(title);
    }
    if (rule.isEmpty() || lines.contains(rule)) {
        return;
    }
    lines << rule;
    whitelist_edit->setPlainText(lines.join('\n'));
}

void ProactiveScreenControls::on_clear_memory() {
    pet::chat::ProactiveMemory memory(dialog_->config->dir() / pet::chat::PROACTIVE_MEMORY_FILE);
    if (!memory.clear()) {
        pet::dialogs::inform(
            dialog_, pet::dialogs::BoxIcon::warning, QStringLiteral("陪伴记忆清空失败"),
            QStringLiteral("未能清空陪伴记忆：可能主程序正在写入它，或文件被安全软件占用。\n"
                           "请稍后重试。"));
        return;
    }
    pet::dialogs::inform(dialog_, pet::dialogs::BoxIcon::information, QStringLiteral("陪伴记忆"),
                         QStringLiteral("已清空主动识屏的短期陪伴记忆。"));
}

void ProactiveScreenControls::update_controls(bool on) {
    dialog_->set_setting_rows_visible(DEPENDENT_ROWS, on, QStringLiteral("proactive_enabled"));
    update_idle_controls(idle_check->isChecked());
}

void ProactiveScreenControls::update_idle_controls(bool on) {
    dialog_->set_setting_rows_visible({"proactive_idle_seconds"}, on,
                                      QStringLiteral("proactive_require_idle"));
}

void ProactiveScreenControls::wire_dependencies() {
    connect(enabled_check, &QAbstractButton::toggled, this,
            [this](bool on) { update_controls(on); });
    connect(idle_check, &QAbstractButton::toggled, this,
            [this](bool on) { update_idle_controls(on); });
}

void ProactiveScreenControls::apply_dependencies() {
    update_controls(enabled_check->isChecked());
}

}  // namespace pet::settings
