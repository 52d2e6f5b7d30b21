#include "pet/settings/ai_settings_page.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

#include "pet/base/json_text.h"
#include "pet/chat/chat_memory.h"
#include "pet/chat/service_address.h"
#include "pet/chat/web_search.h"
#include "pet/config/config_view.h"
#include "pet/config/credential_store.h"
#include "pet/coordination/feature_activation.h"
#include "pet/dialogs/dialog_presenter.h"
#include "pet/settings/browser_spin_box.h"
#include "pet/settings/chat_memory_dialog.h"
#include "pet/settings/modern_select.h"
#include "pet/settings/responsive_action_row.h"
#include "pet/settings/roleplay_scene_dialog.h"
#include "pet/settings/settings_card.h"
#include "pet/settings/settings_line_edit.h"
#include "pet/settings/settings_section.h"
#include "pet/settings/toggle_switch.h"

namespace pet::settings {

using pet::chat::ChatSettings;
using pet::chat::ProviderConfig;
using pet::json::Json;

namespace {

constexpr char PAGE_DEPENDENCY[] = "ai_page";
constexpr char TEST_TEXT[] = "测试连接";
constexpr char SKIP_SSL_HINT[] = "仅用于本地网关或自签名证书。";
constexpr char SKIP_SSL_REMOTE_WARNING[] =
    "当前 API 地址不是本机或局域网地址：跳过证书验证后，Key 与对话内容可能被中间人截获。";

QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ss(const QString& text) {
    return text.toStdString();
}

bool keyed_engine(const QString& engine) {
    for (std::string_view keyed : pet::chat::WEB_SEARCH_KEYED_ENGINES) {
        if (engine == qs(keyed)) {
            return true;
        }
    }
    return false;
}

// A stored whole number of extraction rounds; empty, zero or not whole
// reads as 5.
int stored_interval(const Json& value) {
    double number = 0.0;
    if (value.is_number()) {
        number = value.get<double>();
    } else if (value.is_string()) {
        bool ok = false;
        number = QString::fromStdString(value.get<std::string>()).trimmed().toDouble(&ok);
        if (!ok) {
            number = 0.0;
        }
    }
    if (!std::isfinite(number) || number == 0.0 || number != std::trunc(number)) {
        return 5;
    }
    return static_cast<int>(std::clamp(number, -1.0e6, 1.0e6));
}

bool stored_flag(const pet::ConfigView& config, const char* key, bool fallback) {
    const Json value = config.get(key, fallback);
    if (value.is_boolean()) {
        return value.get<bool>();
    }
    if (value.is_number()) {
        return value.get<double>() != 0.0;
    }
    return fallback;
}

QPushButton* button(const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

}  // namespace

AiSettingsPage::AiSettingsPage(pet::ConfigView& config, QWidget* parent, AiPageOptions options)
    : QWidget(parent),
      config_(config),
      options_(std::move(options)),
      store_(options_.credentials ? options_.credentials : pet::system_credential_store()) {
    setObjectName(QStringLiteral("aiSettingsContent"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    scene_ = QString::fromStdString(pet::json_as_text(config_.get("roleplay_scene", ""))).trimmed();
    cast_ = QString::fromStdString(pet::json_as_text(config_.get("roleplay_cast", ""))).trimmed();
    appearance = new ChatAppearanceRows(config_, this, options_.resolve_background);
    const ChatSettings stored = config_.chat_settings();
    build_rows(stored);
    make_form(stored);
    wire();
}

AiSettingsPage::~AiSettingsPage() = default;

bool AiSettingsPage::feature(std::string_view id) const {
    return options_.feature_active ? options_.feature_active(id) : pet::features::is_active(id);
}

SettingRow* AiSettingsPage::row(const QString& key) const {
    const auto found = rows_.find(key);
    return found == rows_.end() ? nullptr : found->second;
}

void AiSettingsPage::build_rows(const ChatSettings& stored) {
    provider_select = new ModernSelect(this, 230);
    add_button = button(QStringLiteral("添加"), this);
    delete_button = button(QStringLiteral("删除"), this);
    name_edit = line_edit();
    url_edit = line_edit();
    model_edit = line_edit();
    key_edit = line_edit({}, true);
    prompt_edit = new QPlainTextEdit(this);
    prompt_edit->setMinimumSize(240, 80);
    prompt_edit->setPlainText(qs(stored.default_system_prompt));
    test_button = button(QString::fromUtf8(TEST_TEXT), this);

    roleplay_switch = new ToggleSwitch(this);
    roleplay_switch->setChecked(stored_flag(config_, "roleplay_enabled", false));
    scene_button = button(QStringLiteral("场景卡…"), this);

    thinking_select = new ModernSelect(this, 230);
    thinking_select->addItem(QStringLiteral("跟随模型默认"), QStringLiteral("auto"));
    thinking_select->addItem(QStringLiteral("开启深度思考"), QStringLiteral("enabled"));
    thinking_select->addItem(QStringLiteral("关闭深度思考"), QStringLiteral("disabled"));
    effort_select = new ModernSelect(this, 230);
    effort_select->addItem(QStringLiteral("低（更快）"), QStringLiteral("low"));
    effort_select->addItem(QStringLiteral("高（默认）"), QStringLiteral("high"));
    effort_select->addItem(QStringLiteral("最大（最慢、最深入）"), QStringLiteral("max"));

    const pet::chat::WebSearchSettings& web = stored.web_search;
    web_switch = new ToggleSwitch(this);
    web_switch->setChecked(web.enabled);
    engine_select = new ModernSelect(this, 230);
    for (const auto& [engine, label] : pet::chat::ENGINE_LABELS) {
        engine_select->addItem(qs(label), qs(engine));
    }
    engine_select->setCurrentData(qs(web.engine));
    web_key_edit = line_edit({}, true);
    web_key_edit->setPlaceholderText(QStringLiteral("已保存则留空；输入新值将覆盖"));
    web_results_spin = new BrowserSpinBox(this);
    web_results_spin->setRange(1, 10);
    web_results_spin->setSuffix(QStringLiteral(" 条"));
    web_results_spin->setValue(web.max_results);
    web_fetch_switch = new ToggleSwitch(this);
    web_fetch_switch->setChecked(web.fetch_pages);

    notify_switch = new ToggleSwitch(this);
    notify_switch->setChecked(stored_flag(config_, "system_notifications_enabled", true));
    voice_switch = new ToggleSwitch(this);
    voice_switch->setChecked(stored_flag(config_, "chat_reply_voice_enabled", false));

    vision_same_switch = new ToggleSwitch(this);
    vision_model_edit = line_edit();
    vision_url_edit = line_edit();
    vision_key_edit = line_edit({}, true);

    timeout_spin = new BrowserSpinBox(this);
    timeout_spin->setRange(1, 600);
    timeout_spin->setSuffix(QStringLiteral(" 秒"));
    temperature_spin = new BrowserDoubleSpinBox(this);
    temperature_spin->setRange(0.0, 2.0);
    temperature_spin->setSingleStep(0.1);
    temperature_spin->setDecimals(1);
    max_tokens_spin = new BrowserSpinBox(this);
    max_tokens_spin->setRange(1, 131072);
    skip_ssl_switch = new ToggleSwitch(this);

    memory_switch = new ToggleSwitch(this);
    memory_switch->setChecked(stored_flag(config_, "chat_memory_enabled", true));
    memory_extract_switch = new ToggleSwitch(this);
    memory_extract_switch->setChecked(stored_flag(config_, "chat_memory_auto_extract", true));
    memory_interval_spin = new QSpinBox(this);
    memory_interval_spin->setRange(1, 20);
    memory_interval_spin->setValue(stored_interval(config_.get("chat_memory_extract_interval", 5)));
    memory_button = button(QStringLiteral("查看与管理…"), this);
    memory_button->setProperty("variant", QStringLiteral("ghost"));

    struct Spec {
        const char* key;
        const char* title;
        const char* hint;
        QWidget* control;
        bool stacked = false;
    };
    auto* provider_row =
        new ResponsiveActionRow(provider_select, {add_button, delete_button}, this);
    const Spec specs[] = {
        {"provider_list", "API 列表",
         "选择要编辑/切换的模型服务；保存后当前选中项会作为 active_provider 生效。", provider_row},
        {"provider_name", "Provider 名称", "用于区分当前使用的模型服务。", name_edit},
        {"api_url", "API 地址", "OpenAI Chat Completions 兼容服务地址。", url_edit},
        {"model", "模型", "发送请求时使用的模型标识。", model_edit},
        {"api_key", "API Key", "凭据优先保存到系统钥匙串。", key_edit},
        {"system_prompt", "System Prompt", "定义桌宠对话时的身份、语气和行为。", prompt_edit, true},
        {"connection_test", "连接测试", "验证当前 Provider、API 地址和凭据是否可用。", test_button},
        {"roleplay_enabled", "场景扮演",
         "开启后 AI 会演这个场景：动作 + "
         "台词，并且自己带出环境细节、在场其他人的动静和场景推进，不再只是你一句我一句。场景卡约"
         "定在哪演、现场有谁；人设决定它是谁，两组互不影响。",
         roleplay_switch},
        {"roleplay_scene", "场景卡", "留空则只开启扮演格式，不约束设定。", scene_button},
        {"thinking_mode", "深度思考",
         "DeepSeek V4 "
         "等思考模型会先推理再回答，思考过程显示在回复上方（可折叠）。「跟随模型默认」不额外发送参"
         "数；开启后建议把「最大输出 Token」调到 8192 以上。",
         thinking_select},
        {"reasoning_effort", "思考强度", "仅在「开启深度思考」时发送；强度越高越慢、越耗 Token。",
         effort_select},
        {"web_search_enabled", "联网搜索",
         "回答前先由模型判断是否需要查资料，需要时自动搜索并阅读网页，再结合结果回答；闲聊不会触发"
         "搜索。",
         web_switch},
        {"web_search_engine", "搜索引擎",
         "百度适合国内直连，DuckDuckGo 通常需要代理，两者互为备用；免 Key "
         "引擎搜索过于频繁会被要求人机验证。需要稳定联网请选博查或 Tavily（付费 API）。",
         engine_select},
        {"web_search_key", "搜索 API Key", "博查 / Tavily 的 API Key，优先保存到系统钥匙串。",
         web_key_edit},
        {"web_search_max_results", "每次搜索结果数", "单次搜索交给模型的结果条数。",
         web_results_spin},
        {"web_search_fetch_pages", "允许阅读网页正文",
         "搜索摘要不够时，允许模型打开网页读取正文（更准，但更慢）。", web_fetch_switch},
        {"system_notifications_enabled", "系统通知",
         "对话完成 / 生成失败 / 需要授权时，即使切走窗口也会在桌面右下角提醒。", notify_switch},
        {"chat_reply_voice_enabled", "念出回复",
         "AI "
         "回复到达后按句念出来（含识图提问的回答）。与语音报时共用同一条音频通道，因此不会叠音；只"
         "念对话内容，不念歌词与代码。默认关闭。",
         voice_switch},
        {"chat_memory_enabled", "记住用户的事",
         "开启后，每次对话都会带上你的记忆：偏好恒注，事实/教训/"
         "话题按需命中。对话里可说「记住：……」（事实）、「记住偏好：……」「记住教训：……」「记住"
         "话题：……」，或点消息气泡上的图钉添加；关闭只是不再带入，已存的记忆保留。默认开启。",
         memory_switch},
        {"chat_memory_auto_extract", "自动整理记忆",
         "回复后自动整理记忆（会多用一点模型调用）：每轮对话后在后台静默提炼值得长期记住的事，不打"
         "断对话、失败不打扰；关闭后只保留手动钉的记忆。默认开启。",
         memory_extract_switch},
        {"chat_memory_extract_interval", "提炼频率",
         "每几轮回复整理一次记忆：1 = 每轮都整理，5 = 每 5 "
         "轮整理一次（默认，模型调用更少）；几轮里的内容会合在一起提炼，不影响记忆效果。",
         memory_interval_spin},
        {"chat_memory_manage", "记忆管理",
         "按角色保存在本地（最多 100 条 / 4000 "
         "字），按四层分组；可单条改层、删除、恢复已归档的话题，或一键清空全部四层。",
         memory_button},
        {"vision_same", "视觉模型复用聊天模型", "开启后自动选择兼容的视觉模型，用于“看看屏幕”。",
         vision_same_switch},
        {"vision_model", "视觉模型", "关闭复用后使用的多模态模型标识；留空则自动推导。",
         vision_model_edit},
        {"vision_url", "视觉 API 地址", "留空复用聊天服务地址。", vision_url_edit},
        {"vision_key", "视觉 API Key", "留空复用聊天服务凭据。", vision_key_edit},
        {"timeout", "请求超时", "等待模型服务响应的最长时间。", timeout_spin},
        {"temperature", "Temperature", "数值越高，回答越随机。", temperature_spin},
        {"max_tokens", "最大输出 Token",
         "限制模型单次回复的最大长度；开启深度思考时思考过程也计入，建议 8192 以上。",
         max_tokens_spin},
        {"skip_ssl", "跳过 SSL 证书验证", SKIP_SSL_HINT, skip_ssl_switch},
    };
    for (const Spec& spec : specs) {
        auto* made = new SettingRow(QString::fromUtf8(spec.key), QString::fromUtf8(spec.title),
                                    QString::fromUtf8(spec.hint), spec.control, this, spec.stacked);
        rows_[made->key()] = made;
    }
    // The connection test's hint line is its result line.
    row("connection_test")->hint_label->setObjectName(QStringLiteral("connectionTestResult"));

    const auto rows_of = [this](std::initializer_list<const char*> keys) {
        std::vector<SettingRow*> out;
        for (const char* key : keys) {
            out.push_back(row(QString::fromUtf8(key)));
        }
        return out;
    };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);
    const auto section = [&](const char* title, std::vector<SettingRow*> rows,
                             bool advanced = false) {
        layout->addWidget(
            new SettingsSection(QString::fromUtf8(title), std::move(rows), this, advanced));
    };
    section("API 列表", rows_of({"provider_list"}));
    section("模型与连接", rows_of({"provider_name", "api_url", "model", "api_key", "system_prompt",
                                   "connection_test"}));
    section("场景扮演", rows_of({"roleplay_enabled", "roleplay_scene"}));
    section("深度思考与联网",
            rows_of({"thinking_mode", "reasoning_effort", "web_search_enabled", "web_search_engine",
                     "web_search_key", "web_search_max_results", "web_search_fetch_pages"}));
    section("系统通知", rows_of({"system_notifications_enabled"}));
    section("助手回复朗读", rows_of({"chat_reply_voice_enabled"}));
    section("记忆", rows_of({"chat_memory_enabled", "chat_memory_auto_extract",
                             "chat_memory_extract_interval", "chat_memory_manage"}));
    section("视觉能力", rows_of({"vision_same", "vision_model", "vision_url", "vision_key"}));
    section("生成参数（高级）", rows_of({"timeout", "temperature", "max_tokens", "skip_ssl"}),
            true);
    layout->addStretch(1);
}

std::vector<SettingRow*> AiSettingsPage::appearance_rows() {
    std::vector<SettingRow*> rows = appearance->appearance_rows();
    for (SettingRow* made : rows) {
        rows_[made->key()] = made;
    }
    return rows;
}

void AiSettingsPage::wire() {
    connect(provider_select, &ModernSelect::currentIndexChanged, form_,
            &ProviderForm::provider_chosen);
    connect(add_button, &QPushButton::clicked, form_, &ProviderForm::add_provider);
    connect(delete_button, &QPushButton::clicked, form_, &ProviderForm::delete_provider);
    connect(form_, &ProviderForm::provider_loaded, this, [this] {
        update_thinking_and_web_rows();
        update_vision_rows();
        update_skip_ssl_warning();
    });
    connect(test_button, &QPushButton::clicked, this, [this] { start_connection_test(); });
    connect(form_, &ProviderForm::test_done, this, &AiSettingsPage::test_done);
    connect(this, &AiSettingsPage::test_done, this,
            [this](bool ok, const QString& message) { show_test_result(ok, message); });
    connect(scene_button, &QPushButton::clicked, this, [this] { edit_scene_card(); });
    connect(memory_button, &QPushButton::clicked, this, [this] { open_memory_manager(); });
    connect(notify_switch, &ToggleSwitch::toggled, this, [this] { notify_touched_ = true; });
    connect(thinking_select, &ModernSelect::currentIndexChanged, this,
            [this] { update_thinking_and_web_rows(); });
    connect(web_switch, &ToggleSwitch::toggled, this, [this] { update_thinking_and_web_rows(); });
    connect(engine_select, &ModernSelect::currentIndexChanged, this,
            [this] { update_thinking_and_web_rows(); });
    connect(vision_same_switch, &ToggleSwitch::toggled, this, [this] { update_vision_rows(); });
    connect(skip_ssl_switch, &ToggleSwitch::toggled, this, [this] { update_skip_ssl_warning(); });
    connect(url_edit, &QLineEdit::textChanged, this, [this] { update_skip_ssl_warning(); });
    update_thinking_and_web_rows();
    update_vision_rows();
    update_skip_ssl_warning();
}

void AiSettingsPage::set_row_shown(const char* key, bool shown) {
    SettingRow* target = row(QString::fromUtf8(key));
    if (!target) {
        return;
    }
    target->visibility_dependencies[PAGE_DEPENDENCY] = shown;
    target->setVisible(target->wanted_on_screen());
    if (auto* card = qobject_cast<SettingsCard*>(target->parentWidget())) {
        card->refresh_separators();
    }
}

void AiSettingsPage::update_thinking_and_web_rows() {
    set_row_shown("reasoning_effort",
                  thinking_select->currentData().toString() == QLatin1String("enabled"));
    const bool web = web_switch->isChecked();
    for (const char* key :
         {"web_search_engine", "web_search_max_results", "web_search_fetch_pages"}) {
        set_row_shown(key, web);
    }
    set_row_shown("web_search_key", web && keyed_engine(engine_select->currentData().toString()));
}

void AiSettingsPage::update_vision_rows() {
    const bool own = !vision_same_switch->isChecked();
    for (const char* key : {"vision_model", "vision_url", "vision_key"}) {
        set_row_shown(key, own);
    }
}

void AiSettingsPage::update_skip_ssl_warning() {
    SettingRow* skip = row(QStringLiteral("skip_ssl"));
    const bool remote = skip_ssl_switch->isChecked() &&
                        !pet::chat::is_local_service_address(ss(url_edit->text().trimmed()));
    QString hint = QString::fromUtf8(SKIP_SSL_HINT);
    if (remote) {
        hint += QLatin1Char('\n') + QString::fromUtf8(SKIP_SSL_REMOTE_WARNING);
    }
    if (skip->hint_label->text() != hint) {
        skip->hint_label->setText(hint);
    }
    skip->setProperty("remoteWithoutCertificates", remote);
}

// --- providers -------------------------------------------------------------

void AiSettingsPage::make_form(const ChatSettings& stored) {
    ProviderFormControls controls;
    controls.clear_list = [this] { provider_select->clear(); };
    controls.add_to_list = [this](const QString& label, const QString& id) {
        provider_select->addItem(label, id);
    };
    controls.select_in_list = [this](const QString& id) { provider_select->setCurrentData(id); };
    controls.listed_id = [this] { return provider_select->currentData().toString(); };
    controls.delete_button = delete_button;
    controls.name = name_edit;
    controls.url = url_edit;
    controls.model = model_edit;
    controls.key = key_edit;
    controls.vision_same = vision_same_switch;
    controls.vision_model = vision_model_edit;
    controls.vision_url = vision_url_edit;
    controls.vision_key = vision_key_edit;
    controls.timeout = timeout_spin;
    controls.temperature = temperature_spin;
    controls.max_tokens = max_tokens_spin;
    controls.skip_ssl = skip_ssl_switch;
    controls.read_thinking = [this](PendingProvider& record) {
        const QString thinking = thinking_select->currentData().toString();
        record.thinking = thinking.isEmpty() ? QStringLiteral("auto") : thinking;
        const QString effort = effort_select->currentData().toString();
        record.effort = effort.isEmpty() ? QStringLiteral("high") : effort;
    };
    controls.show_thinking = [this](const PendingProvider& record) {
        thinking_select->setCurrentData(record.thinking);
        effort_select->setCurrentData(record.effort);
    };
    form_ = new ProviderForm(stored, store_, std::move(controls), this,
                             {CONNECTION_TEST_THREAD, false});
    // The active provider's stored values fill the form.
    form_->start();
}

// --- dialogs -----------------------------------------------------------------

void AiSettingsPage::edit_scene_card() {
    RoleplaySceneDialog editor(scene_, cast_, this);
    if (pet::dialogs::dialog_presenter().run_dialog(editor) == QDialog::Accepted) {
        const auto [scene, cast] = editor.values();
        scene_ = scene;
        cast_ = cast;
    }
}

void AiSettingsPage::open_memory_manager() {
    const std::string character = pet::json_as_text(config_.get("character", ""));
    auto memory = std::make_shared<pet::chat::ChatMemory>(
        pet::chat::memory_path(config_.dir(), config_.instance_id(), character));
    auto* manager = new ChatMemoryDialog(std::move(memory), this);
    manager->setAttribute(Qt::WA_DeleteOnClose);
    manager->show();
}

// --- connection test ---------------------------------------------------------

ProviderConfig AiSettingsPage::provisional_config() {
    return form_->provisional_config();
}

void AiSettingsPage::start_connection_test() {
    if (form_->testing()) {
        return;
    }
    test_button->setEnabled(false);
    test_button->setText(QStringLiteral("测试中…"));
    row(QStringLiteral("connection_test"))
        ->hint_label->setText(QStringLiteral("正在连接模型服务…"));
    form_->start_connection_test();
}

void AiSettingsPage::show_test_result(bool ok, const QString& message) {
    test_button->setEnabled(true);
    test_button->setText(QString::fromUtf8(TEST_TEXT));
    QLabel* line = row(QStringLiteral("connection_test"))->hint_label;
    line->setText(message);
    line->setStyleSheet(QStringLiteral("color: %1;")
                            .arg(QString::fromUtf8(ok ? RESULT_OK_COLOUR : RESULT_FAILED_COLOUR)));
}

}  // namespace pet::settings
