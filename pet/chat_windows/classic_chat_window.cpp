#include "pet/chat_windows/classic_chat_window.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include "pet/base/program_assets.h"
#include "pet/chat/chat_memory.h"
#include "pet/chat/chat_service.h"
#include "pet/chat/session_store.h"
#include "pet/chat_windows/chat_pet_host.h"
#include "pet/chat_windows/chat_tool_button.h"
#include "pet/chat_windows/chat_turn_context.h"
#include "pet/chat_windows/chat_window_release.h"
#include "pet/chat_windows/classic_chat_composer.h"
#include "pet/chat_windows/classic_message_bubble.h"
#include "pet/chat_windows/classic_timeline.h"
#include "pet/config/config_view.h"
#include "pet/config/typed_config_read.h"
#include "pet/config_schema/chat_window_keys.h"
#include "pet/config_schema/typed_keys.h"

namespace pet::chat_windows::classic {

namespace {

namespace keys = config::keys;

constexpr QSize MINIMUM_SIZE(380, 620);
constexpr QSize MAXIMUM_SIZE(560, 980);
constexpr QSize INITIAL_SIZE(430, 780);
constexpr int WINDOW_MARGIN = 8;
constexpr int TITLE_AVATAR_SIZE = 42;
constexpr int SESSION_ICON_SIZE = 15;

QToolButton* session_button(QWidget* parent, const char* name, const char* icon,
                            const QString& label) {
    return modern::make_chat_tool_button(parent, QString::fromLatin1(name),
                                         QString::fromLatin1(icon), label, false,
                                         SESSION_ICON_SIZE);
}

}  // namespace

QString avatar_badge_style(const QString& colour, int width) {
    return QStringLiteral("background-color: %1; color: #ffffff; border-radius: %2px;")
        .arg(colour)
        .arg(width / 2);
}

ChatWindow::ChatWindow(std::shared_ptr<ConfigView> config, const QString& character_id,
                       QWidget* parent, ChatPetHost* pet, ChatNotifier notifier,
                       std::function<void()> auth_callback,
                       std::shared_ptr<const chat::OpenAICompatibleProvider> provider)
    : QDialog(parent),
      config_(std::move(config)),
      character_id_(character_id),
      settings_(config_->chat_settings()),
      store_(std::make_unique<chat::SessionStore>(config_->dir(), config_->instance_id())),
      builder_(program_assets_dir() / "characters"),
      link_(pet),
      notices_(this, config_, std::move(notifier), std::move(auth_callback), [this] { present(); }),
      follow_(this, [this] { position_near_pet(); }) {
    open_newest_session();
    service_ = new chat::ChatService(std::move(provider), this);
    install_memory_extraction(*service_, config_, memory_file());

    setWindowTitle(QStringLiteral("AI 对话"));
    setObjectName(QStringLiteral("chat-window"));
    setProperty("menuStyle", QStringLiteral("modern"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setMinimumSize(MINIMUM_SIZE);
    setMaximumSize(MAXIMUM_SIZE);
    resize(INITIAL_SIZE);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    // The release deletes the window, never the close.
    setAttribute(Qt::WA_DeleteOnClose, false);

    build_widgets();

    connect(composer_, &ChatComposer::send_requested, this, &ChatWindow::send_message);
    connect(service_, &chat::ChatService::started, this, &ChatWindow::on_started);
    connect(service_, &chat::ChatService::delta, this, &ChatWindow::on_delta);
    connect(service_, &chat::ChatService::activity, this, &ChatWindow::on_activity);
    connect(service_, &chat::ChatService::finished, this, &ChatWindow::on_finished);
    connect(service_, &chat::ChatService::error, this, &ChatWindow::on_error);
    connect(service_, &chat::ChatService::stopped, this, &ChatWindow::on_stopped);
    connect(timeline_, &ClassicTimeline::bubble_created, this, &ChatWindow::on_bubble_created);
    connect(timeline_, &ClassicTimeline::bubble_dropped, this, [this](MessageBubble* bubble) {
        if (reply_ == bubble)
            reply_ = nullptr;
    });
    connect(session_combo_, &QComboBox::currentIndexChanged, this, &ChatWindow::select_session);

    apply_character_theme();
    refresh_sessions();
    load_timeline();
    apply_style();
    start_chat_stays_on_top(*this, *pin_, *config_);
    set_follow_pet(read_setting(*config_, keys::CHAT_FOLLOW_PET), false);
}

ChatWindow::~ChatWindow() = default;

MessageBubble* ChatWindow::reply_bubble() const {
    return reply_;
}

void ChatWindow::build_widgets() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(WINDOW_MARGIN, WINDOW_MARGIN, WINDOW_MARGIN, WINDOW_MARGIN);
    outer->setSpacing(0);
    panel_ = new QFrame(this);
    panel_->setObjectName(QStringLiteral("phone-shell"));
    outer->addWidget(panel_);

    auto* column = new QVBoxLayout(panel_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(build_title_bar());
    column->addWidget(build_context_bar());
    timeline_ = new ClassicTimeline(panel_);
    timeline_->set_character_id(character_id_);
    column->addWidget(timeline_, 1);
    composer_ = new ChatComposer(panel_);
    column->addWidget(composer_);
}

QWidget* ChatWindow::build_title_bar() {
    title_bar_ = new ChatTitleBar(panel_);
    title_bar_->setObjectName(QStringLiteral("chat-title-bar"));
    auto* row = new QHBoxLayout(title_bar_);
    row->setContentsMargins(22, 14, 16, 12);
    row->setSpacing(12);

    avatar_label_ = new QLabel(title_bar_);
    avatar_label_->setObjectName(QStringLiteral("avatar-label"));
    avatar_label_->setFixedSize(TITLE_AVATAR_SIZE, TITLE_AVATAR_SIZE);
    avatar_label_->setAlignment(Qt::AlignCenter);
    row->addWidget(avatar_label_);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(1);
    title_label_ = new QLabel(title_bar_);
    title_label_->setObjectName(QStringLiteral("title-label"));
    auto* subtitle = new QLabel(QStringLiteral("陪伴式对话空间"), title_bar_);
    subtitle->setObjectName(QStringLiteral("subtitle-label"));
    texts->addWidget(title_label_);
    texts->addWidget(subtitle);
    row->addLayout(texts);
    row->addStretch(1);

    pin_ = modern::make_chat_tool_button(title_bar_, QStringLiteral("window-pin-button"),
                                         QStringLiteral("pin"), QStringLiteral("窗口置顶"));
    pin_->setAccessibleName(QStringLiteral("切换聊天窗口置顶"));
    pin_->setCheckable(true);
    connect(pin_, &QToolButton::clicked, this, &ChatWindow::toggle_always_on_top);
    auto* minimize = new QToolButton(title_bar_);
    minimize->setObjectName(QStringLiteral("window-minimize-button"));
    minimize->setIcon(style()->standardIcon(QStyle::SP_TitleBarMinButton));
    minimize->setToolTip(QStringLiteral("最小化"));
    minimize->setAccessibleName(QStringLiteral("最小化聊天窗口"));
    connect(minimize, &QToolButton::clicked, this, &QWidget::showMinimized);
    auto* close_button = new QToolButton(title_bar_);
    close_button->setObjectName(QStringLiteral("window-close-button"));
    close_button->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    close_button->setToolTip(QStringLiteral("关闭"));
    close_button->setAccessibleName(QStringLiteral("关闭聊天窗口"));
    connect(close_button, &QToolButton::clicked, this, &QWidget::close);
    row->addWidget(pin_);
    row->addWidget(minimize);
    row->addWidget(close_button);
    return title_bar_;
}

QWidget* ChatWindow::build_context_bar() {
    auto* bar = new QFrame(panel_);
    bar->setObjectName(QStringLiteral("chat-context-bar"));
    auto* rows = new QVBoxLayout(bar);
    rows->setContentsMargins(16, 10, 16, 10);
    rows->setSpacing(7);

    auto* first = new QHBoxLayout();
    first->setSpacing(7);
    status_dot_ = new QLabel(QStringLiteral("●"), bar);
    status_dot_->setObjectName(QStringLiteral("status-dot"));
    status_dot_->setProperty("state", QStringLiteral("ready"));
    status_label_ = new QLabel(QStringLiteral("就绪"), bar);
    status_label_->setObjectName(QStringLiteral("status-label"));
    provider_label_ = new QLabel(bar);
    provider_label_->setObjectName(QStringLiteral("provider-label"));
    update_provider_label();
    follow_button_ = new QToolButton(bar);
    follow_button_->setObjectName(QStringLiteral("follow-pet-button"));
    follow_button_->setText(QStringLiteral("跟随桌宠"));
    follow_button_->setCheckable(true);
    follow_button_->setToolTip(QStringLiteral("聊天窗口跟随桌宠移动"));
    follow_button_->setAccessibleName(QStringLiteral("聊天窗跟随桌宠"));
    connect(follow_button_, &QToolButton::toggled, this, [this](bool on) { set_follow_pet(on); });
    first->addWidget(status_dot_);
    first->addWidget(status_label_);
    first->addWidget(provider_label_);
    first->addStretch(1);
    first->addWidget(follow_button_);
    rows->addLayout(first);

    auto* second = new QHBoxLayout();
    second->setSpacing(6);
    auto* caption = new QLabel(QStringLiteral("会话"), bar);
    caption->setObjectName(QStringLiteral("context-caption"));
    session_combo_ = new QComboBox(bar);
    session_combo_->setObjectName(QStringLiteral("session-combo"));
    auto* list = new QListView(session_combo_);
    list->setObjectName(QStringLiteral("session-list"));
    session_combo_->setView(list);
    auto* add = session_button(bar, "new-session-button", "add", QStringLiteral("新建会话"));
    auto* rename =
        session_button(bar, "rename-session-button", "rename", QStringLiteral("重命名当前会话"));
    auto* remove =
        session_button(bar, "delete-session-button", "remove", QStringLiteral("删除当前会话"));
    auto* clear =
        session_button(bar, "clear-session-button", "clear", QStringLiteral("清空当前会话"));
    connect(add, &QToolButton::clicked, this, &ChatWindow::new_session);
    connect(rename, &QToolButton::clicked, this, &ChatWindow::rename_session);
    connect(remove, &QToolButton::clicked, this, &ChatWindow::delete_session);
    connect(clear, &QToolButton::clicked, this, &ChatWindow::clear_session);
    second->addWidget(caption);
    second->addWidget(session_combo_, 1);
    for (QToolButton* button : {add, rename, remove, clear})
        second->addWidget(button);
    rows->addLayout(second);
    return bar;
}

std::filesystem::path ChatWindow::memory_file() const {
    return chat_memory_file(*config_, character_id_);
}

SettingReader ChatWindow::reader() const {
    return config_setting_reader(config_);
}

void ChatWindow::update_provider_label() {
    const chat::ProviderConfig active = settings_.active_config();
    provider_label_->setText(QString::fromStdString(active.name));
}

// --- host, placement, following ------------------------------------------

bool ChatWindow::following_pet() const {
    return follow_.following();
}

void ChatWindow::set_pet_window(ChatPetHost* pet) {
    link_.set_window(pet);
    follow_.bind(pet);
}

void ChatWindow::position_near_pet(ChatPetHost* pet, int gap) {
    ChatPetHost* host = pet;
    if (host != nullptr)
        set_pet_window(host);
    else
        host = follow_.take_up(link_.pet_window());
    if (host == nullptr)
        return;
    // Never narrowed: the phone shape is the point of this window.
    place_chat_window_near_pet(*this, *host, gap, false);
}

void ChatWindow::set_follow_pet(bool on, bool persist) {
    follow_.set_following(on);
    {
        const QSignalBlocker quiet(follow_button_);
        follow_button_->setChecked(on);
    }
    if (persist)
        persist_chat_choice(*config_, keys::CHAT_FOLLOW_PET.name, on);
    set_pet_window(link_.pet_window());
    if (on && isVisible())
        position_near_pet();
}

void ChatWindow::toggle_always_on_top() {
    toggle_chat_stays_on_top(*this, *pin_, *config_);
}

void ChatWindow::set_chat_always_on_top(bool on) {
    set_chat_stays_on_top(*this, *pin_, on);
}

void ChatWindow::present() {
    present_chat_window(*this, *composer_->input());
}

void ChatWindow::refresh_settings() {
    settings_ = config_->chat_settings();
    update_provider_label();
    apply_character_theme();
    apply_style();
    refresh_sessions();
    sync_chat_stays_on_top(*this, *pin_, *config_);
}

void ChatWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    timeline_->update_bubble_widths();
}

void ChatWindow::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    timeline_->update_bubble_widths();
}

// --- closing -------------------------------------------------------------

void ChatWindow::done(int result) {
    abandon_turn();
    set_pet_window(nullptr);
    QDialog::done(result);
    release_window_when_idle(this, service_, release_scheduled_);
}

}  // namespace pet::chat_windows::classic
