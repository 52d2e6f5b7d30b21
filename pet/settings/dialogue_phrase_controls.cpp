#include "pet/settings/dialogue_phrase_controls.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

#include "pet/config/config_view.h"
#include "pet/dialogs/dialog_presenter.h"
#include "pet/phrases/persona_import.h"
#include "pet/phrases/persona_template.h"
#include "pet/phrases/phrase_presets.h"
#include "pet/phrases/phrase_vocabulary.h"
#include "pet/settings/modern_select.h"
#include "pet/settings/modern_settings_dialog.h"
#include "pet/settings/setting_row.h"
#include "pet/settings/settings_row_factory.h"
#include "pet/settings/settings_section.h"

namespace pet::settings {

using pet::json::Json;

namespace {

const std::map<std::string_view, const char*>& labels() {
    static const std::map<std::string_view, const char*> table = {
        {"start", "开始工作"},
        {"thinking", "思考"},
        {"activity.read", "读取文件"},
        {"activity.search", "搜索或查找"},
        {"activity.edit", "编辑代码"},
        {"activity.run", "运行或测试"},
        {"activity.default", "其他工具操作"},
        {"agent.attention", "需要用户处理"},
        {"agent.error", "Agent 出错"},
        {"agent.missing", "未找到 Agent"},
        {"bridge.install.pending", "安装桥接中"},
        {"bridge.install.success", "桥接安装成功"},
        {"bridge.install.failed", "桥接安装失败"},
        {"bridge.uninstall.failed", "桥接卸载失败"},
        {"approval.tool", "审批工具"},
        {"approval.generic", "审批提示"},
        {"question.empty", "等待选择"},
        {"question.one", "单个用户问题"},
        {"question.many", "多个用户问题"},
        {"model_access.one", "模型访问失败（单次）"},
        {"model_access.many", "模型访问失败（连续）"},
        {"llm_error.api", "AI 服务错误"},
        {"done.success", "任务完成"},
        {"done.attention", "任务暂停待确认"},
        {"failure.retry", "重试后失败"},
        {"failure.tool", "工具执行失败"},
        {"failure.generic", "执行失败"},
        {"balance.loading", "查询余额中"},
        {"balance.result", "余额结果"},
    };
    return table;
}

const std::map<std::string_view, const char*>& param_meanings() {
    static const std::map<std::string_view, const char*> table = {
        {"name", "Agent 名称"},
        {"command", "命令文本（已退役：恒隐藏）"},
        {"label", "标签（工具标签/会话标签随事件而定）"},
        {"body", "问题内容"},
        {"count", "数量"},
        {"reasons", "判断原因（已退役：恒隐藏）"},
        {"detail", "错误详情"},
        {"text", "显示文本"},
        {"event", "未知事件名（bridge.unknown）"},
        {"tool", "原始工具名"},
        {"callId", "工具调用 ID"},
        {"step", "步骤序号"},
        {"toolName", "审批原始工具名"},
        {"argsKey", "工具参数摘要键（已退役：恒隐藏）"},
        {"sessionName", "会话显示名"},
        {"projectName", "项目名"},
        {"errorCode", "错误码（llm_error 为上游真实码，如 bad_response_status_code）"},
        {"errorMessage", "错误信息原文"},
        {"errorKind", "错误分类（api=AI API 请求失败）"},
        {"consecutiveRetryCount", "连续模型访问失败次数"},
        {"retry", "重试序号"},
        {"retries", "已重试次数"},
        {"retryExhausted", "是否重试耗尽"},
        {"failureType", "失败类型"},
    };
    return table;
}

// The known agents in their order, then the custom ones with a key.
std::vector<std::pair<QString, QString>> scope_choices(const pet::ConfigView& config) {
    std::vector<std::pair<QString, QString>> out = {
        {QStringLiteral("默认（全局文案）"), QString()}};
    for (const auto& [key, name] :
         std::vector<std::pair<const char*, const char*>>{{"kyv", "KYV"},
                                                          {"claude", "Claude Code"},
                                                          {"cursor", "Cursor"},
                                                          {"opencode", "OpenCode"}}) {
        out.emplace_back(QString::fromUtf8(name) + QStringLiteral(" 专属文案"),
                         QString::fromUtf8(key));
    }
    const Json link = config.get("agent_link", nullptr);
    if (link.is_object() && link.contains("custom_agents") && link["custom_agents"].is_array()) {
        for (const Json& agent : link["custom_agents"]) {
            if (!agent.is_object() || !agent.contains("key") || !agent["key"].is_string()) {
                continue;
            }
            const QString key = QString::fromStdString(agent["key"].get<std::string>()).trimmed();
            if (key.isEmpty()) {
                continue;
            }
            QString name = agent.contains("name") && agent["name"].is_string()
                               ? QString::fromStdString(agent["name"].get<std::string>())
                               : QString();
            out.emplace_back((name.isEmpty() ? key : name) + QStringLiteral(" 专属文案"), key);
        }
    }
    return out;
}

// A list as one text per line (other items dropped), anything else as text.
QString phrases_text(const Json& value) {
    if (value.is_array()) {
        QStringList lines;
        for (const Json& item : value) {
            if (item.is_string()) {
                lines << QString::fromStdString(item.get<std::string>());
            }
        }
        return lines.join('\n');
    }
    if (value.is_string()) {
        return QString::fromStdString(value.get<std::string>());
    }
    if (value.is_null()) {
        return {};
    }
    return QString::fromStdString(value.dump());
}

std::map<std::string, QString> layer_of(const Json& map) {
    std::map<std::string, QString> layer;
    if (!map.is_object()) {
        return layer;
    }
    for (auto it = map.begin(); it != map.end(); ++it) {
        layer[it.key()] = phrases_text(it.value());
    }
    return layer;
}

QPlainTextEdit* text_editor(int min_height, int max_height, QWidget* parent) {
    auto* edit = new QPlainTextEdit(parent);
    edit->setMinimumHeight(min_height);
    edit->setMaximumHeight(max_height);
    return edit;
}

}  // namespace

QString dialogue_params_hint(std::string_view key) {
    const pet::phrases::PhraseEvent* event = pet::phrases::find_phrase_event(key);
    if (!event || event->parameters.empty()) {
        return {};
    }
    QStringList parts;
    QStringList conditional;
    for (const std::string_view name : event->parameters) {
        const auto it = param_meanings().find(name);
        const QString q = QString::fromUtf8(name.data(), static_cast<int>(name.size()));
        parts << "{" + q + "}（" +
                     (it == param_meanings().end() ? q : QString::fromUtf8(it->second)) + "）";
        if (std::find(event->conditional.begin(), event->conditional.end(), name) !=
            event->conditional.end()) {
            conditional << "{" + q + "}";
        }
    }
    QString hint = parts.join(QStringLiteral("、"));
    if (!conditional.isEmpty()) {
        hint += QStringLiteral("；其中 ") + conditional.join(QStringLiteral("、")) +
                QStringLiteral(" 仅在上游记录提供时可用");
    }
    return hint;
}

QString dialogue_label(std::string_view key) {
    const auto it = labels().find(key);
    return it == labels().end() ? QString::fromUtf8(key.data(), static_cast<int>(key.size()))
                                : QString::fromUtf8(it->second);
}

DialoguePhraseControls::DialoguePhraseControls(ModernSettingsDialog* dialog, QWidget* parent)
    : QObject(dialog), dialog_(dialog) {
    const pet::ConfigView& config = *dialog->config;
    sections = new QWidget(parent);
    auto* layout = new QVBoxLayout(sections);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);

    mode_select = new ModernSelect(sections, 190);
    mode_select->setObjectName(QStringLiteral("dialogue_mode_select"));
    mode_select->addItem(QStringLiteral("默认模式"), QStringLiteral("legacy"));
    mode_select->addItem(QStringLiteral("rez女仆模式"), QStringLiteral("raviz_ored"));
    mode_select->addItem(QStringLiteral("自定义台词"), QStringLiteral("custom"));
    const Json mode = config.get("dialogue_mode", "legacy");
    const QString mode_text =
        mode.is_string() ? QString::fromStdString(mode.get<std::string>()) : QString();
    if (!mode_text.isEmpty() && mode_select->findData(mode_text) < 0) {
        // A mode this version does not know stays selected as it is.
        mode_select->addItem(mode_text, mode_text);
    }
    mode_select->setCurrentData(mode_text.isEmpty() ? QStringLiteral("legacy") : mode_text);

    scope_select = new ModernSelect(sections, 190);
    scope_select->setObjectName(QStringLiteral("dialogue_scope_select"));
    for (const auto& [text, value] : scope_choices(config)) {
        scope_select->addItem(text, value);
    }

    // The stored layers: a flat map is the global layer alone.
    const Json stored = config.get("dialogue_phrases", nullptr);
    Json global = Json::object();
    Json agents = Json::object();
    if (stored.is_object() && (stored.contains("global") || stored.contains("agents"))) {
        if (stored.contains("global") && stored["global"].is_object()) {
            global = stored["global"];
        }
        if (stored.contains("agents") && stored["agents"].is_object()) {
            agents = stored["agents"];
        }
    } else if (stored.is_object()) {
        global = stored;
    }
    scope_buffer[QString()] = layer_of(global);
    for (auto it = agents.begin(); it != agents.end(); ++it) {
        if (it.value().is_object()) {
            scope_buffer[QString::fromStdString(it.key())] = layer_of(it.value());
        }
    }

    import_edit = text_editor(92, 180, sections);
    import_edit->setObjectName(QStringLiteral("dialogueTemplateImportEdit"));
    import_edit->setPlaceholderText(
        QStringLiteral("粘贴 persona-phrases/v1 JSON 模板到这里，然后点击“导入模板”"));
    export_button = new QPushButton(QStringLiteral("一键复制模板"), sections);
    export_button->setObjectName(QStringLiteral("dialogueTemplateExportButton"));
    import_button = new QPushButton(QStringLiteral("导入模板"), sections);
    import_button->setObjectName(QStringLiteral("dialogueTemplateImportButton"));
    auto* actions = new QWidget(sections);
    actions->setObjectName(QStringLiteral("dialogue_template_actions"));
    auto* actions_layout = new QVBoxLayout(actions);
    actions_layout->setContentsMargins(0, 0, 0, 0);
    actions_layout->setSpacing(6);
    actions_layout->addWidget(import_edit);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(6);
    buttons->addWidget(export_button);
    buttons->addWidget(import_button);
    buttons->addStretch(1);
    actions_layout->addLayout(buttons);
    connect(export_button, &QPushButton::clicked, this, [this] { export_template(); });
    connect(import_button, &QPushButton::clicked, this, [this] { import_template_json(); });

    std::vector<SettingRow*> style_rows = {
        make_setting_row(
            {.key = QStringLiteral("dialogue_mode"),
             .label = QStringLiteral("表达风格"),
             .hint = QStringLiteral(
                 "控制桌宠自言自语、候选内容和主动气泡的说话方式；同时覆盖 Agent "
                 "状态、审批、提问、错误、模型访问失败等所有气泡。内置「默认模式」与「rez"
                 "女仆模式」不可编辑；"
                 "选择「自定义台词」后，可粘贴下方 JSON 一键导入全部弹窗文案。")},
            mode_select, sections),
        make_setting_row(
            {.key = QStringLiteral("dialogue_scope"),
             .label = QStringLiteral("专属文案对象(仅在自定义模式生效)"),
             .hint = QStringLiteral("下方逐事件编辑针对的对象：默认（全局文案）或某 Agent "
                                    "的专属文案。留空的事件自动沿用全局（或默认模式）文案。"),
             .stacked = true},
            scope_select, sections)};
    layout->addWidget(new SettingsSection(QStringLiteral("对话文案"), style_rows, sections));
    layout->addWidget(new SettingsSection(
        QStringLiteral("文案模板"),
        {make_setting_row({.key = QStringLiteral("dialogue_template_actions"),
                           .label = QStringLiteral("弹窗文案模板（JSON）"),
                           .hint = QStringLiteral(
                               "一键复制当前全部弹窗内容模板到剪贴板；把复制的 JSON "
                               "粘贴回「导入模板」可一次覆盖所有「自定义台词」，也可以直接发给 AI "
                               "依角色卡改写。事件留空时自动沿用默认模式文案；模板占位符会自动读取"
                               "上游事件字段。"),
                           .stacked = true},
                          actions, sections)},
        sections));

    std::vector<SettingRow*> phrase_rows;
    for (const std::string& key : pet::phrases::phrase_keys()) {
        auto* edit = text_editor(48, 120, sections);
        edit->setObjectName(QStringLiteral("dialogue_phrase_") + QString::fromStdString(key));
        const QString hint = dialogue_params_hint(key);
        edit->setPlaceholderText(hint.isEmpty()
                                     ? QStringLiteral("留空使用基础模式台词；本事件无可替换参数")
                                     : QStringLiteral("留空使用基础模式台词；本事件支持：") + hint);
        phrase_edits[key] = edit;
        phrase_rows.push_back(
            make_setting_row({.key = QStringLiteral("dialogue_") + QString::fromStdString(key),
                              .label = dialogue_label(key),
                              .hint = QStringLiteral("留空则使用基础模式台词。可用参数：") +
                                      (hint.isEmpty() ? QStringLiteral("无") : hint),
                              .stacked = true},
                             edit, sections));
    }
    layout->addWidget(new SettingsSection(QStringLiteral("逐事件文案"), phrase_rows, sections));

    load_layer(QString());
    const Json last = config.get("dialogue_last_scope", nullptr);
    const QString wanted =
        last.is_string() ? QString::fromStdString(last.get<std::string>()) : QString();
    const int index = scope_select->findData(wanted);
    scope_select->setCurrentIndex(index < 0 ? 0 : index);
    scope = scope_select->currentData().toString();
    if (!scope.isEmpty()) {
        load_layer(scope);
    }
    connect(scope_select, &ModernSelect::currentIndexChanged, this, [this] { on_scope_changed(); });
}

void DialoguePhraseControls::load_layer(const QString& layer) {
    const auto& texts = scope_buffer[layer];
    for (auto& [key, edit] : phrase_edits) {
        const auto it = texts.find(key);
        edit->setPlainText(it == texts.end() ? QString() : it->second);
    }
}

void DialoguePhraseControls::flush_scope(const std::optional<QString>& target) {
    auto& layer = scope_buffer[target.value_or(scope)];
    for (const auto& [key, edit] : phrase_edits) {
        layer[key] = edit->toPlainText();
    }
}

void DialoguePhraseControls::on_scope_changed() {
    flush_scope();
    scope = scope_select->currentData().toString();
    load_layer(scope);
    apply_scope_rows();
}

Json DialoguePhraseControls::scope_values(const QString& layer) const {
    Json values = Json::object();
    const auto found = scope_buffer.find(layer);
    if (found == scope_buffer.end()) {
        return values;
    }
    for (const auto& [key, text] : found->second) {
        Json lines = Json::array();
        for (const QString& line : text.split('\n')) {
            if (!line.trimmed().isEmpty()) {
                lines.push_back(line.trimmed().toStdString());
            }
        }
        if (!lines.empty()) {
            values[key] = std::move(lines);
        }
    }
    return values;
}

Json DialoguePhraseControls::current_template() const {
    const QString mode = mode_select->currentIndex() < 0 ? QStringLiteral("legacy")
                                                         : mode_select->currentData().toString();
    std::vector<std::string> agents;
    for (int i = 0; i < scope_select->count(); ++i) {
        const QString value = scope_select->itemData(i).toString();
        if (!value.isEmpty()) {
            agents.push_back(value.toStdString());
        }
    }
    return pet::phrases::build_persona_template(Json{{"dialogue_mode", mode.toStdString()}},
                                                agents);
}

bool DialoguePhraseControls::export_template() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        pet::dialogs::inform(dialog_, pet::dialogs::BoxIcon::warning, QStringLiteral("导出失败"),
                             QStringLiteral("无法写入系统剪贴板：系统剪贴板不可用"));
        return false;
    }
    clipboard->setText(
        QString::fromStdString(pet::phrases::persona_template_text(current_template())));
    pet::dialogs::inform(dialog_, pet::dialogs::BoxIcon::information, QStringLiteral("导出成功"),
                         QStringLiteral("模板已复制到剪贴板：可直接粘贴给 AI "
                                        "依角色卡改写，或粘贴回「导入模板」输入框一键导回。"));
    return true;
}

bool DialoguePhraseControls::import_template_json() {
    // A template's top-level phrases are the global layer: they are read
    // against it and land there even while an agent's layer is edited, so
    // they never overwrite that agent's phrases.
    flush_scope();
    std::map<std::string, QString> editors;
    const auto& global = scope_buffer[QString()];
    for (const auto& [key, edit] : phrase_edits) {
        const auto found = global.find(key);
        editors[key] = found == global.end() ? QString() : found->second;
    }
    const pet::phrases::PersonaImport imported =
        pet::phrases::import_persona_document(import_edit->toPlainText(), editors);
    if (!imported.ok()) {
        pet::dialogs::inform(dialog_, pet::dialogs::BoxIcon::warning, QStringLiteral("导入失败"),
                             imported.error);
        return false;
    }
    if (!scope.isEmpty()) {
        // The scope's change flushes the agent's editors and loads the
        // global layer.
        scope_select->setCurrentData(QString());
    }
    for (auto& [key, edit] : phrase_edits) {
        const QString& text = imported.event_texts.at(key);
        if (edit->toPlainText() != text) {
            edit->setPlainText(text);
        }
    }
    mode_select->setCurrentData(QStringLiteral("custom"));
    flush_scope();
    for (const auto& [agent, layer] : imported.agent_layers) {
        scope_buffer[QString::fromStdString(agent)] = layer;
    }
    import_edit->clear();
    QString message = QStringLiteral("已导入全部弹窗内容模板；点击“保存并退出”后生效。");
    if (!imported.notices.isEmpty()) {
        message += QStringLiteral("\n\n") + imported.notices.join(QLatin1Char('\n'));
    }
    pet::dialogs::inform(dialog_, pet::dialogs::BoxIcon::information, QStringLiteral("导入成功"),
                         message);
    return true;
}

void DialoguePhraseControls::apply_scope_rows() {
    const bool global = scope.isEmpty();
    for (const auto& [key, edit] : phrase_edits) {
        if (!pet::phrases::is_public_dialogue_event(key)) {
            continue;
        }
        if (auto* row = dialog_->findChild<SettingRow*>(QString(SETTING_ROW_PREFIX) + "dialogue_" +
                                                        QString::fromStdString(key))) {
            row->setVisible(global);
        }
    }
    if (global) {
        for (const auto& [key, edit] : phrase_edits) {
            if (auto* row = dialog_->findChild<SettingRow*>(
                    QString(SETTING_ROW_PREFIX) + "dialogue_" + QString::fromStdString(key))) {
                row->setVisible(true);
            }
        }
    }
}

}  // namespace pet::settings
