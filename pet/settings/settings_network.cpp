#include "pet/settings/settings_network.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <algorithm>
#include <exception>
#include <optional>

#include "pet/base/config_value_rules.h"
#include "pet/base/logging.h"
#include "pet/config/config_view.h"
#include "pet/config_schema/config_cleaning.h"
#include "pet/config_schema/config_groups.h"
#include "pet/coordination/feature_activation.h"
#include "pet/island/island_components.h"
#include "pet/monitors/network_probe_interval.h"
#include "pet/settings/browser_spin_box.h"
#include "pet/settings/fps_mode_select.h"
#include "pet/settings/fps_permission_grant.h"
#include "pet/settings/island_network_state.h"
#include "pet/settings/modern_settings_dialog.h"
#include "pet/settings/settings_form_writer.h"
#include "pet/settings/settings_line_edit.h"
#include "pet/settings/toggle_switch.h"

namespace pet::settings {

using pet::json::Json;

namespace {

constexpr double PROBE_KB = pet::monitors::PROBE_BYTES_PER_ROUND / 1024.0;
constexpr double SECONDS_PER_DAY = 86400.0;

const QString NETWORK_CHECK = QStringLiteral("island_network_check");
const QString INTERVAL_SPIN = QStringLiteral("network_probe_interval_spin");
const QString MENU_CHECK = QStringLiteral("network_info_menu_check");
const QString MODE_SELECT = QStringLiteral("game_fps_target_mode_select");
const QString PROCESS_EDIT = QStringLiteral("game_fps_process_edit");
const QString PERMISSION_BUTTON = QStringLiteral("game_fps_permission_btn");
const QString INTERVAL_ROW = QStringLiteral("network_probe_interval");
constexpr const char* MENU_KEY = "network_info_menu_enabled";
constexpr const char* METRICS_KEY = "island_metrics";
constexpr const char* INTERVAL_KEY = "network_probe_interval_seconds";
constexpr const char* MODE_KEY = "game_fps_target_mode";
constexpr const char* PROCESS_KEY = "game_fps_process";
const QStringList FPS_ROWS = {"game_fps_target_mode", "game_fps_process", "game_fps_permission"};

QString check_name(const std::string& id) {
    return QStringLiteral("island_") + QString::fromStdString(id) + QStringLiteral("_check");
}

const std::vector<MetricRow>& builtin_rows() {
    static const std::vector<MetricRow> rows = {
        {"network", "island_network", "灵动岛指标 · 网络",
         "在岛上加一段 ↓下行 / ↑上行速率与网络延迟（信息栏内容另有其行，不受本开关影响）。"
         "速率监测不产生额外流量，延迟检测每次约 0.16 KB。默认关闭——开启后会持续检测。"},
        {"cpu", "island_cpu", "灵动岛指标 · CPU",
         "在岛上加一段 CPU 总占用百分比（不逐核心）。读数由共享的后台采样线程取，1 "
         "秒一次、绝不进动画帧；关掉即不采样（零开销）。"},
        {"mem", "island_mem", "灵动岛指标 · 内存",
         "在岛上加一段内存占用百分比。与 CPU "
         "共用同一条后台采样线程和同一份系统快照（不同系统的「已用」口径以系统自身为准）；"
         "关掉即不采样。"},
        {"gpu", "island_gpu", "灵动岛指标 · GPU",
         "在岛上加一段 GPU 占用百分比。读的是「最忙的那个 GPU "
         "引擎」的占用，不是整卡总算力（两者不是一回事，所以数值与任务管理器里的整卡百分比可能不"
         "同）。Windows 上由共享后台采样线程 1 秒一次读取；关掉、折叠进 "
         "+N、岛隐藏或收成停靠细条时都不采样。第一拍之前显示 --（不是 "
         "0）。系统不支持时这一段不占位，只在展开卡片里说明原因；显卡名与引擎只在卡片里。"},
        {"fps", "island_fps", "灵动岛指标 · 游戏帧率",
         "在岛上加一段游戏的 Present "
         "FPS——游戏每秒真正呈现到屏幕上的帧数。它不是桌宠动画的帧率（那是素材与渲染节拍），也不"
         "是显卡占用推算出来的（三者互不相等，不能互相替代）。只在 Windows x64 "
         "上有这条采集能力（随包的是 x64 "
         "采集程序）：其他系统或架构上这一段不占位，展开卡片里说明原因。默认关闭、开启后才启动采"
         "集：采集走系统级性能事件接口，首次使用可能需要在系统里授予相应权限（没授权时卡片里写真"
         "实原因，不拿假读数顶上），它有一定开销（多少以实机测量为准）。采集谁由下面两行决定。第"
         "一拍之前显示 --（不是 0）。"},
    };
    return rows;
}

MetricRow component_row(const pet::island::ComponentDeclaration& declaration) {
    const QString id = QString::fromStdString(declaration.segment_id);
    const QString label =
        declaration.label.empty() ? id : QString::fromStdString(declaration.label);
    const QString provider = QString::fromStdString(declaration.provider);
    QString note;
    if (!declaration.provider_present) {
        note =
            QStringLiteral("组件暂缺：找不到 ") + provider +
            QStringLiteral("，这份偏好会保留，但当前不采样、也不在岛上显示（装回来后自动恢复）。");
    } else {
        const QString source = declaration.source.empty()
                                   ? QStringLiteral("来源由组件声明")
                                   : QString::fromStdString(declaration.source);
        note = QStringLiteral("数据来自本机组件 ") + provider + QStringLiteral("（") + source +
               QStringLiteral("）。");
    }
    return {declaration.segment_id, QStringLiteral("island_") + id,
            QStringLiteral("灵动岛指标 · ") + label,
            QStringLiteral("第三方组件「") + label + QStringLiteral("」提供的指标段。") + note +
                QStringLiteral("单位、最坏读数样本与告警阈值都由组件自己声明，本应用只负责岛上排"
                               "版、卡片详情与告警判定；关掉即不采样。")};
}

bool checked(const ModernSettingsDialog& dialog, const QString& attribute) {
    auto* toggle = dialog.control<ToggleSwitch>(attribute);
    return toggle && toggle->isChecked();
}

double current_interval(const ModernSettingsDialog& dialog) {
    auto* spin = dialog.control<QDoubleSpinBox>(INTERVAL_SPIN);
    return spin ? pet::monitors::clamp_interval(spin->value())
                : pet::monitors::DEFAULT_INTERVAL_SECONDS;
}

std::string clean_mode(const Json& value) {
    const pet::config::ConfigKey* key = pet::config::find_config_key("game_fps_target_mode");
    const std::optional<Json> cleaned = pet::config::clean_key_value(*key, &value);
    const Json& mode = cleaned ? *cleaned : value;
    return mode.is_string() ? mode.get<std::string>() : std::string("foreground");
}

// The stored list, cleaned against the components declared now.
std::vector<std::string> stored_metrics(const Json& value) {
    std::vector<std::string> ids;
    for (const Json& id : pet::config::clean_island_metrics(value)) {
        ids.push_back(id.get<std::string>());
    }
    return ids;
}

bool contains(const std::vector<std::string>& ids, const std::string& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The metric ids this window has a toggle for, in the snapshot's order.
std::vector<std::string> form_metric_ids(const ModernSettingsDialog& dialog) {
    const IslandNetworkState* state = find_island_network_state(dialog);
    std::vector<std::string> ids =
        state && !state->metric_controls.empty() ? state->metric_controls : metric_order();
    ids.erase(std::remove_if(ids.begin(), ids.end(),
                             [&](const std::string& id) {
                                 return dialog.control<ToggleSwitch>(check_name(id)) == nullptr;
                             }),
              ids.end());
    return ids;
}

SettingRow* row_of(ModernSettingsDialog& dialog, const QString& key) {
    return dialog.findChild<SettingRow*>(QString(SETTING_ROW_PREFIX) + key);
}

// What the controls of a key say now, as the key would be stored (for the
// metric list: the chosen ids among those with a toggle, in canonical
// order); nothing while the key has no controls.
std::optional<Json> form_value(const ModernSettingsDialog& dialog, const std::string& key) {
    if (key == MENU_KEY) {
        auto* menu = dialog.control<ToggleSwitch>(MENU_CHECK);
        return menu ? std::optional<Json>(menu->isChecked()) : std::nullopt;
    }
    if (key == METRICS_KEY) {
        if (!dialog.control<ToggleSwitch>(NETWORK_CHECK)) {
            return std::nullopt;
        }
        Json chosen = Json::array();
        for (const std::string& id : form_metric_ids(dialog)) {
            if (checked(dialog, check_name(id))) {
                chosen.push_back(id);
            }
        }
        return chosen;
    }
    if (key == INTERVAL_KEY) {
        return dialog.control<QDoubleSpinBox>(INTERVAL_SPIN)
                   ? std::optional<Json>(current_interval(dialog))
                   : std::nullopt;
    }
    auto* select = dialog.control<ModernSelect>(MODE_SELECT);
    if (!select) {
        return std::nullopt;
    }
    if (key == MODE_KEY) {
        return Json(clean_mode(Json(select->currentData().toString().toStdString())));
    }
    auto* edit = dialog.control<QLineEdit>(PROCESS_EDIT);
    return Json(pet::config::clean_game_fps_process_name(
        Json(edit ? edit->text().toStdString() : std::string())));
}

// Keeps what the key's controls say as they are made.
void remember_opened(ModernSettingsDialog& dialog, const std::string& key) {
    IslandNetworkState& state = island_network_state(dialog);
    if (state.opened.count(key) == 0) {
        if (const auto value = form_value(dialog, key)) {
            state.opened[key] = *value;
        }
    }
}

// The key's form value when its controls moved since they were made: a
// key the user left alone keeps what another writer stored meanwhile.
std::optional<Json> moved_value(const ModernSettingsDialog& dialog, const std::string& key) {
    const std::optional<Json> now = form_value(dialog, key);
    const IslandNetworkState* state = find_island_network_state(dialog);
    if (!now || !state) {
        return now;
    }
    const auto opened = state->opened.find(key);
    if (opened != state->opened.end() && opened->second == *now) {
        return std::nullopt;
    }
    return now;
}

void create_fps_controls(ModernSettingsDialog& dialog) {
    if (!dialog.control<ModernSelect>(MODE_SELECT)) {
        auto* select = new FpsModeSelect(&dialog);
        select->setObjectName(MODE_SELECT);
        select->addItem(QStringLiteral("跟随前台程序"), QStringLiteral("foreground"));
        select->addItem(QStringLiteral("指定程序"), QStringLiteral("process"));
        select->setCurrentData(QString::fromStdString(
            clean_mode(dialog.config->get("game_fps_target_mode", nullptr))));
    }
    if (!dialog.control<QLineEdit>(PROCESS_EDIT)) {
        const QString name = QString::fromStdString(
            pet::config::clean_game_fps_process_name(dialog.config->get("game_fps_process", "")));
        QLineEdit* edit = line_edit(name, false, 200);
        edit->setParent(&dialog);
        edit->setObjectName(PROCESS_EDIT);
        edit->setPlaceholderText(QStringLiteral("例如 game.exe"));
        edit->setMaxLength(pet::config::GAME_FPS_PROCESS_MAX_CHARS);
        // Measured in the font the window's style sheet gives it.
        edit->ensurePolished();
        edit->setMinimumWidth(std::max(200, edit->fontMetrics().horizontalAdvance(
                                                QStringLiteral("a-long-game-executable.exe")) +
                                                24));
    }
    remember_opened(dialog, MODE_KEY);
    remember_opened(dialog, PROCESS_KEY);
    create_fps_permission_button(dialog);
}

// The rules, kept on the window and replaced at every build; the switches
// are wired once and always run the latest rules.
void install_visibility(ModernSettingsDialog& dialog) {
    IslandNetworkState& state = island_network_state(dialog);
    QStringList metric_keys;
    for (const MetricRow& row : metric_rows()) {
        metric_keys.push_back(row.key);
    }
    state.sync = [&dialog, metric_keys] {
        const bool slot_shown = checked(dialog, QStringLiteral("island_enabled_check")) &&
                                checked(dialog, QStringLiteral("island_info_check"));
        dialog.set_setting_rows_visible(metric_keys, slot_shown,
                                        QStringLiteral("island_info_slot_shown"));
        dialog.set_setting_rows_visible({INTERVAL_ROW},
                                        slot_shown && checked(dialog, NETWORK_CHECK),
                                        QStringLiteral("island_network_on"));
        dialog.set_setting_rows_visible(
            FPS_ROWS, slot_shown && checked(dialog, QStringLiteral("island_fps_check")),
            QStringLiteral("game_fps_on"));
        auto* select = dialog.control<ModernSelect>(MODE_SELECT);
        auto* edit = dialog.control<QLineEdit>(PROCESS_EDIT);
        if (select && edit) {
            // Greyed, not hidden: a name typed earlier stays in sight.
            const bool by_process = select->currentData().toString() == "process";
            edit->setEnabled(by_process);
            edit->setToolTip(
                by_process
                    ? QStringLiteral("填可执行文件名，例如 game.exe（名字里带空格照填，如 My "
                                     "Game.exe）。只按名字匹配进程，不会启动或执行这个程序。")
                    : QStringLiteral("当前是「跟随前台程序」：这一项不生效。要固定采集某个程序，"
                                     "先把上面的采集目标改成「指定程序」。"));
        }
    };
    if (!state.visibility_wired) {
        state.visibility_wired = true;
        const auto run = [&state] {
            if (state.sync) {
                state.sync();
            }
        };
        for (const char* name : {"island_enabled_check", "island_info_check",
                                 "island_network_check", "island_fps_check"}) {
            if (auto* toggle = dialog.control<ToggleSwitch>(QString::fromLatin1(name))) {
                QObject::connect(toggle, &ToggleSwitch::toggled, &state, run);
            }
        }
        if (auto* select = dialog.control<ModernSelect>(MODE_SELECT)) {
            QObject::connect(select, &ModernSelect::currentIndexChanged, &state, run);
        }
    }
    state.sync();
}

}  // namespace

std::vector<MetricRow> metric_rows() {
    std::vector<MetricRow> rows = builtin_rows();
    try {
        for (const pet::island::ComponentDeclaration& declaration : pet::island::declarations()) {
            rows.push_back(component_row(declaration));
        }
    } catch (const std::exception& error) {
        log::warning(std::string("灵动岛组件声明清单不可读，本次只列内置指标：") + error.what());
    }
    return rows;
}

std::vector<std::string> metric_order() {
    std::vector<std::string> ids;
    for (const MetricRow& row : metric_rows()) {
        ids.push_back(row.id);
    }
    return ids;
}

QString traffic_hint(double interval) {
    const double per_day = PROBE_KB * (SECONDS_PER_DAY / std::max(0.5, interval)) / 1024.0;
    return QString::number(per_day, 'f', 1) + QStringLiteral(" MB/天");
}

QString interval_hint(double interval) {
    return QStringLiteral("延迟检测间隔（") + QString::number(pet::monitors::MIN_INTERVAL_SECONDS) +
           QStringLiteral("–") + QString::number(pet::monitors::MAX_INTERVAL_SECONDS) +
           QStringLiteral(" 秒）。间隔越短反应越快、流量越多：当前约 ") + traffic_hint(interval) +
           QStringLiteral(
               "（随设置实时更新）。检测目标是固定的境内服务（阿里云），不是你的访问网站。");
}

void create_network_controls(ModernSettingsDialog& dialog) {
    IslandNetworkState& state = island_network_state(dialog);
    if (!dialog.control<ToggleSwitch>(NETWORK_CHECK)) {
        const std::vector<std::string> stored =
            stored_metrics(dialog.config->get("island_metrics", Json::array()));
        state.metric_controls.clear();
        for (const std::string& id : metric_order()) {
            auto* toggle = new ToggleSwitch(&dialog);
            toggle->setObjectName(check_name(id));
            toggle->setChecked(contains(stored, id));
            state.metric_controls.push_back(id);
        }

        auto* spin = new BrowserDoubleSpinBox(&dialog);
        spin->setObjectName(INTERVAL_SPIN);
        spin->setDecimals(1);
        spin->setRange(pet::monitors::MIN_INTERVAL_SECONDS, pet::monitors::MAX_INTERVAL_SECONDS);
        spin->setSingleStep(0.5);
        spin->setSuffix(QStringLiteral(" 秒"));
        spin->setValue(pet::monitors::clamp_interval(
            dialog.config->get("network_probe_interval_seconds", nullptr)));
        // The kit's width cuts "60.0 秒" under a larger font.
        spin->ensurePolished();
        spin->setMinimumWidth(std::max(
            spin->width(), spin->fontMetrics().horizontalAdvance(QStringLiteral("60.0 秒")) + 44));
        spin->setMaximumWidth(QWIDGETSIZE_MAX);
        QObject::connect(spin, &QDoubleSpinBox::valueChanged, &dialog, [&dialog](double value) {
            if (SettingRow* row = row_of(dialog, INTERVAL_ROW)) {
                row->hint_label->setText(interval_hint(pet::monitors::clamp_interval(value)));
            }
        });
    }
    if (!dialog.control<ToggleSwitch>(MENU_CHECK)) {
        auto* toggle = new ToggleSwitch(&dialog);
        toggle->setObjectName(MENU_CHECK);
        toggle->setChecked(pet::config::bool_or_default(
            dialog.config->get("network_info_menu_enabled", true), true));
    }
    for (const char* key : {MENU_KEY, METRICS_KEY, INTERVAL_KEY}) {
        remember_opened(dialog, key);
    }
}

std::vector<SettingRow*> build_game_fps_rows(ModernSettingsDialog& dialog) {
    create_fps_controls(dialog);
    std::vector<SettingRow*> rows;
    rows.push_back(new SettingRow(
        QStringLiteral("game_fps_target_mode"), QStringLiteral("帧率采集目标"),
        QStringLiteral("跟随前台程序：采集当前在前台运行的游戏（切到别的程序时按新目标重新采集，"
                       "上一个目标的旧读数会被丢掉，不会留在岛上）。指定程序：只采集下面填的那个"
                       "程序——窗口化游戏的前台窗口不一定是游戏本体时用它。"),
        dialog.control<ModernSelect>(MODE_SELECT), &dialog));
    rows.push_back(new SettingRow(
        QStringLiteral("game_fps_process"), QStringLiteral("指定的程序名"),
        QStringLiteral("填可执行文件名，例如 game.exe：只按名字匹配进程，不会启动、也不会执行这"
                       "个程序（填整条路径也只取文件名）。名字里带空格照填，不用加引号（例如 My "
                       "Game.exe）。只在「指定程序」模式下可编辑；留空等于没有目标——不会替你挑"
                       "一个帧率最高的程序来显示。"),
        dialog.control<QLineEdit>(PROCESS_EDIT), &dialog));
    if (auto* button = dialog.control<QPushButton>(PERMISSION_BUTTON)) {
        rows.push_back(new SettingRow(
            QStringLiteral("game_fps_permission"), QStringLiteral("帧率采集权限"),
            QStringLiteral("Windows 只允许管理员或「Performance Log "
                           "Users」组成员读取游戏的呈现事件。点按钮会弹出一次系统的管理员授权窗"
                           "口，把当前账户加入该组——桌宠本身仍以普通权限运行，不装服务、不常驻"
                           "提权进程。加入后，注销或重启电脑才生效；要撤销，在「计算机管理 · "
                           "本地用户和组」里把自己移出该组即可。"),
            button, &dialog));
    }
    return rows;
}

std::vector<SettingRow*> build_island_network_rows(ModernSettingsDialog& dialog) {
    create_network_controls(dialog);
    std::vector<SettingRow*> rows;
    for (const MetricRow& metric : metric_rows()) {
        if (auto* toggle = dialog.control<ToggleSwitch>(check_name(metric.id))) {
            rows.push_back(new SettingRow(metric.key, metric.label, metric.hint, toggle, &dialog));
        }
    }
    rows.push_back(new SettingRow(INTERVAL_ROW, QStringLiteral("延迟探测间隔"),
                                  interval_hint(current_interval(dialog)),
                                  dialog.control<QDoubleSpinBox>(INTERVAL_SPIN), &dialog));
    for (SettingRow* row : build_game_fps_rows(dialog)) {
        rows.push_back(row);
    }
    install_visibility(dialog);
    return rows;
}

std::vector<SettingRow*> build_menu_rows(ModernSettingsDialog& dialog) {
    create_network_controls(dialog);
    return {new SettingRow(
        QStringLiteral("network_info_menu"), QStringLiteral("「网络信息」菜单入口"),
        QStringLiteral("右键菜单里显示「网络信息」：公网 IP、IP 属地（及是否在中国大陆）、Google / "
                       "GitHub 可达性。只在打开弹窗时取一次（约 1 "
                       "KB），不轮询；关掉后菜单里保留该入口并置灰，悬停能看到关闭原因。"),
        dialog.control<ToggleSwitch>(MENU_CHECK), &dialog)};
}

void save_network_settings(const ModernSettingsDialog& dialog, FormStepView& form) {
    // The menu's switch is the menu's, shown whether or not the island runs.
    if (const auto menu = moved_value(dialog, MENU_KEY)) {
        form.set(MENU_KEY, *menu);
    }
    // The island's keys only where its rows were shown; their controls keep
    // their values for when the module comes back.
    if (!dialog.control<ToggleSwitch>(NETWORK_CHECK) ||
        !pet::features::is_active("dynamic_island")) {
        return;
    }
    if (const auto chosen = moved_value(dialog, METRICS_KEY)) {
        const std::vector<std::string> covered = form_metric_ids(dialog);
        std::vector<std::string> selected;
        for (const Json& id : *chosen) {
            selected.push_back(id.get<std::string>());
        }
        // The stored order is the user's priority; an id this window did
        // not cover keeps its place, a newly chosen one goes to the end.
        Json metrics = Json::array();
        std::vector<std::string> kept;
        for (const std::string& id : stored_metrics(form.get(METRICS_KEY, Json::array()))) {
            if (!contains(covered, id) || contains(selected, id)) {
                kept.push_back(id);
                metrics.push_back(id);
            }
        }
        for (const std::string& id : selected) {
            if (!contains(kept, id)) {
                metrics.push_back(id);
            }
        }
        form.set(METRICS_KEY, std::move(metrics));
    }
    for (const char* key : {INTERVAL_KEY, MODE_KEY, PROCESS_KEY}) {
        if (const auto value = moved_value(dialog, key)) {
            form.set(key, *value);
        }
    }
}

}  // namespace pet::settings
