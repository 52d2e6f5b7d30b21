// The modern chat window's left column: the character's conversations by
// recency, pinned first, with new, switch, rename, pin, delete and clear,
// and a multi-select mode with batch pin and delete. It works on the pet's
// session store and reaches the window through SidebarConversation.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QTimeZone>
#include <QtWidgets/QFrame>

#include "pet/chat_windows/session_list_row.h"
#include "pet/chat_windows/sidebar_conversation.h"

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QToolButton;

namespace pet::chat {
class SessionStore;
}

namespace pet::chat_windows::modern {

// What each session item of the list carries.
inline constexpr int SESSION_ID_ROLE = Qt::UserRole;
inline constexpr int SESSION_TITLE_ROLE = Qt::UserRole + 1;

class ChatSidebar : public QFrame {
    Q_OBJECT

  public:
    ChatSidebar(chat::SessionStore& store, SidebarConversation& conversation,
                QWidget* parent = nullptr);

    // The clock the recency groups are taken against (tests pin it); a
    // stored time without an offset is read in `naive_zone`.
    void set_clock(std::function<QDateTime()> now,
                   const QTimeZone& naive_zone = QTimeZone::systemTimeZone());
    // The brand row: the avatar and the text beside it.
    void set_brand(const QString& text, const QPixmap& avatar);

    void refresh_sessions();
    void new_session();
    void select_session(const std::string& session_id);
    void delete_current_session();
    // Asks first: emptying loses the messages as surely as deleting.
    void clear_session();
    void session_action(const std::string& session_id, SessionRowAction action);
    // Asks once for all of them; whether something was deleted.
    bool delete_sessions(const std::vector<std::string>& session_ids);

    void toggle_multi_select_mode();
    void set_multi_select_mode(bool enabled);
    void set_session_selected(const std::string& session_id, bool selected);
    void pin_selected_sessions();
    void delete_selected_sessions();

    bool multi_select_mode() const { return multi_select_; }
    const std::vector<std::string>& selected_sessions() const { return selected_; }

    QListWidget* session_list() const { return list_; }
    QLabel* caption() const { return caption_; }
    QToolButton* multi_select_button() const { return multi_select_button_; }
    QWidget* batch_bar() const { return batch_bar_; }
    QPushButton* batch_pin_button() const { return batch_pin_; }
    QPushButton* batch_delete_button() const { return batch_delete_; }
    QPushButton* new_conversation_button() const { return new_button_; }
    // Its behaviour (following the pet) is the window's.
    QPushButton* follow_button() const { return follow_button_; }
    QToolButton* delete_button() const { return delete_button_; }
    QToolButton* clear_button() const { return clear_button_; }
    QLabel* avatar_label() const { return avatar_; }
    QLabel* brand_label() const { return brand_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void build_brand_row();
    // Gives the items in view their row widgets. A list view lays out every
    // index widget again whenever one is added, so rows for a thousand
    // conversations built at once cost seconds; built as they scroll into
    // view they cost nothing.
    void add_rows_in_view();
    void add_row(QListWidgetItem* item);
    void build_session_header();
    void build_batch_bar();
    void build_footer();
    void update_selection_caption();
    bool is_selected(const std::string& session_id) const;
    void on_current_row_changed(int row);
    void on_row_clicked(const QString& session_id);
    QDateTime now() const;

    chat::SessionStore& store_;
    SidebarConversation& conversation_;
    std::function<QDateTime()> clock_;
    QTimeZone naive_zone_ = QTimeZone::systemTimeZone();
    bool multi_select_ = false;
    std::vector<std::string> selected_;

    QLabel* avatar_ = nullptr;
    QLabel* brand_ = nullptr;
    QPushButton* new_button_ = nullptr;
    QLabel* caption_ = nullptr;
    QToolButton* multi_select_button_ = nullptr;
    QListWidget* list_ = nullptr;
    QWidget* batch_bar_ = nullptr;
    QPushButton* batch_pin_ = nullptr;
    QPushButton* batch_delete_ = nullptr;
    QPushButton* follow_button_ = nullptr;
    QToolButton* delete_button_ = nullptr;
    QToolButton* clear_button_ = nullptr;
};

}  // namespace pet::chat_windows::modern
