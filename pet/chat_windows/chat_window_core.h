// What both chat window styles do the same way whatever they look like:
// the character's session kept in the store, the memory file with its
// commands, pins and extraction, the desktop notices of a turn, the
// stay-on-top choice and bringing the window forward.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QtCore/QPointer>
#include <QtCore/QString>

#include "pet/base/json_dialect.h"
#include "pet/base/setting_reader.h"
#include "pet/chat/chat_message.h"
#include "pet/chat/chat_session.h"
#include "pet/chat/remember_command.h"

class QAbstractButton;
class QWidget;

namespace pet {
class ConfigView;
}

namespace pet::chat {
class ChatService;
class PromptBuilder;
class SessionStore;
class ChatSettings;
}  // namespace pet::chat

namespace pet::chat_windows {

// The desktop notice: title, message, what a click on it does.
using ChatNotifier = std::function<void(const QString& title, const QString& message,
                                        std::function<void()> on_click)>;

chat::ChatMessage chat_message_of(const char* role, const QString& content);

// --- the session ------------------------------------------------------------

// A new session of `character`, saved at once.
chat::ChatSession new_stored_session(chat::SessionStore& store, const chat::ChatSettings& settings,
                                     const chat::PromptBuilder& builder,
                                     const std::string& character);
// The character's newest session, else a new one.
chat::ChatSession newest_or_new_session(chat::SessionStore& store,
                                        const chat::ChatSettings& settings,
                                        const chat::PromptBuilder& builder,
                                        const std::string& character);

struct KeptMessages {
    // The store wrote them; otherwise they were only appended in memory.
    bool stored = false;
    // The store took the session over from another surface's newer copy,
    // so what is shown must be loaded again.
    bool absorbed = false;
};
KeptMessages keep_messages(chat::SessionStore& store, chat::ChatSession& session,
                           const std::vector<chat::ChatMessage>& messages);
// A finished reply or turn: the store's copy, else appended and saved once
// more.
void keep_saved(chat::SessionStore& store, chat::ChatSession& session,
                const std::vector<chat::ChatMessage>& messages);

// --- the request ------------------------------------------------------------

// The request for `text`, the session's last message (the user's turn just
// kept) left out of the history it carries.
json::Json turn_request(const ConfigView& config, const chat::ChatSettings& settings,
                        const chat::PromptBuilder& builder, const chat::ChatSession& session,
                        const QString& character_id, const QString& text,
                        const std::filesystem::path& memory_file);
// Sends the request to the active provider with its key; gives the turn's
// id, which its signals carry.
QString send_turn(chat::ChatService& service, const ConfigView& config,
                  chat::ChatSettings& settings, const json::Json& messages);
// The newest user message of the session, for a retry with nothing sent
// in this window.
QString last_user_text(const chat::ChatSession& session);

// --- memory and settings ------------------------------------------------------

std::filesystem::path chat_memory_file(const ConfigView& config, const QString& character_id);
// Points the service's extraction after each reply at the character's
// memory, its gates read from `config` at every turn.
void install_memory_extraction(chat::ChatService& service, std::shared_ptr<ConfigView> config,
                               const std::filesystem::path& memory_file);
// The reply to a memory command, after writing its body.
QString run_remember_command(const std::filesystem::path& memory_file,
                             const chat::RememberCommand& command);
// Keeps a bubble's text in memory; the composer's notice, empty for an
// empty text.
QString pin_to_memory(const std::filesystem::path& memory_file, const QString& text);
SettingReader config_setting_reader(std::shared_ptr<ConfigView> config);
// Writes a choice as the setting the next window starts with.
void persist_chat_choice(ConfigView& config, std::string_view key, bool on);

// --- notices --------------------------------------------------------------------

// The desktop notices of a window's turns; none while the window is
// active, without a notifier or with notifications turned off. A click
// without its own action brings the window back through `present`.
class ChatTurnNotices {
  public:
    ChatTurnNotices(QWidget* window, std::shared_ptr<ConfigView> config, ChatNotifier notifier,
                    std::function<void()> auth_callback, std::function<void()> present);

    void send(const QString& title, const QString& message, std::function<void()> on_click = {});
    void reply_done();
    // A refused key offers the AI settings; any other failure is told.
    void reply_failed(const QString& error);

  private:
    QPointer<QWidget> window_;
    std::shared_ptr<ConfigView> config_;
    ChatNotifier notifier_;
    std::function<void()> auth_callback_;
    std::function<void()> present_;
};

// --- the window -------------------------------------------------------------------

// Switches the stay-on-top flag keeping the window's place, visibility and
// focus; the pin shows the state without toggling again.
void set_chat_stays_on_top(QWidget& window, QAbstractButton& pin, bool on);
// The pin's click: stored as the setting, then applied.
void toggle_chat_stays_on_top(QWidget& window, QAbstractButton& pin, ConfigView& config);
// The setting as a new window starts with it.
void start_chat_stays_on_top(QWidget& window, QAbstractButton& pin, const ConfigView& config);
// The setting again after the settings changed.
void sync_chat_stays_on_top(QWidget& window, QAbstractButton& pin, const ConfigView& config);
// Shows (restores), raises and activates, `input` focused.
void present_chat_window(QWidget& window, QWidget& input);

}  // namespace pet::chat_windows
