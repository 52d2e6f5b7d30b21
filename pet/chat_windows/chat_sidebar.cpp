#include "pet/chat_windows/chat_sidebar.h"

#include <algorithm>
#include <optional>

#include <QtCore/QEvent>
#include <QtCore/QMetaObject>
#include <QtCore/QSignalBlocker>
#include <QtGui/QColor>
#include <QtGui/QPixmap>
#include <QtWidgets/QGraphicsDropShadowEffect>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include "pet/base/text_chars.h"
#include "pet/chat/session_store.h"
#include "pet/chat/short_title.h"
#include "pet/chat_windows/chat_tool_button.h"
#include "pet/chat_windows/delete_conversation_dialog.h"
#include "pet/chat_windows/session_list_rules.h"
#include "pet/dialogs/dialog_presenter.h"
#include "pet/menu/vector_icons.h"

namespace pet::chat_windows::modern {

namespace {

constexpr int HEADER_ITEM_HEIGHT = 27;
constexpr int SESSION_ITEM_HEIGHT = 36;
constexpr int CURRENT_ID_TOOLTIP_CHARS = 8;

QString title_of(const chat::ChatSession& session) {
    return QString::fromStdString(chat::short_title(session));
}

void set_tool_icon(QToolButton* button, const QString& icon, const QString& tooltip) {
    button->setIcon(menu::vector_widget_icon(button, icon, 16));
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
}

}  // namespace

ChatSidebar::ChatSidebar(chat::SessionStore& store, SidebarConversation& conversation,
                         QWidget* parent)
    : QFrame(parent), store_(store), conversation_(conversation) {
    setObjectName(QStringLiteral("deepseek-sidebar"));
    setFixedWidth(DOCKED_SIDEBAR_WIDTH);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 16, 14, 14);
    layout->setSpacing(10);

    build_brand_row();

    new_button_ = new QPushButton(QStringLiteral("开启新对话"), this);
    new_button_->setObjectName(QStringLiteral("new-conversation-button"));
    new_button_->setIcon(menu::vector_widget_icon(new_button_, QStringLiteral("add"), 16));
    new_button_->setIconSize(QSize(16, 16));
    new_button_->setToolTip(QStringLiteral("新建会话"));
    new_button_->setAccessibleName(QStringLiteral("新建会话"));
    new_button_->setFixedHeight(34);
    new_button_->setCursor(Qt::PointingHandCursor);
    auto* shadow = new QGraphicsDropShadowEffect(new_button_);
    shadow->setBlurRadius(14);
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(35, 45, 68, 30));
    new_button_->setGraphicsEffect(shadow);
    layout->addWidget(new_button_);
    connect(new_button_, &QPushButton::clicked, this, [this] { new_session(); });

    build_session_header();

    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("session-list"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setSpacing(2);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(list_, 1);
    connect(list_, &QListWidget::currentRowChanged, this, &ChatSidebar::on_current_row_changed);
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        on_row_clicked(item->data(SESSION_ID_ROLE).toString());
    });
    list_->viewport()->installEventFilter(this);
    connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { add_rows_in_view(); });

    build_batch_bar();
    build_footer();
    update_selection_caption();
}

void ChatSidebar::build_brand_row() {
    auto* row = new QHBoxLayout();
    row->setContentsMargins(2, 0, 2, 2);
    row->setSpacing(9);
    avatar_ = new QLabel(this);
    avatar_->setObjectName(QStringLiteral("avatar-label"));
    avatar_->setFixedSize(34, 34);
    avatar_->setAlignment(Qt::AlignCenter);
    brand_ = new QLabel(this);
    brand_->setObjectName(QStringLiteral("brand-label"));
    row->addWidget(avatar_);
    row->addWidget(brand_, 1);
    static_cast<QVBoxLayout*>(layout())->addLayout(row);
}

void ChatSidebar::build_session_header() {
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    caption_ = new QLabel(QStringLiteral("会话"), this);
    caption_->setObjectName(QStringLiteral("session-section-title"));
    multi_select_button_ =
        make_chat_tool_button(this, QStringLiteral("session-multi-select-button"),
                              QStringLiteral("multi_select"), QStringLiteral("批量管理会话"));
    row->addWidget(caption_, 1);
    row->addWidget(multi_select_button_);
    static_cast<QVBoxLayout*>(layout())->addLayout(row);
    connect(multi_select_button_, &QToolButton::clicked, this,
            [this] { toggle_multi_select_mode(); });
}

void ChatSidebar::build_batch_bar() {
    batch_bar_ = new QFrame(this);
    batch_bar_->setObjectName(QStringLiteral("session-batch-action-bar"));
    auto* row = new QHBoxLayout(batch_bar_);
    row->setContentsMargins(4, 8, 4, 0);
    row->setSpacing(8);
    const auto make = [this](const QString& name, const QString& text, const QString& icon) {
        auto* button = new QPushButton(text, batch_bar_);
        button->setObjectName(name);
        button->setIcon(menu::vector_widget_icon(button, icon, 16));
        button->setIconSize(QSize(16, 16));
        button->setCursor(Qt::PointingHandCursor);
        return button;
    };
    batch_pin_ =
        make(QStringLiteral("batch-pin-button"), QStringLiteral("置顶"), QStringLiteral("pin"));
    batch_delete_ = make(QStringLiteral("batch-delete-button"), QStringLiteral("删除"),
                         QStringLiteral("clear"));
    row->addWidget(batch_pin_);
    row->addWidget(batch_delete_);
    batch_bar_->hide();
    static_cast<QVBoxLayout*>(layout())->addWidget(batch_bar_);
    connect(batch_pin_, &QPushButton::clicked, this, [this] { pin_selected_sessions(); });
    connect(batch_delete_, &QPushButton::clicked, this, [this] { delete_selected_sessions(); });
}

void ChatSidebar::build_footer() {
    auto* footer = new QFrame(this);
    footer->setObjectName(QStringLiteral("sidebar-footer"));
    auto* column = new QVBoxLayout(footer);
    column->setContentsMargins(9, 8, 9, 8);
    column->setSpacing(7);
    auto* row = new QHBoxLayout();
    row->setSpacing(6);

    follow_button_ = new QPushButton(QStringLiteral("跟随桌宠"), footer);
    follow_button_->setObjectName(QStringLiteral("follow-pet-button"));
    follow_button_->setCheckable(true);
    follow_button_->setToolTip(QStringLiteral("聊天窗口跟随桌宠移动"));
    follow_button_->setAccessibleName(QStringLiteral("聊天窗跟随桌宠"));
    follow_button_->setIcon(menu::vector_widget_icon(follow_button_, QStringLiteral("pin"), 14));
    follow_button_->setIconSize(QSize(14, 14));
    follow_button_->setMinimumHeight(30);
    follow_button_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    follow_button_->setCursor(Qt::PointingHandCursor);

    delete_button_ =
        make_chat_tool_button(footer, QStringLiteral("delete-session-button"),
                              QStringLiteral("remove"), QStringLiteral("删除当前会话"), false, 15);
    clear_button_ =
        make_chat_tool_button(footer, QStringLiteral("clear-session-button"),
                              QStringLiteral("clear"), QStringLiteral("清空当前会话"), false, 15);
    row->addWidget(follow_button_, 1);
    row->addWidget(delete_button_);
    row->addWidget(clear_button_);
    column->addLayout(row);
    static_cast<QVBoxLayout*>(layout())->addWidget(footer);
    connect(delete_button_, &QToolButton::clicked, this, [this] { delete_current_session(); });
    connect(clear_button_, &QToolButton::clicked, this, [this] { clear_session(); });
}

void ChatSidebar::set_clock(std::function<QDateTime()> now, const QTimeZone& naive_zone) {
    clock_ = std::move(now);
    naive_zone_ = naive_zone;
}

QDateTime ChatSidebar::now() const {
    return clock_ ? clock_() : QDateTime::currentDateTimeUtc();
}

void ChatSidebar::set_brand(const QString& text, const QPixmap& avatar) {
    brand_->setText(text);
    avatar_->setPixmap(avatar);
}

void ChatSidebar::refresh_sessions() {
    const std::string character = conversation_.character_id();
    std::vector<chat::ChatSession> sessions = store_.list(character);
    if (sessions.empty()) {
        chat::ChatSession created = conversation_.create_session();
        conversation_.set_current_session(created, TimelineChange::Keep);
        sessions.push_back(std::move(created));
    }

    const QSignalBlocker quiet(list_);
    // Rows go through deleteLater inside clear(): a refresh may run while
    // one of them is still inside its own signal.
    list_->clear();

    const std::string current = conversation_.current_session_id();
    const std::vector<SessionListEntry> entries =
        session_list_entries(sessions, now(), naive_zone_);
    QListWidgetItem* first_item = nullptr;
    QListWidgetItem* current_item = nullptr;
    const chat::ChatSession* first_session = nullptr;
    const chat::ChatSession* current_session = nullptr;
    for (const SessionListEntry& entry : entries) {
        if (entry.header) {
            auto* header = new QListWidgetItem(session_group_label(entry.group), list_);
            header->setFlags(Qt::NoItemFlags);
            header->setSizeHint(QSize(0, HEADER_ITEM_HEIGHT));
            continue;
        }
        const chat::ChatSession& session = sessions[entry.index];
        const QString id = QString::fromStdString(session.session_id);
        auto* item = new QListWidgetItem(list_);
        item->setData(SESSION_ID_ROLE, id);
        item->setData(SESSION_TITLE_ROLE, title_of(session));
        item->setToolTip(id);
        item->setSizeHint(QSize(0, SESSION_ITEM_HEIGHT));
        if (!first_item) {
            first_item = item;
            first_session = &session;
        }
        if (session.session_id == current) {
            current_item = item;
            current_session = &session;
        }
    }

    if (!current_item) {
        current_item = first_item;
        current_session = first_session;
        conversation_.set_current_session(*first_session, TimelineChange::Keep);
    }
    list_->setCurrentItem(current_item);
    add_rows_in_view();
    conversation_.set_session_title(title_of(*current_session));
    list_->setToolTip(QStringLiteral("当前会话：") +
                      text::left_chars(QString::fromStdString(current_session->session_id),
                                       CURRENT_ID_TOOLTIP_CHARS));
}

void ChatSidebar::add_rows_in_view() {
    const QRect view = list_->viewport()->rect();
    bool seen_visible = false;
    for (int index = 0; index < list_->count(); ++index) {
        QListWidgetItem* item = list_->item(index);
        const bool visible = list_->visualItemRect(item).intersects(view);
        if (!visible && seen_visible)
            break;
        seen_visible = seen_visible || visible;
        if (visible && !item->data(SESSION_ID_ROLE).toString().isEmpty() &&
            !list_->itemWidget(item))
            add_row(item);
    }
}

void ChatSidebar::add_row(QListWidgetItem* item) {
    const QString id = item->data(SESSION_ID_ROLE).toString();
    auto* row = new SessionListRow(id, item->data(SESSION_TITLE_ROLE).toString());
    row->set_selection_mode(multi_select_, is_selected(id.toStdString()));
    list_->setItemWidget(item, row);
    // Queued: handling a row's request rebuilds the list, which must not
    // happen while the row (or its menu) is still emitting.
    connect(row, &SessionListRow::action_requested, this,
            [this](const QString& session_id, SessionRowAction action) {
                QMetaObject::invokeMethod(
                    this,
                    [this, id = session_id.toStdString(), action] { session_action(id, action); },
                    Qt::QueuedConnection);
            });
    connect(row, &SessionListRow::selection_requested, this,
            [this](const QString& session_id, bool selected) {
                QMetaObject::invokeMethod(
                    this,
                    [this, id = session_id.toStdString(), selected] {
                        set_session_selected(id, selected);
                    },
                    Qt::QueuedConnection);
            });
}

bool ChatSidebar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_->viewport() && event->type() == QEvent::Resize)
        add_rows_in_view();
    return QFrame::eventFilter(watched, event);
}

void ChatSidebar::on_current_row_changed(int row) {
    if (multi_select_ || row < 0)
        return;
    const QString id = list_->item(row)->data(SESSION_ID_ROLE).toString();
    if (id.isEmpty())
        return;
    QMetaObject::invokeMethod(
        this, [this, id = id.toStdString()] { select_session(id); }, Qt::QueuedConnection);
}

void ChatSidebar::on_row_clicked(const QString& session_id) {
    if (!multi_select_ || session_id.isEmpty())
        return;
    QMetaObject::invokeMethod(
        this, [this, id = session_id.toStdString()] { set_session_selected(id, !is_selected(id)); },
        Qt::QueuedConnection);
}

void ChatSidebar::select_session(const std::string& session_id) {
    if (session_id.empty() || session_id == conversation_.current_session_id())
        return;
    conversation_.stop_reply();
    const std::optional<chat::ChatSession> session =
        store_.load(session_id, conversation_.character_id());
    if (!session) {
        refresh_sessions();
        return;
    }
    conversation_.set_current_session(*session, TimelineChange::Reload);
    refresh_sessions();
    conversation_.reset_to_ready();
}

void ChatSidebar::new_session() {
    conversation_.stop_reply();
    const chat::ChatSession created = conversation_.create_session();
    conversation_.set_current_session(created, TimelineChange::Empty);
    refresh_sessions();
    conversation_.reset_to_ready();
}

void ChatSidebar::delete_current_session() {
    delete_sessions({conversation_.current_session_id()});
}

void ChatSidebar::clear_session() {
    DeleteConversationDialog confirm(clear_card_text(), window());
    if (dialogs::dialog_presenter().run_dialog(confirm) != QDialog::Accepted)
        return;
    conversation_.stop_reply();
    std::optional<chat::ChatSession> current =
        store_.load(conversation_.current_session_id(), conversation_.character_id());
    if (current) {
        store_.clear(*current);
        conversation_.set_current_session(*current, TimelineChange::Empty);
    }
    refresh_sessions();
    conversation_.reset_to_ready();
}

void ChatSidebar::session_action(const std::string& session_id, SessionRowAction action) {
    std::optional<chat::ChatSession> session =
        store_.load(session_id, conversation_.character_id());
    if (!session)
        return;
    switch (action) {
        case SessionRowAction::Rename: {
            const std::optional<QString> entered = dialogs::dialog_presenter().ask_text(
                {window(), QStringLiteral("重命名会话"), QStringLiteral("会话名称"),
                 title_of(*session)});
            if (!entered)
                return;
            session->custom_title = custom_title_from_input(*entered).toStdString();
            store_.save(*session);
            break;
        }
        case SessionRowAction::Pin:
            session->pinned = !session->pinned;
            store_.save(*session);
            break;
        case SessionRowAction::Delete:
            delete_sessions({session_id});
            return;
    }
    refresh_sessions();
}

bool ChatSidebar::delete_sessions(const std::vector<std::string>& session_ids) {
    const std::string character = conversation_.character_id();
    std::vector<chat::ChatSession> doomed;
    for (const std::string& id : session_ids) {
        const bool seen = std::any_of(doomed.begin(), doomed.end(), [&](const auto& session) {
            return session.session_id == id;
        });
        if (seen)
            continue;
        if (std::optional<chat::ChatSession> session = store_.load(id, character))
            doomed.push_back(std::move(*session));
    }
    if (doomed.empty())
        return false;

    DeleteConversationDialog confirm(static_cast<int>(doomed.size()), window());
    if (dialogs::dialog_presenter().run_dialog(confirm) != QDialog::Accepted)
        return false;

    const std::string current = conversation_.current_session_id();
    const bool current_deleted = std::any_of(
        doomed.begin(), doomed.end(),
        [&](const chat::ChatSession& session) { return session.session_id == current; });
    if (current_deleted)
        conversation_.stop_reply();
    for (const chat::ChatSession& session : doomed)
        store_.remove(session);

    if (current_deleted) {
        conversation_.reset_to_ready();
        std::vector<chat::ChatSession> remaining = store_.list(character);
        const chat::ChatSession next =
            remaining.empty() ? conversation_.create_session() : std::move(remaining.front());
        conversation_.set_current_session(next, TimelineChange::Reload);
    }
    set_multi_select_mode(false);
    return true;
}

void ChatSidebar::toggle_multi_select_mode() {
    set_multi_select_mode(!multi_select_);
}

void ChatSidebar::set_multi_select_mode(bool enabled) {
    multi_select_ = enabled;
    if (!enabled)
        selected_.clear();
    batch_bar_->setVisible(enabled);
    if (enabled) {
        set_tool_icon(multi_select_button_, QStringLiteral("remove"),
                      QStringLiteral("退出批量管理"));
    } else {
        set_tool_icon(multi_select_button_, QStringLiteral("multi_select"),
                      QStringLiteral("批量管理会话"));
    }
    update_selection_caption();
    refresh_sessions();
}

void ChatSidebar::set_session_selected(const std::string& session_id, bool selected) {
    if (!multi_select_)
        return;
    const auto found = std::find(selected_.begin(), selected_.end(), session_id);
    if (selected && found == selected_.end())
        selected_.push_back(session_id);
    else if (!selected && found != selected_.end())
        selected_.erase(found);
    update_selection_caption();
    refresh_sessions();
}

void ChatSidebar::pin_selected_sessions() {
    const std::string character = conversation_.character_id();
    for (const std::string& id : selected_) {
        if (std::optional<chat::ChatSession> session = store_.load(id, character)) {
            session->pinned = true;
            store_.save(*session);
        }
    }
    set_multi_select_mode(false);
}

void ChatSidebar::delete_selected_sessions() {
    // A copy: a completed deletion leaves the mode and clears the selection.
    delete_sessions(std::vector<std::string>(selected_));
}

bool ChatSidebar::is_selected(const std::string& session_id) const {
    return std::find(selected_.begin(), selected_.end(), session_id) != selected_.end();
}

void ChatSidebar::update_selection_caption() {
    caption_->setText(multi_select_ ? QStringLiteral("已选择 %1 个对话").arg(selected_.size())
                                    : QStringLiteral("会话"));
    const bool any = multi_select_ && !selected_.empty();
    batch_pin_->setEnabled(any);
    batch_delete_->setEnabled(any);
}

}  // namespace pet::chat_windows::modern
