#include "pet/quick_chat/quick_chat_bubble.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <utility>

#include "pet/base/logging.h"
#include "pet/base/program_assets.h"
#include "pet/chat_windows/markdown_to_html.h"
#include "pet/chat_windows/reply_extraction.h"
#include "pet/config/config_view.h"
#include "pet/config_schema/typed_keys.h"
#include "pet/config_schema/typed_read.h"
#include "pet/media/catalogue.h"
#include "pet/quick_chat/quick_chat_placement.h"
#include "pet/quick_chat/quick_chat_preview.h"
#include "pet/quick_chat/quick_chat_shape.h"

namespace pet::quick_chat {

namespace {

namespace keys = pet::config::keys;
using pet::config::read_setting;

constexpr Qt::WindowFlags TOP_LEVEL_FLAGS =
    Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;

std::string character_of(const ConfigView& config) {
    const json::Json value = config.get("character", json::Json(""));
    const std::string id = value.is_string() ? value.get<std::string>() : std::string();
    return id.empty() ? std::string(media::DEFAULT_CHARACTER) : id;
}

QString style_id_of(const ConfigView& config) {
    const json::Json value =
        config.get("self_talk_bubble_style", json::Json(bubble::DEFAULT_BUBBLE_STYLE));
    return value.is_string() ? QString::fromStdString(value.get<std::string>())
                             : QString::fromLatin1(bubble::DEFAULT_BUBBLE_STYLE);
}

chat::ChatMessage message(std::string role, const QString& text) {
    chat::ChatMessage m;
    m.role = std::move(role);
    m.content = text.toStdString();
    return m;
}

// The first `count` code points.
QString first_chars(const QString& text, int count) {
    QString out;
    int taken = 0;
    for (auto it = text.cbegin(); it != text.cend() && taken < count; ++taken) {
        const bool pair = it->isHighSurrogate() && it + 1 != text.cend();
        out += *it++;
        if (pair) {
            out += *it++;
        }
    }
    return out;
}

}  // namespace

QuickChatBubble::QuickChatBubble(std::shared_ptr<ConfigView> config, Surface pet_window,
                                 QWidget* parent)
    : QWidget(parent, TOP_LEVEL_FLAGS),
      settings(config->chat_settings()),
      config_(std::move(config)),
      pet_window_(std::move(pet_window)),
      character_(character_of(*config_)),
      builder_(program_assets_dir() / "characters"),
      store_(config_->dir(), config_->instance_id()),
      service_(std::make_unique<chat::ChatService>()),
      preset_(&bubble::bubble_style_preset(style_id_of(*config_))) {
    setObjectName(QStringLiteral("quick-chat-bubble"));
    setAttribute(Qt::WA_TranslucentBackground);
    setMinimumWidth(MIN_WIDTH);
    setMaximumWidth(MAX_WIDTH);
    build_widgets();
    apply_style_sheet();
    refresh_session();
    connect_service();
}

QuickChatBubble::~QuickChatBubble() {
    // No late notification may reach a half-destroyed bubble.
    service_->detach();
}

void QuickChatBubble::build_widgets() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(14, 12, 14, 12);
    outer->setSpacing(8);

    auto* header = new QHBoxLayout();
    title_ = new QLabel(QStringLiteral("快速对话"), this);
    title_->setObjectName(QStringLiteral("quick-chat-title"));
    hint_ = new QLabel(this);
    hint_->setObjectName(QStringLiteral("quick-chat-hint"));
    close_button_ = new QPushButton(QStringLiteral("×"), this);
    close_button_->setObjectName(QStringLiteral("quick-chat-close"));
    close_button_->setFixedSize(24, 24);
    header->addWidget(title_);
    header->addStretch(1);
    header->addWidget(hint_);
    header->addWidget(close_button_);
    outer->addLayout(header);

    output_ = new QLabel();
    output_->setObjectName(QStringLiteral("quick-chat-output"));
    output_->setWordWrap(true);
    output_->setTextFormat(Qt::RichText);
    output_->setMinimumHeight(OUTPUT_MIN_HEIGHT);
    output_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    output_scroll_ = new QScrollArea(this);
    output_scroll_->setObjectName(QStringLiteral("quick-chat-output-scroll"));
    output_scroll_->setWidgetResizable(true);
    output_scroll_->setFrameShape(QFrame::NoFrame);
    output_scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    output_scroll_->setMinimumHeight(OUTPUT_MIN_HEIGHT);
    output_scroll_->setMaximumHeight(OUTPUT_MAX_HEIGHT);
    output_scroll_->setWidget(output_);
    outer->addWidget(output_scroll_);

    open_row_ = new QWidget(this);
    auto* open_layout = new QHBoxLayout(open_row_);
    open_layout->setContentsMargins(0, 0, 0, 0);
    open_layout->addStretch(1);
    open_button_ = new QPushButton(QStringLiteral("去聊天窗"), open_row_);
    open_button_->setObjectName(QStringLiteral("quick-chat-open"));
    open_layout->addWidget(open_button_);
    open_row_->hide();
    outer->addWidget(open_row_);

    auto* input_row = new QHBoxLayout();
    input_ = new QLineEdit(this);
    input_->setPlaceholderText(QStringLiteral("输入消息，回车发送…"));
    send_button_ = new QPushButton(QStringLiteral("发送"), this);
    send_button_->setObjectName(QStringLiteral("quick-chat-send"));
    input_row->addWidget(input_, 1);
    input_row->addWidget(send_button_);
    outer->addLayout(input_row);

    connect(close_button_, &QPushButton::clicked, this, &QWidget::close);
    connect(open_button_, &QPushButton::clicked, this, &QuickChatBubble::open_full_chat);
    connect(input_, &QLineEdit::returnPressed, this, &QuickChatBubble::send);
    connect(send_button_, &QPushButton::clicked, this, &QuickChatBubble::send);
}

void QuickChatBubble::apply_style_sheet() {
    const QString fg = preset_->foreground.name();
    const QString bg = preset_->background.name();
    const QString border = preset_->border.name();
    setStyleSheet(
        QStringLiteral("QLabel#quick-chat-title, QLabel#quick-chat-hint, QLabel#quick-chat-output "
                       "{ background: transparent; color: %1; border: none; }"
                       "QScrollArea#quick-chat-output-scroll, "
                       "QScrollArea#quick-chat-output-scroll > QWidget > QWidget "
                       "{ background: transparent; border: none; }"
                       "QPushButton { background: %3; color: %1; border: none; "
                       "border-radius: 8px; padding: 3px 8px; }"
                       "QPushButton:hover { background: %1; color: %2; }"
                       "QLineEdit { background: %2; color: %1; border: 1px solid %3; "
                       "border-radius: 8px; padding: 5px 8px; }")
            .arg(fg, bg, border));
}

void QuickChatBubble::connect_service() {
    chat::ChatService* service = service_.get();
    // Emitted inside `send`, before its id is known here: queued, it is
    // compared with the id already recorded.
    connect(service, &chat::ChatService::started, this, &QuickChatBubble::on_started,
            Qt::QueuedConnection);
    connect(service, &chat::ChatService::activity, this, &QuickChatBubble::on_activity);
    connect(service, &chat::ChatService::delta, this, &QuickChatBubble::on_delta);
    connect(service, &chat::ChatService::finished, this, &QuickChatBubble::on_finished);
    connect(service, &chat::ChatService::error, this, &QuickChatBubble::on_error);
    connect(service, &chat::ChatService::stopped, this, &QuickChatBubble::on_stopped);
    service->memory_extract_hook =
        [this](const std::string& user_text, const std::string& reply,
               const std::shared_ptr<const chat::OpenAICompatibleProvider>& provider,
               const chat::ProviderConfig& entry) {
            const std::filesystem::path memory_file =
                store_.root() / character_ / chat::CHARACTER_MEMORY_FILE;
            chat_windows::schedule_reply_extraction(config_->data(), memory_file, user_text, reply,
                                                    provider, entry);
        };
}

// --- owners -------------------------------------------------------------

void QuickChatBubble::show_for_pet(Surface pet_window) {
    if (pet_window) {
        pet_window_ = std::move(pet_window);
    }
    position_near_pet();
    show();
    raise();
    activateWindow();
    input_->setFocus(Qt::OtherFocusReason);
}

void QuickChatBubble::refresh_session() {
    std::vector<chat::ChatSession> sessions = store_.list(character_);
    if (!sessions.empty()) {
        session_ = std::move(sessions.front());
        return;
    }
    chat::ChatSettings& current = settings;
    const std::string provider_id = current.active_config().provider_id;
    session_ = store_.create(character_, provider_id,
                             builder_.effective_system_prompt(current, character_));
    store_.save(session_);
}

void QuickChatBubble::switch_character(const std::string& character_id) {
    if (character_id.empty() || character_id == character_) {
        return;
    }
    if (!active_id_.isEmpty()) {
        // Cleared first: the stopped request's late notifications no longer
        // match, so its answer is neither shown nor stored.
        active_id_.clear();
        service_->stop();
        clear_display();
        hint_->clear();
    }
    character_ = character_id;
    refresh_session();
}

bool QuickChatBubble::request_in_flight() const {
    return !active_id_.isEmpty() || service_->busy();
}

// --- placement ------------------------------------------------------------

QRect QuickChatBubble::available_area(const QRect& anchor) const {
    if (capture_form() && capture_widget_ && !capture_widget_->geometry().isEmpty()) {
        return capture_widget_->geometry();
    }
    QScreen* screen = QGuiApplication::screenAt(anchor.center());
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    return screen ? screen->availableGeometry() : QRect();
}

void QuickChatBubble::position_near_pet() {
    if (!pet_window_) {
        return;
    }
    const std::optional<QRect> body = pet_window_->visible_content_rect();
    if (!body) {
        return;
    }
    const QRect available = available_area(*body);
    adjustSize();
    const QSize size = this->size();
    if (capture_form() && top_above(*body, size.height()) < available.top() && capture_widget_) {
        QScreen* screen = QGuiApplication::screenAt(body->center());
        if (screen == nullptr) {
            screen = QGuiApplication::primaryScreen();
        }
        const int desired_top = top_above(*body, size.height()) - EDGE_MARGIN;
        const int screen_top = screen ? screen->availableGeometry().top() : available.top();
        const int headroom = available.top() - desired_top;
        // A window that grew upward keeps the pet's feet where they were:
        // placing again finds room above.
        if (desired_top >= screen_top && headroom > 0 &&
            capture_host_->set_capture_headroom(headroom).value_or(false)) {
            position_near_pet();
            return;
        }
    }
    const BubblePlacement placed = place_bubble(*body, available, size, capture_form());
    if (capture_form() && capture_widget_) {
        move(capture_widget_->mapFromGlobal(placed.top_left));
    } else {
        move(placed.top_left);
    }
    set_tail_up(placed.tail_up);
}

void QuickChatBubble::set_tail_up(bool up) {
    tail_up_ = up;
    update();
}

// --- sending ------------------------------------------------------------

void QuickChatBubble::send() {
    if (service_->busy()) {
        service_->stop();
        return;
    }
    const QString text = input_->text().trimmed();
    if (text.isEmpty()) {
        return;
    }
    input_->clear();
    append_to_session(message("user", text));
    clear_display();
    hint_->setText(QStringLiteral("思考中…"));

    chat::ProviderConfig provider = settings.active_config();
    provider.api_key = config_->resolve_api_key(provider);
    std::vector<chat::ChatMessage> history = session_.messages;
    if (!history.empty()) {
        history.pop_back();
    }
    const json::Json data = config_->data();
    chat::PromptTurn turn;
    turn.roleplay_enabled = read_setting(data, keys::ROLEPLAY_ENABLED);
    turn.roleplay_scene = read_setting(data, keys::ROLEPLAY_SCENE);
    turn.roleplay_cast = read_setting(data, keys::ROLEPLAY_CAST);
    const json::Json messages =
        builder_.build_messages(settings, character_, history, text.toStdString(), turn);
    request_surface_ = pet_window_;
    active_id_ = QString::fromStdString(service_->send(messages, provider));
}

void QuickChatBubble::append_to_session(const chat::ChatMessage& message) {
    std::optional<chat::ChatSession> fresh = store_.append_message(session_, message).first;
    if (fresh) {
        session_ = std::move(*fresh);
        return;
    }
    // Deleted or unreadable meanwhile: written anew from this copy.
    session_.messages.push_back(message);
    store_.save(session_);
}

void QuickChatBubble::open_full_chat() {
    if (pet_window_ && pet_window_->on_open_chat()) {
        return;
    }
    if (open_chat_callback) {
        open_chat_callback();
    }
}

// --- the service's notifications ------------------------------------------

bool QuickChatBubble::presentation_valid() const {
    if (request_surface_ != pet_window_) {
        return false;
    }
    return !request_surface_ || request_surface_->presentation_valid().value_or(true);
}

void QuickChatBubble::on_started(const QString& id) {
    if (id != active_id_ || active_id_.isEmpty()) {
        return;
    }
    hint_->setText(QStringLiteral("生成中…"));
}

void QuickChatBubble::on_activity(const QString& id, const QString& kind, const QString& text) {
    if (id != active_id_ || active_id_.isEmpty() || !full_reply_.isEmpty()) {
        return;
    }
    if (kind == QLatin1String("reasoning")) {
        hint_->setText(QStringLiteral("深度思考中…"));
    } else {
        hint_->setText(first_chars(text.trimmed(), ACTIVITY_HINT_LENGTH));
    }
}

void QuickChatBubble::on_delta(const QString& id, const QString& text) {
    if (id != active_id_ || active_id_.isEmpty() || !presentation_valid()) {
        return;
    }
    set_reply(full_reply_ + text);
    render();
}

void QuickChatBubble::on_finished(const QString& id, const QString& reply) {
    if (id != active_id_ || active_id_.isEmpty()) {
        return;
    }
    set_reply(reply);
    append_to_session(message("assistant", reply));
    active_id_.clear();
    hint_->clear();
    if (presentation_valid()) {
        render();
    } else {
        hide();
    }
}

void QuickChatBubble::on_error(const QString& id, const QString& text) {
    if (id != active_id_ || active_id_.isEmpty()) {
        return;
    }
    active_id_.clear();
    hint_->clear();
    set_reply(QStringLiteral("请求失败：") + text);
    render();
}

void QuickChatBubble::on_stopped(const QString& id) {
    if (id != active_id_ || active_id_.isEmpty()) {
        return;
    }
    active_id_.clear();
    hint_->setText(QStringLiteral("已停止"));
}

// --- display --------------------------------------------------------------

void QuickChatBubble::set_reply(const QString& reply) {
    full_reply_ = reply;
    const Preview preview = preview_of(reply);
    preview_ = preview.text;
    truncated_ = preview.truncated;
}

void QuickChatBubble::show_text(const QString& text) {
    active_id_.clear();
    hint_->clear();
    set_reply(text);
    render();
}

void QuickChatBubble::clear_display() {
    set_reply(QString());
    render();
}

void QuickChatBubble::render() {
    open_row_->setVisible(truncated_);
    if (preview_.isEmpty()) {
        output_->clear();
    } else {
        output_->setText(chat_windows::markdown_to_html(preview_));
    }
    // The output area grows with its text up to its cap, then scrolls; a
    // bubble not laid out yet has at least its narrowest width.
    const QMargins margins = layout()->contentsMargins();
    const int narrowest = MIN_WIDTH - margins.left() - margins.right();
    const int width = std::max(output_scroll_->viewport()->width(), narrowest);
    const int wanted = output_->heightForWidth(width);
    output_scroll_->setFixedHeight(std::clamp(wanted, OUTPUT_MIN_HEIGHT, OUTPUT_MAX_HEIGHT));
    // A grown bubble must not cover its pet.
    if (isVisible()) {
        adjustSize();
        position_near_pet();
    }
}

void QuickChatBubble::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint_bubble(painter, rect(), *preset_, tail_up_);
}

// --- closing --------------------------------------------------------------

bool QuickChatBubble::event(QEvent* event) {
    if (event->type() == QEvent::WindowDeactivate && isVisible() && !deactivation_check_pending_) {
        deactivation_check_pending_ = true;
        QTimer::singleShot(0, this, [this] { check_deactivation(); });
    }
    return QWidget::event(event);
}

void QuickChatBubble::check_deactivation() {
    deactivation_check_pending_ = false;
    if (isVisible() && QApplication::activeWindow() != this) {
        close();
    }
}

void QuickChatBubble::closeEvent(QCloseEvent* event) {
    if (service_->busy()) {
        service_->stop();
    }
    if (capture_form() && capture_widget_) {
        capture_host_->set_capture_headroom(0);
    }
    event->accept();
}

// --- capture form -------------------------------------------------------

void QuickChatBubble::set_capture_compat(bool on, QuickChatCaptureHost* host) {
    if (on == capture_form() || (on && host == nullptr)) {
        return;
    }
    const bool was_visible = isVisible();
    if (on) {
        capture_host_ = host;
        capture_widget_ = host->capture_widget();
        setParent(capture_widget_, Qt::Widget);
    } else {
        become_top_level();
    }
    if (!was_visible) {
        return;
    }
    position_near_pet();
    show();
    if (!capture_form()) {
        raise();
        activateWindow();
        input_->setFocus(Qt::OtherFocusReason);
    }
}

void QuickChatBubble::become_top_level() {
    capture_host_ = nullptr;
    capture_widget_.clear();
    setParent(nullptr, TOP_LEVEL_FLAGS);
    setAttribute(Qt::WA_TranslucentBackground);
}

}  // namespace pet::quick_chat
