#include "pet/chat_windows/message_bubble.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include <QtCore/QUrl>
#include <QtCore/QVariant>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolButton>

#include "pet/chat_windows/bubble_texts.h"
#include "pet/chat_windows/chat_tool_button.h"
#include "pet/chat_windows/markdown_to_html.h"
#include "pet/menu/external_opener.h"

namespace pet::chat_windows::modern {

namespace {

constexpr int THINKING_REFRESH_MS = 80;

const char THINKING_TOGGLE_STYLE[] =
    "QToolButton#thinking-toggle { border: none; background: transparent; padding: 2px 0px;"
    " color: rgba(128,128,128,0.95); font-size: 12px; text-align: left; }"
    "QToolButton#thinking-toggle:hover { color: rgba(90,140,220,1); }";
const char THINKING_BODY_STYLE[] =
    "QLabel#thinking-body { color: rgba(128,128,128,0.95); font-size: 12px;"
    " border-left: 2px solid rgba(128,128,128,0.35); padding: 2px 0px 2px 10px;"
    " margin: 2px 0px 8px 0px; }";

double steady_ms() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

MessageBubble::MessageBubble(const QString& role, const QString& content,
                             const QString& character_id, QWidget* parent)
    : QFrame(parent), role_(role), clock_(steady_ms) {
    const bool assistant = role_ == QLatin1String("assistant");
    setObjectName(QStringLiteral("message-bubble"));
    setProperty("role", role_);
    setProperty("state", state_);
    setSizePolicy(assistant ? QSizePolicy::Expanding : QSizePolicy::Maximum,
                  QSizePolicy::Preferred);

    render_timer_.setSingleShot(true);
    connect(&render_timer_, &QTimer::timeout, this, &MessageBubble::render_body);
    thinking_timer_.setSingleShot(true);
    thinking_timer_.setInterval(THINKING_REFRESH_MS);
    connect(&thinking_timer_, &QTimer::timeout, this, &MessageBubble::refresh_thinking);

    surface_ = new QFrame(this);
    surface_->setObjectName(QStringLiteral("message-surface"));
    surface_->setProperty("role", role_);
    surface_->setProperty("state", state_);
    auto* surface_layout = new QVBoxLayout(surface_);
    surface_layout->setSpacing(0);
    surface_layout->setContentsMargins(0, 0, 0, 0);

    thinking_toggle_ = new QToolButton(surface_);
    thinking_toggle_->setObjectName(QStringLiteral("thinking-toggle"));
    thinking_toggle_->setCheckable(true);
    thinking_toggle_->setChecked(true);
    thinking_toggle_->setCursor(Qt::PointingHandCursor);
    thinking_toggle_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    thinking_toggle_->setStyleSheet(QLatin1String(THINKING_TOGGLE_STYLE));
    thinking_toggle_->hide();
    connect(thinking_toggle_, &QToolButton::toggled, this, &MessageBubble::on_toggle);

    thinking_body_ = new QLabel(surface_);
    thinking_body_->setObjectName(QStringLiteral("thinking-body"));
    thinking_body_->setTextFormat(Qt::PlainText);
    thinking_body_->setWordWrap(true);
    thinking_body_->setTextInteractionFlags(Qt::TextSelectableByMouse |
                                            Qt::TextSelectableByKeyboard);
    thinking_body_->setFocusPolicy(Qt::ClickFocus);
    thinking_body_->setStyleSheet(QLatin1String(THINKING_BODY_STYLE));
    thinking_body_->hide();

    body_ = new QLabel(surface_);
    body_->setObjectName(QStringLiteral("bubble-body"));
    body_->setWordWrap(true);
    body_->setFocusPolicy(Qt::ClickFocus);
    body_->setMinimumWidth(assistant ? 360 : 120);
    if (assistant) {
        body_->setTextInteractionFlags(Qt::TextBrowserInteraction);
        // Links go through open_link, which lets only web and mail addresses out.
        body_->setOpenExternalLinks(false);
        connect(body_, &QLabel::linkActivated, this, &MessageBubble::open_link);
        connect(body_, &QLabel::linkHovered, this, &MessageBubble::hover_link);
    } else {
        body_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    }

    status_row_ = new QFrame(surface_);
    status_row_->setObjectName(QStringLiteral("error-actions"));
    auto* status_layout = new QHBoxLayout(status_row_);
    status_layout->setContentsMargins(0, 6, 0, 0);
    status_layout->setSpacing(8);
    status_label_ = new QLabel(status_row_);
    status_label_->setObjectName(QStringLiteral("bubble-status"));
    retry_button_ = new QPushButton(QStringLiteral("重试"), status_row_);
    retry_button_->setObjectName(QStringLiteral("retry-button"));
    connect(retry_button_, &QPushButton::clicked, this, &MessageBubble::retry_requested);
    status_layout->addWidget(status_label_);
    status_layout->addStretch(1);
    status_layout->addWidget(retry_button_);
    status_row_->hide();

    surface_layout->addWidget(thinking_toggle_);
    surface_layout->addWidget(thinking_body_);
    surface_layout->addWidget(body_);
    surface_layout->addWidget(status_row_);

    tools_ = new QFrame(this);
    tools_->setObjectName(QStringLiteral("message-tools"));
    auto* tools_layout = new QHBoxLayout(tools_);
    tools_layout->setContentsMargins(0, 0, 0, 0);
    tools_layout->setSpacing(2);
    auto* pin = make_chat_tool_button(tools_, QStringLiteral("message-pin-button"),
                                      QStringLiteral("pin"), QStringLiteral("钉为记忆"));
    auto* copy = make_chat_tool_button(tools_, QStringLiteral("message-copy-button"),
                                       QStringLiteral("copy"), QStringLiteral("复制"));
    connect(pin, &QToolButton::clicked, this, &MessageBubble::pin_requested);
    connect(copy, &QToolButton::clicked, this, &MessageBubble::copy_content);
    if (!assistant)
        tools_layout->addStretch(1);
    tools_layout->addWidget(pin);
    tools_layout->addWidget(copy);
    if (assistant)
        tools_layout->addStretch(1);

    avatar_ = new QLabel(this);
    avatar_->setObjectName(QStringLiteral("bubble-avatar"));
    avatar_->setFixedSize(34, 34);
    avatar_->setAlignment(Qt::AlignCenter);
    avatar_->setText(assistant ? avatar_initial(character_id) : QStringLiteral("你"));
    avatar_->setProperty("role", role_);
    avatar_->hide();

    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    column->addWidget(surface_);
    column->addWidget(tools_);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addLayout(column, 1);

    set_content(content);
}

void MessageBubble::set_content(const QString& text, std::optional<bool> markdown) {
    raw_text_ = text;
    markdown_ = markdown.value_or(role_ == QLatin1String("assistant"));
    if (markdown_ && state_ == QLatin1String("streaming")) {
        if (const auto delay = deferred_render_delay_ms(last_render_cost_ms_)) {
            if (!render_timer_.isActive()) {
                render_timer_.setInterval(*delay);
                render_timer_.start();
            }
            return;
        }
    }
    render_body();
}

std::optional<int> MessageBubble::pending_render_delay_ms() const {
    if (!render_timer_.isActive())
        return std::nullopt;
    return render_timer_.interval();
}

void MessageBubble::set_render_clock(std::function<double()> clock) {
    clock_ = clock ? std::move(clock) : std::function<double()>(steady_ms);
}

void MessageBubble::render_body() {
    render_timer_.stop();
    if (markdown_ && !raw_text_.isEmpty()) {
        const double start = clock_();
        body_->setTextFormat(Qt::RichText);
        body_->setText(markdown_to_html(raw_text_));
        // The layout of the rich text is most of the cost, so it is measured too.
        (void)body_->heightForWidth(std::max(1, body_->width()));
        last_render_cost_ms_ = clock_() - start;
    } else {
        body_->setTextFormat(Qt::PlainText);
        body_->setText(raw_text_);
    }
}

void MessageBubble::append_reasoning(const QString& text) {
    reasoning_ += text;
    show_thinking();
}

void MessageBubble::add_activity(const QString& line) {
    activity_ << line;
    show_thinking();
}

void MessageBubble::show_thinking() {
    if (thinking_toggle_->isHidden()) {
        thinking_toggle_->show();
        thinking_body_->setVisible(thinking_toggle_->isChecked());
    }
    if (!thinking_timer_.isActive())
        thinking_timer_.start();
}

void MessageBubble::refresh_thinking() {
    thinking_body_->setText(thinking_body_text(reasoning_, activity_));
    thinking_toggle_->setText(
        thinking_summary(thinking_done_, thinking_toggle_->isChecked(), reasoning_, activity_));
}

void MessageBubble::on_toggle(bool checked) {
    if (!has_thinking())
        return;
    thinking_body_->setVisible(checked);
    refresh_thinking();
}

void MessageBubble::finish_thinking() {
    if (thinking_done_ || !has_thinking())
        return;
    thinking_done_ = true;
    thinking_toggle_->setChecked(false);
    refresh_thinking();
}

void MessageBubble::restore_thinking(const QString& reasoning, const QStringList& activity) {
    reasoning_ = reasoning;
    activity_ = activity;
    if (!has_thinking())
        return;
    thinking_done_ = true;
    thinking_toggle_->setChecked(false);
    thinking_toggle_->show();
    thinking_body_->hide();
    refresh_thinking();
}

bool MessageBubble::has_thinking() const {
    return !reasoning_.isEmpty() || !activity_.isEmpty();
}

ThinkingRecord MessageBubble::thinking_record() const {
    return {reasoning_, activity_};
}

void MessageBubble::set_state(const QString& state) {
    if (state == state_)
        return;
    state_ = state;
    // A finished, failed or stopped bubble never keeps a stale text.
    if (render_timer_.isActive())
        render_body();
    setProperty("state", state_);
    surface_->setProperty("state", state_);
    const bool error = state_ == QLatin1String("error");
    const bool streaming = state_ == QLatin1String("streaming");
    const bool stopped = state_ == QLatin1String("stopped");
    if (error)
        surface_->layout()->setContentsMargins(12, 10, 12, 10);
    else
        surface_->layout()->setContentsMargins(0, 0, 0, 0);
    tools_->setVisible(!error && !streaming);
    if (streaming) {
        status_label_->setText(QStringLiteral("正在生成…"));
        retry_button_->hide();
    } else if (error) {
        status_label_->setText(QStringLiteral("本次回复未保存"));
        retry_button_->show();
    } else if (stopped) {
        status_label_->setText(QStringLiteral("已停止生成"));
        retry_button_->hide();
    }
    status_row_->setVisible(streaming || error || stopped);
    repolish_chat_widget(surface_);
    repolish_chat_widget(this);
}

void MessageBubble::copy_content() const {
    QGuiApplication::clipboard()->setText(raw_text_);
}

void MessageBubble::open_link(const QString& target) const {
    if (link_opens(target))
        menu::external_opener().open_url(QUrl(target.trimmed()));
}

void MessageBubble::hover_link(const QString& target) {
    // A target that will not open is at least readable before the click.
    body_->setToolTip(target.isEmpty() || link_opens(target) ? QString() : target);
}

}  // namespace pet::chat_windows::modern
