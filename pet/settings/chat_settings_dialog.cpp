#include "pet/settings/chat_settings_dialog.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

#include "pet/chat_windows/chat_background.h"
#include "pet/chat_windows/chat_themes.h"
#include "pet/config/config_view.h"
#include "pet/config/credential_store.h"
#include "pet/config/typed_config_read.h"
#include "pet/config_schema/chat_window_keys.h"
#include "pet/config_schema/typed_keys.h"
#include "pet/dialogs/dialog_presenter.h"
#include "pet/settings/crop_box.h"
#include "pet/settings/crop_dialog.h"
#include "pet/settings/provider_form.h"

namespace pet::settings {

using pet::chat::ChatSettings;
using pet::json::Json;

namespace {

constexpr char CLASSIC[] = "classic";
constexpr char CUSTOM[] = "custom";
constexpr char BUILTIN[] = "builtin:";
constexpr char CROPS_KEY[] = "chat_bg_crops";
constexpr char GLM_API_ADDRESS[] = "https://open.bigmodel.cn/api/paas/v4";
constexpr char TEST_GREY[] = "#666666";
constexpr char TEST_OK[] = "#16a34a";
constexpr char TEST_FAILED[] = "#dc2626";

QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString classic_label() {
    return qs(pet::chat_windows::chat_ui_style_label(CLASSIC));
}

QPushButton* plain_button(const QString& text, QWidget* parent) {
    auto* made = new QPushButton(text, parent);
    made->setAutoDefault(false);
    return made;
}

QWidget* row_of(QWidget* parent, std::initializer_list<QWidget*> widgets, bool stretch_first) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    bool first = true;
    for (QWidget* widget : widgets) {
        layout->addWidget(widget, first && stretch_first ? 1 : 0);
        first = false;
    }
    return row;
}

}  // namespace

ChatSettingsDialog::ChatSettingsDialog(std::shared_ptr<pet::ConfigView> config, QWidget* parent,
                                       Options options)
    : QDialog(parent),
      config_(std::move(config)),
      options_(std::move(options)),
      store_(options_.credentials ? options_.credentials : pet::system_credential_store()) {
    if (!options_.resolve_background) {
        options_.resolve_background = [](std::string_view value) {
            return pet::chat_windows::resolve_bg_pixmap(value);
        };
    }
    for (const auto& [id, name] : pet::chat_windows::theme_names()) {
        themes_.emplace_back(qs(id), qs(name));
    }
    setWindowTitle(QStringLiteral("AI 对话设置"));
    setObjectName(QStringLiteral("chatSettingsDialog"));
    build();
    make_form();
    select_stored_background();
}

ChatSettingsDialog::~ChatSettingsDialog() = default;

void ChatSettingsDialog::build() {
    provider_list = new QComboBox(this);
    provider_list->setMinimumWidth(220);
    add_button = plain_button(QStringLiteral("添加"), this);
    add_button->setToolTip(
        QStringLiteral("复制当前 API 配置为一份新配置，便于填不同的地址/模型/Key"));
    delete_button = plain_button(QStringLiteral("删除"), this);
    delete_button->setToolTip(QStringLiteral("删除当前选中的 API 配置；至少保留一个"));
    name_edit = new QLineEdit(this);
    url_edit = new QLineEdit(this);
    model_edit = new QLineEdit(this);
    vision_same_box = new QCheckBox(
        QStringLiteral(
            "视觉模型同聊天模型（ds 文本模型自动换 vision-exp；GLM/Kimi 等多模态直接复用）"),
        this);
    vision_model_edit = new QLineEdit(this);
    vision_model_edit->setPlaceholderText(
        QStringLiteral("留空自动推导；免费视觉可用智谱 glm-4.6v-flash"));
    vision_url_edit = new QLineEdit(this);
    vision_url_edit->setPlaceholderText(QStringLiteral("视觉 API 地址（留空复用聊天地址；GLM 填 ") +
                                        QString::fromUtf8(GLM_API_ADDRESS) + QStringLiteral("）"));
    vision_key_edit = new QLineEdit(this);
    vision_key_edit->setEchoMode(QLineEdit::Password);
    vision_key_edit->setPlaceholderText(QStringLiteral("视觉 API Key（留空复用聊天 Key）"));
    key_edit = new QLineEdit(this);
    key_edit->setEchoMode(QLineEdit::Password);
    key_edit->setPlaceholderText(QStringLiteral("留空表示不修改已保存的 Key"));
    key_hint = new QLabel(this);
    key_hint->setObjectName(QStringLiteral("key-hint"));
    key_hint->setWordWrap(true);
    notify_box = new QCheckBox(
        QStringLiteral("对话完成 / 生成失败 / 需要授权时，在桌面右下角弹系统通知"), this);
    notify_box->setChecked(read_setting(*config_, pet::config::keys::SYSTEM_NOTIFICATIONS_ENABLED));
    prompt_edit = new QPlainTextEdit(this);
    prompt_edit->setMinimumHeight(120);

    background_list = new QComboBox(this);
    background_list->addItem(QStringLiteral("纯色（奶油）"), QString());
    for (const auto& [id, name] : themes_) {
        background_list->addItem(name, QString::fromUtf8(BUILTIN) + id);
    }
    background_list->addItem(QStringLiteral("自定义图片…"), QString::fromUtf8(CUSTOM));
    crop_button =
        plain_button(QStringLiteral("裁切取景（") + classic_label() + QStringLiteral("）…"), this);
    // Offered for the fill read now; a later change elsewhere does not
    // bring it back or take it away.
    crop_button->setVisible(read_setting(*config_, pet::config::keys::CHAT_BACKGROUND_FILL) ==
                            "cover");
    path_edit = new QLineEdit(this);
    path_edit->setPlaceholderText(QStringLiteral("自定义图片路径，或点浏览选图"));
    browse_button = plain_button(QStringLiteral("浏览…"), this);

    timeout_spin = new QSpinBox(this);
    timeout_spin->setRange(1, 600);
    temperature_spin = new QDoubleSpinBox(this);
    temperature_spin->setRange(0.0, 2.0);
    temperature_spin->setSingleStep(0.1);
    max_tokens_spin = new QSpinBox(this);
    max_tokens_spin->setRange(1, 32768);
    skip_ssl_box = new QCheckBox(
        QStringLiteral("跳过 SSL 证书验证（开着代理/梯子、本地网关或自签名证书时勾选）"), this);
    result_label = new QLabel(this);
    result_label->setObjectName(QStringLiteral("connectionTestResult"));
    result_label->setWordWrap(true);
    test_button = plain_button(QStringLiteral("测试连接"), this);
    save_button = plain_button(QStringLiteral("保存"), this);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("API 列表"),
                 row_of(this, {provider_list, add_button, delete_button}, true));
    form->addRow(QStringLiteral("Provider 名称"), name_edit);
    form->addRow(QStringLiteral("API 地址"), url_edit);
    form->addRow(QStringLiteral("模型"), model_edit);
    form->addRow(vision_same_box);
    form->addRow(QStringLiteral("视觉模型"), vision_model_edit);
    form->addRow(QStringLiteral("视觉 API 地址"), vision_url_edit);
    form->addRow(QStringLiteral("视觉 API Key"), vision_key_edit);
    form->addRow(QStringLiteral("API Key"), key_edit);
    form->addRow(key_hint);
    form->addRow(QStringLiteral("系统通知"), notify_box);
    form->addRow(QStringLiteral("System Prompt"), prompt_edit);
    form->addRow(QStringLiteral("聊天背景"), row_of(this, {background_list, crop_button}, true));
    path_row = row_of(this, {path_edit, browse_button}, true);
    form->addRow(path_row);
    form->addRow(QStringLiteral("超时（秒）"), timeout_spin);
    form->addRow(QStringLiteral("Temperature"), temperature_spin);
    form->addRow(QStringLiteral("Max Tokens"), max_tokens_spin);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(test_button);
    buttons->addStretch(1);
    buttons->addWidget(save_button);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(skip_ssl_box);
    layout->addWidget(result_label);
    layout->addLayout(buttons);

    connect(vision_same_box, &QCheckBox::toggled, this, [this] { update_vision_fields(); });
    connect(background_list, &QComboBox::currentIndexChanged, this,
            [this] { background_chosen(); });
    connect(path_edit, &QLineEdit::textEdited, this, [this] { background_edited_ = true; });
    connect(browse_button, &QPushButton::clicked, this, [this] { browse(); });
    connect(crop_button, &QPushButton::clicked, this, [this] { crop(); });
    connect(test_button, &QPushButton::clicked, this, [this] { start_test(); });
    connect(save_button, &QPushButton::clicked, this, [this] { save(); });
}

void ChatSettingsDialog::make_form() {
    const ChatSettings stored = config_->chat_settings();
    prompt_edit->setPlainText(QString::fromStdString(stored.default_system_prompt));
    ProviderFormControls controls;
    controls.clear_list = [this] { provider_list->clear(); };
    controls.add_to_list = [this](const QString& label, const QString& id) {
        provider_list->addItem(label, id);
    };
    controls.select_in_list = [this](const QString& id) {
        if (const int index = provider_list->findData(id); index >= 0) {
            provider_list->setCurrentIndex(index);
        }
    };
    controls.listed_id = [this] { return provider_list->currentData().toString(); };
    controls.delete_button = delete_button;
    controls.name = name_edit;
    controls.url = url_edit;
    controls.model = model_edit;
    controls.key = key_edit;
    controls.vision_same = vision_same_box;
    controls.vision_model = vision_model_edit;
    controls.vision_url = vision_url_edit;
    controls.vision_key = vision_key_edit;
    controls.timeout = timeout_spin;
    controls.temperature = temperature_spin;
    controls.max_tokens = max_tokens_spin;
    controls.skip_ssl = skip_ssl_box;
    form_ = new ProviderForm(stored, store_, std::move(controls), this,
                             {CHAT_DIALOG_TEST_THREAD, true});
    connect(form_, &ProviderForm::provider_loaded, this, [this] {
        update_key_hint();
        update_vision_fields();
    });
    connect(form_, &ProviderForm::test_done, this, &ChatSettingsDialog::show_test_result);
    connect(provider_list, &QComboBox::currentIndexChanged, form_, &ProviderForm::provider_chosen);
    connect(add_button, &QPushButton::clicked, form_, &ProviderForm::add_provider);
    connect(delete_button, &QPushButton::clicked, form_, &ProviderForm::delete_provider);
    form_->start();
}

bool ChatSettingsDialog::connection_test_running() const {
    return form_->testing();
}

void ChatSettingsDialog::update_key_hint() {
    key_hint->setText(
        form_->stored_key_present()
            ? QStringLiteral("已保存 API Key（留空保持不变，修改 System Prompt 无需重输）")
            : QStringLiteral("尚未设置 API Key（填入后保存即生效）"));
}

void ChatSettingsDialog::update_vision_fields() {
    const bool own = !vision_same_box->isChecked();
    for (QLineEdit* field : {vision_model_edit, vision_url_edit, vision_key_edit}) {
        field->setEnabled(own);
    }
}

// --- background ------------------------------------------------------------

void ChatSettingsDialog::select_stored_background() {
    stored_background_ =
        QString::fromStdString(read_setting(*config_, pet::config::keys::CHAT_BACKGROUND));
    const QString& value = stored_background_;
    int index = background_list->count() - 1;
    bool listed_theme = false;
    if (value.isEmpty()) {
        index = 0;
    } else if (const int found = background_list->findData(value);
               found > 0 && value.startsWith(QLatin1String(BUILTIN))) {
        index = found;
        listed_theme = true;
    }
    filling_ = true;
    background_list->setCurrentIndex(index);
    path_edit->setText(value.startsWith(QLatin1String(BUILTIN)) ? QString() : value);
    filling_ = false;
    path_row->setVisible(!value.isEmpty() && !listed_theme);
}

void ChatSettingsDialog::background_chosen() {
    path_row->setVisible(background_list->currentData().toString() == QLatin1String(CUSTOM));
    if (!filling_) {
        background_edited_ = true;
    }
}

QString ChatSettingsDialog::background_value() const {
    if (!background_edited_) {
        return stored_background_;
    }
    const QString data = background_list->currentData().toString();
    if (data == QLatin1String(CUSTOM)) {
        return path_edit->text().trimmed();
    }
    return data;
}

void ChatSettingsDialog::browse() {
    const QString chosen = pet::dialogs::dialog_presenter().open_file(
        {this, QStringLiteral("选择聊天背景图"), QString(),
         QStringLiteral("图片文件 (*.png *.jpg *.jpeg *.webp *.bmp)")});
    if (!chosen.isEmpty()) {
        path_edit->setText(chosen);
        background_edited_ = true;
    }
}

void ChatSettingsDialog::crop() {
    const QString value = background_value();
    const QPixmap pixmap =
        value.isEmpty() ? QPixmap() : options_.resolve_background(value.toStdString());
    if (pixmap.isNull()) {
        crop_button->setText(QStringLiteral("无可裁背景（") + classic_label() +
                             QStringLiteral("）"));
        return;
    }
    Json crops = config_->get(CROPS_KEY);
    if (!crops.is_object()) {
        crops = Json::object();
    }
    const std::string key = value.toStdString();
    std::optional<CropBox> initial;
    if (const Json* stored = pet::json::member(crops, key)) {
        initial = crop_box_from_json(*stored);
    }
    if (!initial && value.startsWith(QLatin1String(BUILTIN))) {
        if (const auto* theme = pet::chat_windows::get_theme(value.mid(8).toStdString())) {
            initial = CropBox{theme->focus.x, theme->focus.y, theme->focus.w, theme->focus.h};
        }
    }
    CropDialog editor(pixmap, initial, this, classic_label(),
                      pet::chat_windows::chat_ui_view_aspect(CLASSIC));
    if (pet::dialogs::dialog_presenter().run_dialog(editor) != QDialog::Accepted) {
        return;
    }
    const auto [reset, box] = editor.result_box();
    if (reset) {
        crops.erase(key);
    } else {
        const CropBox kept = rounded_crop_box(box);
        crops[key] = Json::array({kept.x, kept.y, kept.w, kept.h});
    }
    // Stored at once: the crop stands even when the form is never saved.
    config_->set(CROPS_KEY, crops);
    if (!config_->save()) {
        warn_unsaved();
    }
}

// --- connection test -------------------------------------------------------

void ChatSettingsDialog::start_test() {
    if (form_->testing()) {
        return;
    }
    result_label->clear();
    result_label->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(TEST_GREY)));
    form_->start_connection_test();
}

void ChatSettingsDialog::show_test_result(bool ok, const QString& message) {
    result_label->setText(message);
    result_label->setStyleSheet(
        QStringLiteral("color: %1;").arg(QLatin1String(ok ? TEST_OK : TEST_FAILED)));
}

// --- save ------------------------------------------------------------------

void ChatSettingsDialog::warn_unsaved() {
    pet::dialogs::inform(this, pet::dialogs::BoxIcon::warning, QStringLiteral("保存失败"),
                         QStringLiteral("配置未能写入磁盘，改动可能在重启后丢失。\n\n配置路径：") +
                             QString::fromStdString(config_->path().string()));
}

void ChatSettingsDialog::save() {
    config_->reload();
    ChatSettings fresh = form_->merged(config_->chat_settings());
    fresh.default_system_prompt = prompt_edit->toPlainText().trimmed().toStdString();
    config_->set(pet::config::keys::CHAT_BACKGROUND.name, background_value().toStdString());
    config_->set(pet::config::keys::SYSTEM_NOTIFICATIONS_ENABLED.name, notify_box->isChecked());
    config_->set_chat_settings(fresh);
    if (config_->save()) {
        // Only once the file no longer names them, so a failed write loses
        // no key.
        for (const std::string& ref : form_->keys_of_deleted(fresh)) {
            store_->remove(ref);
        }
    } else {
        warn_unsaved();
    }
    form_->commit(std::move(fresh));
    accept();
}

}  // namespace pet::settings
