#include "pet/chat_windows/chat_window.h"

#include <algorithm>

#include <QtWidgets/QGraphicsDropShadowEffect>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include "pet/base/program_assets.h"
#include "pet/base/text_chars.h"
#include "pet/chat/chat_service.h"
#include "pet/chat/session_store.h"
#include "pet/chat_windows/attachment_text_edit.h"
#include "pet/chat_windows/bubble_texts.h"
#include "pet/chat_windows/chat_composer.h"
#include "pet/chat_windows/chat_pet_follow.h"
#include "pet/chat_windows/chat_pet_host.h"
#include "pet/chat_windows/chat_sidebar.h"
#include "pet/chat_windows/chat_timeline.h"
#include "pet/chat_windows/chat_title_bar.h"
#include "pet/chat_windows/chat_tool_button.h"
#include "pet/chat_windows/chat_turn_context.h"
#include "pet/chat_windows/chat_turn_texts.h"
#include "pet/chat_windows/chat_window_conversation.h"
#include "pet/chat_windows/chat_window_release.h"
#include "pet/chat_windows/message_bubble.h"
#include "pet/chat_windows/sidebar_drawer.h"
#include "pet/chat_windows/sidebar_scrim.h"
#include "pet/config/config_view.h"
#include "pet/config/typed_config_read.h"
#include "pet/config_schema/chat_window_keys.h"
#include "pet/config_schema/typed_keys.h"
#include "pet/menu/vector_icons.h"

namespace pet::chat_windows::modern {

namespace {

namespace keys = config::keys;

constexpr QSize MINIMUM_SIZE(560, 480);
constexpr QSize MAXIMUM_SIZE(1600, 1200);
constexpr QSize INITIAL_SIZE(960, 700);
constexpr int MODEL_LABEL_WIDTH = 150;
constexpr int ACTIVITY_STATUS_CHARS = 40;

QString to_q(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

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
      conversation_(std::make_unique<Conversation>(*this)),
      notices_(this, config_, std::move(notifier), std::move(auth_callback),
               [this] { present(); }) {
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
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    // The release deletes the window, never the close.
    setAttribute(Qt::WA_DeleteOnClose, false);

    build_widgets();
    follow_ = std::make_unique<ChatPetFollow>(this, [this] { position_near_pet(); });
    connect(sidebar_->follow_button(), &QPushButton::toggled, this,
            [this](bool checked) { set_follow_pet(checked); });

    connect(composer_, &ChatComposer::send_requested, this, &ChatWindow::send_message);
    connect(service_, &chat::ChatService::started, this, &ChatWindow::on_started);
    connect(service_, &chat::ChatService::delta, this, &ChatWindow::on_delta);
    connect(service_, &chat::ChatService::activity, this, &ChatWindow::on_activity);
    connect(service_, &chat::ChatService::finished, this, &ChatWindow::on_finished);
    connect(service_, &chat::ChatService::error, this, &ChatWindow::on_error);
    connect(service_, &chat::ChatService::stopped, this, &ChatWindow::on_stopped);
    connect(timeline_, &ChatTimeline::bubble_created, this, &ChatWindow::on_bubble_created);
    connect(timeline_, &ChatTimeline::bubble_dropped, this, [this](MessageBubble* bubble) {
        if (reply_ == bubble)
            reply_ = nullptr;
    });
    connect(timeline_, &ChatTimeline::page_changed, this,
            [this] { QTimer::singleShot(0, this, &ChatWindow::update_conversation_height); });
    typewriter_timer_.setInterval(TYPEWRITER_TICK_MS);
    connect(&typewriter_timer_, &QTimer::timeout, this, &ChatWindow::on_tick);

    apply_character_theme();
    load_timeline();
    apply_style();
    start_chat_stays_on_top(*this, *pin_, *config_);
    set_follow_pet(read_setting(*config_, keys::CHAT_FOLLOW_PET), false);
    refresh_sessions();
}

ChatWindow::~ChatWindow() = default;

MessageBubble* ChatWindow::reply_bubble() const {
    return reply_;
}

void ChatWindow::build_widgets() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(CHAT_WINDOW_RIM, CHAT_WINDOW_RIM, CHAT_WINDOW_RIM, CHAT_WINDOW_RIM);
    panel_ = new QWidget(this);
    panel_->setObjectName(QStringLiteral("phone-shell"));
    panel_->setAttribute(Qt::WA_StyledBackground);
    outer->addWidget(panel_);

    columns_ = new QHBoxLayout(panel_);
    columns_->setContentsMargins(0, 0, 0, 0);
    columns_->setSpacing(0);
    sidebar_ = new ChatSidebar(*store_, *conversation_, panel_);
    columns_->addWidget(sidebar_);
    avatar_label_ = sidebar_->avatar_label();
    brand_label_ = sidebar_->brand_label();
    auto* main = new QWidget(panel_);
    main->setObjectName(QStringLiteral("chat-main"));
    columns_->addWidget(main, 1);

    main_column_ = new QVBoxLayout(main);
    main_column_->setContentsMargins(0, 0, 0, 0);
    main_column_->setSpacing(0);
    main_column_->addWidget(build_title_bar());
    top_spacer_ = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    main_column_->addSpacerItem(top_spacer_);
    timeline_ = new ChatTimeline(main);
    timeline_->set_character_id(character_id_);
    main_column_->addWidget(timeline_, 1);

    composer_card_ = new QWidget(main);
    composer_card_->setObjectName(QStringLiteral("floating-composer"));
    composer_card_layout_ = new QVBoxLayout(composer_card_);
    composer_card_layout_->setContentsMargins(76, 8, 76, 20);
    composer_ = new ChatComposer(composer_card_);
    auto* shadow = new QGraphicsDropShadowEffect(composer_);
    shadow->setBlurRadius(22);
    shadow->setOffset(0, 5);
    shadow->setColor(QColor(32, 42, 61, 35));
    composer_->setGraphicsEffect(shadow);
    composer_card_layout_->addWidget(composer_);
    main_column_->addWidget(composer_card_);
    bottom_spacer_ = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    main_column_->addSpacerItem(bottom_spacer_);

    scrim_ = new SidebarScrim(panel_);
    scrim_->hide();
    drawer_ = new SidebarDrawer(this, panel_, columns_, sidebar_, scrim_);
    connect(sidebar_toggle_, &QToolButton::clicked, drawer_, &SidebarDrawer::toggle_sidebar);
}

QWidget* ChatWindow::build_title_bar() {
    title_bar_ = new ChatTitleBar(this);
    title_bar_->setObjectName(QStringLiteral("chat-main-header"));
    auto* row = new QHBoxLayout(title_bar_);
    row->setContentsMargins(20, 13, 13, 11);
    row->setSpacing(8);

    sidebar_toggle_ =
        make_chat_tool_button(title_bar_, QStringLiteral("sidebar-toggle-button"),
                              QStringLiteral("sidebar"), QStringLiteral("显示或隐藏会话侧栏"));
    sidebar_toggle_->setIcon(
        menu::vector_widget_icon(sidebar_toggle_, QStringLiteral("sidebar"), 17));
    sidebar_toggle_->setIconSize(QSize(17, 17));
    row->addWidget(sidebar_toggle_);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    title_label_ = new QLabel(QStringLiteral("初次问候"), title_bar_);
    title_label_->setObjectName(QStringLiteral("title-label"));
    texts->addWidget(title_label_);
    auto* status_row = new QHBoxLayout();
    status_row->setContentsMargins(0, 0, 0, 0);
    status_row->setSpacing(5);
    auto* subtitle = new QLabel(QStringLiteral("✦ 快速模式"), title_bar_);
    subtitle->setObjectName(QStringLiteral("subtitle-label"));
    status_dot_ = new QLabel(QStringLiteral("●"), title_bar_);
    status_dot_->setObjectName(QStringLiteral("status-dot"));
    status_dot_->setProperty("state", QStringLiteral("ready"));
    status_label_ = new QLabel(QStringLiteral("就绪"), title_bar_);
    status_label_->setObjectName(QStringLiteral("status-label"));
    provider_label_ = new QLabel(title_bar_);
    provider_label_->setObjectName(QStringLiteral("provider-label"));
    provider_label_->setMaximumWidth(MODEL_LABEL_WIDTH);
    const QString model = to_q(settings_.active_config().model);
    provider_label_->setText(model);
    provider_label_->setToolTip(model);
    status_row->addWidget(subtitle);
    status_row->addWidget(status_dot_);
    status_row->addWidget(status_label_);
    status_row->addWidget(provider_label_);
    status_row->addStretch(1);
    texts->addLayout(status_row);
    row->addLayout(texts, 1);

    pin_ = make_chat_tool_button(title_bar_, QStringLiteral("window-pin-button"),
                                 QStringLiteral("pin"), QStringLiteral("窗口置顶"));
    pin_->setAccessibleName(QStringLiteral("切换聊天窗口置顶"));
    pin_->setCheckable(true);
    connect(pin_, &QToolButton::clicked, this, &ChatWindow::toggle_always_on_top);
    auto* minimize = make_chat_tool_button(title_bar_, QStringLiteral("window-minimize-button"),
                                           QStringLiteral("minimize"), QStringLiteral("最小化"));
    minimize->setAccessibleName(QStringLiteral("最小化聊天窗口"));
    connect(minimize, &QToolButton::clicked, this, &QWidget::showMinimized);
    auto* close_button = make_chat_tool_button(title_bar_, QStringLiteral("window-close-button"),
                                               QStringLiteral("exit"), QStringLiteral("关闭"));
    close_button->setAccessibleName(QStringLiteral("关闭聊天窗口"));
    connect(close_button, &QToolButton::clicked, this, &QWidget::close);
    row->addWidget(pin_);
    row->addWidget(minimize);
    row->addWidget(close_button);
    return title_bar_;
}

// --- the session ---------------------------------------------------------

std::filesystem::path ChatWindow::memory_file() const {
    return chat_memory_file(*config_, character_id_);
}

SettingReader ChatWindow::reader() const {
    return config_setting_reader(config_);
}

void ChatWindow::open_newest_session() {
    session_ = newest_or_new_session(*store_, settings_, builder_, character_id_.toStdString());
}

void ChatWindow::save_session() {
    store_->save(session_);
}

void ChatWindow::load_timeline() {
    timeline_->load(session_.messages);
    update_conversation_height();
}

void ChatWindow::refresh_sessions() {
    sidebar_->refresh_sessions();
}

// --- sending -------------------------------------------------------------

void ChatWindow::send_message() {
    // A reply in flight: the send button is its stop button. (The worker of
    // a finished reply may still be winding down; that is no reply.)
    if (!active_id_.isEmpty() && service_->busy()) {
        service_->stop();
        return;
    }
    const QString text = composer_->input()->toPlainText().trimmed();
    if (text.isEmpty() && composer_->attachment_paths().isEmpty())
        return;
    if (const auto command = chat::parse_remember_command(text.toStdString())) {
        // The attachments stay for the next turn: dropping them would also
        // delete the pasted pictures behind them.
        composer_->input()->clear();
        handle_remember_command(text, *command);
        return;
    }
    const QStringList names = composer_->attachment_names();
    const QString prompt = composer_->attachment_prompt();
    const std::vector<json::Json> images = composer_->image_payloads();
    const QString display = turn_display_text(text, names);
    const QString request = turn_request_text(text, prompt);
    composer_->input()->clear();
    composer_->clear_attachments();

    if (keep_messages(*store_, session_, {chat_message_of("user", display)}).absorbed)
        load_timeline();
    else
        timeline_->add(QStringLiteral("user"), display);
    refresh_sessions();
    last_user_text_ = request;
    begin_generation(request, images);
}

void ChatWindow::begin_generation(const QString& text, const std::vector<json::Json>& images) {
    typewriter_timer_.stop();
    typewriter_.reset();
    timeline_->set_following(true);
    reply_ = timeline_->add(QStringLiteral("assistant"), QString());
    reply_->set_state(QStringLiteral("streaming"));
    connect(reply_, &MessageBubble::retry_requested, this, &ChatWindow::retry_last);
    store_->save(session_);

    json::Json messages =
        turn_request(*config_, settings_, builder_, session_, character_id_, text, memory_file());
    if (!images.empty() && messages.is_array() && !messages.empty()) {
        json::Json parts = json::Json::array();
        parts.push_back({{"type", "text"}, {"text", text.toStdString()}});
        for (const json::Json& image : images)
            parts.push_back(image);
        messages.back()["content"] = parts;
        last_user_payload_ = parts;
    } else {
        last_user_payload_.reset();
    }
    active_id_ = send_turn(*service_, *config_, settings_, messages);
    timeline_->request_bottom();
}

void ChatWindow::retry_last() {
    if (service_->busy())
        return;
    const QString text = last_user_text_.isEmpty() ? last_user_text(session_) : last_user_text_;
    if (text.isEmpty())
        return;
    if (reply_)
        timeline_->remove_bubble(reply_);
    std::vector<json::Json> images;
    if (last_user_payload_ && last_user_payload_->is_array()) {
        for (const json::Json& part : *last_user_payload_) {
            if (part.is_object() && part.value("type", std::string()) == "image_url")
                images.push_back(part);
        }
    }
    begin_generation(text, images);
}

void ChatWindow::handle_remember_command(const QString& typed,
                                         const chat::RememberCommand& command) {
    const QString reply = run_remember_command(memory_file(), command);
    if (keep_messages(*store_, session_,
                      {chat_message_of("user", typed), chat_message_of("assistant", reply)})
            .absorbed) {
        load_timeline();
        refresh_sessions();
        return;
    }
    timeline_->add(QStringLiteral("user"), typed);
    timeline_->add(QStringLiteral("assistant"), reply);
    refresh_sessions();
}

void ChatWindow::on_bubble_created(MessageBubble* bubble) {
    connect(bubble, &MessageBubble::pin_requested, this, [this, bubble] { pin_bubble(bubble); });
    style_avatar(bubble);
}

void ChatWindow::style_avatar(MessageBubble* bubble) const {
    bubble->avatar()->setStyleSheet(
        QStringLiteral("background: %1; color: white; border-radius: %2px;")
            .arg(bubble->role() == QLatin1String("assistant") ? accent_ : QStringLiteral("#2b75d6"))
            .arg(bubble->avatar()->width() / 2));
}

void ChatWindow::pin_bubble(MessageBubble* bubble) {
    const QString notice = pin_to_memory(memory_file(), bubble->content());
    if (!notice.isEmpty())
        composer_->_flash_notice(notice);
}

void ChatWindow::append_look_sync(const QString& user_text, const QString& reply) {
    if (service_->busy())
        return;
    keep_saved(*store_, session_,
               {chat_message_of("user", user_text), chat_message_of("assistant", reply)});
    if (isVisible()) {
        load_timeline();
        timeline_->request_bottom();
    }
    refresh_sessions();
}

// --- the streamed reply --------------------------------------------------

void ChatWindow::set_status(const QString& text, const char* dot_state) {
    status_label_->setText(text);
    if (dot_state != nullptr && status_dot_->property("state").toString() != dot_state) {
        status_dot_->setProperty("state", QString::fromLatin1(dot_state));
        repolish_chat_widget(status_dot_);
    }
}

void ChatWindow::on_started(const QString& id) {
    if (id != active_id_)
        return;
    set_status(QStringLiteral("思考中…"), "busy");
    composer_->set_busy(true);
    if (reply_)
        reply_->set_state(QStringLiteral("streaming"));
    link_.thinking();
}

void ChatWindow::on_activity(const QString& id, const QString& kind, const QString& text) {
    if (id != active_id_ || !reply_)
        return;
    if (kind == QLatin1String("reasoning")) {
        reply_->append_reasoning(text);
        set_status(QStringLiteral("深度思考中…"), nullptr);
    } else {
        reply_->add_activity(text);
        set_status(text::left_chars(text.trimmed(), ACTIVITY_STATUS_CHARS), nullptr);
    }
    update_conversation_height();
    if (timeline_->following())
        timeline_->request_bottom();
}

void ChatWindow::on_delta(const QString& id, const QString& text) {
    if (id != active_id_ || text.isEmpty())
        return;
    if (reply_)
        reply_->finish_thinking();
    typewriter_.add_delta(text);
    if (!typewriter_timer_.isActive())
        typewriter_timer_.start();
    set_status(QStringLiteral("生成中…"), nullptr);
}

void ChatWindow::on_tick() {
    if (typewriter_.tick() && reply_) {
        reply_->set_content(typewriter_.displayed());
        reply_->set_state(QStringLiteral("streaming"));
        update_conversation_height();
        link_.streaming(typewriter_.displayed());
        if (timeline_->following())
            timeline_->request_bottom();
    }
    if (auto final_text = typewriter_.take_final()) {
        typewriter_timer_.stop();
        complete_finished(*final_text);
    }
}

void ChatWindow::on_finished(const QString& id, const QString& text) {
    if (id != active_id_)
        return;
    switch (typewriter_.finish(text)) {
        case ReplyTypewriter::Finish::empty:
            typewriter_timer_.stop();
            fail(QString::fromUtf8(EMPTY_REPLY_ERROR));
            return;
        case ReplyTypewriter::Finish::draining:
            if (!typewriter_timer_.isActive())
                typewriter_timer_.start();
            return;
        case ReplyTypewriter::Finish::complete:
            break;
    }
    if (auto final_text = typewriter_.take_final())
        complete_finished(*final_text);
}

void ChatWindow::complete_finished(const QString& text) {
    chat::ChatMessage message = chat_message_of("assistant", text);
    if (reply_) {
        reply_->finish_thinking();
        reply_->set_content(text);
        reply_->set_state(QStringLiteral("normal"));
        const ThinkingRecord record = reply_->thinking_record();
        message.reasoning = record.reasoning.toStdString();
        for (const QString& line : record.activity)
            message.activity.push_back(line.toStdString());
    }
    keep_saved(*store_, session_, {message});
    refresh_sessions();
    reset_ready();
    link_.success();
    notices_.reply_done();
    if (timeline_->following())
        timeline_->request_bottom();
}

void ChatWindow::on_error(const QString& id, const QString& text) {
    if (id != active_id_)
        return;
    fail(text);
}

void ChatWindow::fail(const QString& text) {
    typewriter_timer_.stop();
    typewriter_.stop();
    if (reply_) {
        reply_->finish_thinking();
        reply_->set_content(QStringLiteral("请求失败：") + text, false);
        reply_->set_state(QStringLiteral("error"));
    }
    reset_ready();
    link_.error(text);
    notices_.reply_failed(text);
    timeline_->request_bottom();
}

void ChatWindow::on_stopped(const QString& id) {
    if (id != active_id_)
        return;
    typewriter_timer_.stop();
    typewriter_.stop();
    if (reply_) {
        if (!typewriter_.displayed().isEmpty() || reply_->has_thinking()) {
            reply_->finish_thinking();
            reply_->set_content(typewriter_.displayed());
            reply_->set_state(QStringLiteral("stopped"));
        } else {
            timeline_->remove_bubble(reply_);
        }
    }
    reset_ready();
}

void ChatWindow::reset_ready() {
    typewriter_timer_.stop();
    typewriter_.stop();
    active_id_.clear();
    set_status(QStringLiteral("就绪"), "ready");
    composer_->set_busy(false);
}

void ChatWindow::abandon_turn() {
    // The old turn's late signals, its stop included, find no active id.
    active_id_.clear();
    if (service_->busy())
        service_->stop();
}

// --- settings, character, host -------------------------------------------

void ChatWindow::refresh_settings() {
    settings_ = config_->chat_settings();
    const QString model = to_q(settings_.active_config().model);
    provider_label_->setText(model);
    provider_label_->setToolTip(model);
    apply_character_theme();
    apply_style();
    refresh_sessions();
    sync_chat_stays_on_top(*this, *pin_, *config_);
}

void ChatWindow::switch_character(const QString& character_id) {
    if (character_id.isEmpty() || character_id == character_id_)
        return;
    abandon_turn();
    character_id_ = character_id;
    timeline_->set_character_id(character_id_);
    install_memory_extraction(*service_, config_, memory_file());
    apply_character_theme();
    open_newest_session();
    load_timeline();
    apply_style();
    refresh_sessions();
    reset_ready();
}

void ChatWindow::set_pet_window(ChatPetHost* pet) {
    link_.set_window(pet);
    update_header_avatar();
    follow_->bind(pet);
}

void ChatWindow::position_near_pet(ChatPetHost* pet, int gap) {
    ChatPetHost* host = pet;
    if (host != nullptr)
        set_pet_window(host);
    else
        host = follow_->take_up(link_.pet_window());
    if (host == nullptr)
        return;
    place_chat_window_near_pet(*this, *host, gap, true);
}

bool ChatWindow::follows_pet() const {
    return follow_->following();
}

void ChatWindow::set_follow_pet(bool enabled, bool persist) {
    follow_->set_following(enabled);
    QPushButton* button = sidebar_->follow_button();
    {
        const QSignalBlocker quiet(button);
        button->setChecked(enabled);
    }
    // While following the pin takes the ink of the dark checked surface.
    button->setProperty("modernDark", enabled);
    button->setIcon(menu::vector_widget_icon(button, QStringLiteral("pin"), 14));
    repolish_chat_widget(button);
    if (persist)
        persist_chat_choice(*config_, keys::CHAT_FOLLOW_PET.name, enabled);
    set_pet_window(link_.pet_window());
    if (enabled && isVisible())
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

// --- closing -------------------------------------------------------------

void ChatWindow::done(int result) {
    // A reply whose whole text arrived is kept; one still streaming is not.
    if (auto final_text = typewriter_.take_final_now()) {
        typewriter_timer_.stop();
        complete_finished(*final_text);
    }
    typewriter_timer_.stop();
    abandon_turn();
    set_pet_window(nullptr);
    QDialog::done(result);
    release_window_when_idle(this, service_, release_scheduled_);
}

}  // namespace pet::chat_windows::modern
