// The modern chat window: a wide frameless window where the user talks
// with the pet's AI persona. It sends a turn with its attachments, answers
// memory commands itself, streams the reply into a bubble at a steady
// typing pace, keeps the finished reply with its reasoning in the pet's
// session (shared with the pet's other chat surfaces), reports failures
// and retries. Closing it ends in `done`, which releases the window once
// its chat worker has ended.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QDialog>

#include "pet/base/json_dialect.h"
#include "pet/base/setting_reader.h"
#include "pet/chat/chat_session.h"
#include "pet/chat/chat_settings.h"
#include "pet/chat/prompt_builder.h"
#include "pet/chat/remember_command.h"
#include "pet/chat_windows/chat_window_core.h"
#include "pet/chat_windows/chat_window_placement.h"
#include "pet/chat_windows/modern_chat_wallpaper.h"
#include "pet/chat_windows/pet_chat_link.h"
#include "pet/chat_windows/reply_typewriter.h"

class QHBoxLayout;
class QLabel;
class QPushButton;
class QSpacerItem;
class QToolButton;
class QVBoxLayout;

namespace pet {
class ConfigView;
}

namespace pet::chat {
class ChatService;
class OpenAICompatibleProvider;
class SessionStore;
}  // namespace pet::chat

namespace pet::chat_windows {
class ChatPetFollow;
}

namespace pet::chat_windows::modern {

class ChatComposer;
class ChatSidebar;
class SidebarDrawer;
class SidebarScrim;
class ChatTimeline;
class ChatTitleBar;
class MessageBubble;

inline constexpr int CHAT_WINDOW_RIM = 7;
inline constexpr int CHAT_AVATAR_SIZE = 34;
inline constexpr int CHAT_WINDOW_EDGE_GRIP = 8;
inline constexpr int CHAT_WINDOW_COMPACT_BELOW = 880;

// Which edges a point of a window of `size` lies on for resizing.
Qt::Edges resize_edges_at(const QPoint& point, const QSize& size);

class ChatWindow : public QDialog {
    Q_OBJECT

  public:
    // `config`: the pet's view; `pet`: the host it reports progress to;
    // `provider`: the model client (a new one when null).
    ChatWindow(std::shared_ptr<ConfigView> config, const QString& character_id,
               QWidget* parent = nullptr, ChatPetHost* pet = nullptr, ChatNotifier notifier = {},
               std::function<void()> auth_callback = {},
               std::shared_ptr<const chat::OpenAICompatibleProvider> provider = nullptr);
    ~ChatWindow() override;

    // Sends the composer's content, or stops the reply in flight.
    void send_message();
    // Again the last user turn, from an error bubble.
    void retry_last();
    // A look at the screen and its answer, kept in the session; nothing
    // while a reply runs.
    void append_look_sync(const QString& user_text, const QString& reply);
    void refresh_settings();
    void switch_character(const QString& character_id);
    void set_pet_window(ChatPetHost* pet);
    // Beside the given host (else the current one), covering it as little
    // as the screen's work area allows.
    void position_near_pet(ChatPetHost* pet = nullptr, int gap = CHAT_WINDOW_PET_GAP);
    // Following the pet's moves; `persist` writes the choice as the
    // setting the next window starts with.
    void set_follow_pet(bool enabled, bool persist = true);
    bool follows_pet() const;
    void toggle_always_on_top();
    void set_chat_always_on_top(bool on);
    // Shows, raises and activates, the input focused.
    void present();
    // Writes the window's session (the pet's exit, the program's quit).
    void save_session();

    void done(int result) override;

    bool release_scheduled() const { return release_scheduled_; }
    const chat::ChatSession& session() const { return session_; }
    QString character_id() const { return character_id_; }
    chat::ChatService* service() const { return service_; }
    ChatComposer* composer() const { return composer_; }
    ChatTimeline* timeline() const { return timeline_; }
    // The reply of the turn in progress or of the last one.
    MessageBubble* reply_bubble() const;
    QLabel* status_label() const { return status_label_; }
    QLabel* title_label() const { return title_label_; }
    QToolButton* pin_button() const { return pin_; }
    QToolButton* sidebar_toggle_button() const { return sidebar_toggle_; }
    ChatSidebar* sidebar() const { return sidebar_; }
    SidebarDrawer* sidebar_drawer() const { return drawer_; }
    SidebarScrim* sidebar_scrim() const { return scrim_; }
    // Rebuilds the conversation column, which also titles the header.
    void refresh_sessions();
    // The panel's columns: the main column last; a sidebar goes first.
    QHBoxLayout* columns() const { return columns_; }
    bool compact_layout() const { return compact_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    class Conversation;
    friend class Conversation;

    void build_widgets();
    QWidget* build_title_bar();
    void open_newest_session();
    void load_timeline();
    void begin_generation(const QString& text, const std::vector<json::Json>& images);
    void handle_remember_command(const QString& typed, const chat::RememberCommand& command);
    void pin_bubble(MessageBubble* bubble);
    void on_bubble_created(MessageBubble* bubble);
    // The round badge in the accent (assistant) or the user's blue.
    void style_avatar(MessageBubble* bubble) const;

    void on_started(const QString& id);
    void on_activity(const QString& id, const QString& kind, const QString& text);
    void on_delta(const QString& id, const QString& text);
    void on_finished(const QString& id, const QString& text);
    void on_error(const QString& id, const QString& text);
    void on_stopped(const QString& id);
    void on_tick();
    void complete_finished(const QString& text);
    void fail(const QString& text);
    void reset_ready();
    void set_status(const QString& text, const char* dot_state);
    void abandon_turn();

    void apply_character_theme();
    void update_header_avatar();
    void apply_style();
    void update_conversation_height();
    std::filesystem::path memory_file() const;
    SettingReader reader() const;

    std::shared_ptr<ConfigView> config_;
    QString character_id_;
    chat::ChatSettings settings_;
    std::unique_ptr<chat::SessionStore> store_;
    chat::PromptBuilder builder_;
    chat::ChatSession session_;
    chat::ChatService* service_ = nullptr;
    PetChatLink link_;
    std::unique_ptr<Conversation> conversation_;
    std::unique_ptr<ChatPetFollow> follow_;
    ChatTurnNotices notices_;

    ReplyTypewriter typewriter_;
    QTimer typewriter_timer_;
    QPointer<MessageBubble> reply_;
    QString active_id_;
    QString last_user_text_;
    std::optional<json::Json> last_user_payload_;
    bool release_scheduled_ = false;

    ChatWallpaper wallpaper_;
    QString accent_;
    QString base_accent_;
    QString character_name_;
    bool compact_ = false;

    Qt::Edges resize_edges_;
    QPoint press_global_;
    QRect press_geometry_;

    QWidget* panel_ = nullptr;
    QHBoxLayout* columns_ = nullptr;
    QVBoxLayout* main_column_ = nullptr;
    ChatTitleBar* title_bar_ = nullptr;
    QLabel* avatar_label_ = nullptr;
    QLabel* brand_label_ = nullptr;
    QLabel* title_label_ = nullptr;
    QLabel* status_dot_ = nullptr;
    QLabel* status_label_ = nullptr;
    QLabel* provider_label_ = nullptr;
    QToolButton* pin_ = nullptr;
    QToolButton* sidebar_toggle_ = nullptr;
    ChatSidebar* sidebar_ = nullptr;
    SidebarScrim* scrim_ = nullptr;
    SidebarDrawer* drawer_ = nullptr;
    QSpacerItem* top_spacer_ = nullptr;
    QSpacerItem* bottom_spacer_ = nullptr;
    ChatTimeline* timeline_ = nullptr;
    QWidget* composer_card_ = nullptr;
    QVBoxLayout* composer_card_layout_ = nullptr;
    ChatComposer* composer_ = nullptr;
};

}  // namespace pet::chat_windows::modern
