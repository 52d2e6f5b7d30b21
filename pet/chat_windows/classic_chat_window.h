// The classic chat window: a narrow, phone-shaped frameless window with one
// column: the title, a context bar with the turn's status, the provider,
// the follow switch and the conversation drop-down, the timeline and the
// composer. Replies appear as they stream and are kept without reasoning.
// Closing it ends in `done`, which releases the window once its chat
// worker has ended.
#pragma once

#include <functional>
#include <memory>

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QDialog>

#include "pet/base/setting_reader.h"
#include "pet/chat/chat_session.h"
#include "pet/chat/chat_settings.h"
#include "pet/chat/prompt_builder.h"
#include "pet/chat/remember_command.h"
#include "pet/chat_windows/chat_pet_follow.h"
#include "pet/chat_windows/chat_title_bar.h"
#include "pet/chat_windows/chat_window.h"
#include "pet/chat_windows/chat_window_placement.h"
#include "pet/chat_windows/modern_chat_wallpaper.h"
#include "pet/chat_windows/pet_chat_link.h"

class QComboBox;
class QLabel;
class QToolButton;

namespace pet {
class ConfigView;
}

namespace pet::chat {
class ChatService;
class OpenAICompatibleProvider;
class SessionStore;
}  // namespace pet::chat

namespace pet::chat_windows::classic {

class ChatComposer;
class ClassicTimeline;
class MessageBubble;

// Drags the frameless window and maximizes it on a double click, as the
// modern window's bar does.
using ChatTitleBar = modern::ChatTitleBar;

inline constexpr char CLASSIC_USER_AVATAR_COLOUR[] = "#2b75d6";

// The style sheet of a round letter badge.
QString avatar_badge_style(const QString& colour, int width);

class ChatWindow : public QDialog {
    Q_OBJECT

  public:
    ChatWindow(std::shared_ptr<ConfigView> config, const QString& character_id,
               QWidget* parent = nullptr, ChatPetHost* pet = nullptr, ChatNotifier notifier = {},
               std::function<void()> auth_callback = {},
               std::shared_ptr<const chat::OpenAICompatibleProvider> provider = nullptr);
    ~ChatWindow() override;

    void send_message();
    void retry_last();
    void append_look_sync(const QString& user_text, const QString& reply);
    void refresh_settings();
    void switch_character(const QString& character_id);
    void set_pet_window(ChatPetHost* pet);
    void position_near_pet(ChatPetHost* pet = nullptr, int gap = CHAT_WINDOW_PET_GAP);
    void set_follow_pet(bool on, bool persist = true);
    // The pet moved: the window follows at most once per interval.
    void pet_moved() { follow_.pet_moved(); }
    void toggle_always_on_top();
    void set_chat_always_on_top(bool on);
    void present();
    void save_session();

    void new_session();
    void rename_session();
    void delete_session();
    void clear_session();
    void select_session(int index);

    void done(int result) override;

    bool release_scheduled() const { return release_scheduled_; }
    const chat::ChatSession& session() const { return session_; }
    QString character_id() const { return character_id_; }
    QString accent() const { return accent_; }
    chat::ChatService* service() const { return service_; }
    ChatComposer* composer() const { return composer_; }
    ClassicTimeline* timeline() const { return timeline_; }
    MessageBubble* reply_bubble() const;
    QLabel* status_label() const { return status_label_; }
    QLabel* title_label() const { return title_label_; }
    QLabel* provider_label() const { return provider_label_; }
    QLabel* avatar_label() const { return avatar_label_; }
    QComboBox* session_combo() const { return session_combo_; }
    QToolButton* pin_button() const { return pin_; }
    QToolButton* follow_button() const { return follow_button_; }
    bool following_pet() const;

  protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void build_widgets();
    QWidget* build_title_bar();
    QWidget* build_context_bar();
    void open_newest_session();
    void load_timeline();
    void refresh_sessions();
    void begin_generation(const QString& text);
    void handle_remember_command(const QString& typed, const chat::RememberCommand& command);
    void pin_bubble(MessageBubble* bubble);
    void on_bubble_created(MessageBubble* bubble);
    void style_avatar(MessageBubble* bubble) const;
    bool confirm(bool clearing);
    void abandon_turn();

    void on_started(const QString& id);
    void on_activity(const QString& id, const QString& kind, const QString& text);
    void on_delta(const QString& id, const QString& text);
    void on_finished(const QString& id, const QString& text);
    void on_error(const QString& id, const QString& text);
    void on_stopped(const QString& id);
    void reset_ready();
    void set_status(const QString& text, const char* dot_state);

    void apply_character_theme();
    void apply_style();
    void apply_readable_palettes();
    void update_provider_label();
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
    ChatTurnNotices notices_;

    QPointer<MessageBubble> reply_;
    QString streamed_;
    QString active_id_;
    QString last_user_text_;
    bool release_scheduled_ = false;

    modern::ChatWallpaper wallpaper_;
    QString accent_;
    QString base_accent_;
    QString character_name_;
    ChatPetFollow follow_;

    QWidget* panel_ = nullptr;
    ChatTitleBar* title_bar_ = nullptr;
    QLabel* avatar_label_ = nullptr;
    QLabel* title_label_ = nullptr;
    QToolButton* pin_ = nullptr;
    QLabel* status_dot_ = nullptr;
    QLabel* status_label_ = nullptr;
    QLabel* provider_label_ = nullptr;
    QToolButton* follow_button_ = nullptr;
    QComboBox* session_combo_ = nullptr;
    ClassicTimeline* timeline_ = nullptr;
    ChatComposer* composer_ = nullptr;
};

}  // namespace pet::chat_windows::classic
