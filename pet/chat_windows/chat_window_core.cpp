#include "pet/chat_windows/chat_window_core.h"

#include <exception>
#include <optional>

#include <QtCore/QUuid>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>

#include "pet/base/logging.h"
#include "pet/base/text_chars.h"
#include "pet/chat/chat_memory.h"
#include "pet/chat/chat_service.h"
#include "pet/chat/chat_settings.h"
#include "pet/chat/prompt_builder.h"
#include "pet/chat/session_store.h"
#include "pet/chat_windows/chat_turn_context.h"
#include "pet/chat_windows/chat_turn_texts.h"
#include "pet/config/config_view.h"
#include "pet/config/typed_config_read.h"
#include "pet/config_schema/chat_window_keys.h"
#include "pet/config_schema/typed_keys.h"

namespace pet::chat_windows {

namespace {

namespace keys = config::keys;

constexpr int NOTICE_ERROR_CHARS = 100;

MemoryWrite outcome_of(const std::optional<std::pair<json::Json, bool>>& added) {
    return memory_write_of(added ? std::optional<bool>(added->second) : std::nullopt);
}

}  // namespace

chat::ChatMessage chat_message_of(const char* role, const QString& content) {
    chat::ChatMessage message;
    message.role = role;
    message.content = content.toStdString();
    return message;
}

chat::ChatSession new_stored_session(chat::SessionStore& store, const chat::ChatSettings& settings,
                                     const chat::PromptBuilder& builder,
                                     const std::string& character) {
    chat::ChatSession session = store.create(character, settings.active_provider,
                                             builder.effective_system_prompt(settings, character));
    store.save(session);
    return session;
}

chat::ChatSession newest_or_new_session(chat::SessionStore& store,
                                        const chat::ChatSettings& settings,
                                        const chat::PromptBuilder& builder,
                                        const std::string& character) {
    std::vector<chat::ChatSession> sessions = store.list(character);
    if (!sessions.empty())
        return std::move(sessions.front());
    return new_stored_session(store, settings, builder, character);
}

KeptMessages keep_messages(chat::SessionStore& store, chat::ChatSession& session,
                           const std::vector<chat::ChatMessage>& messages) {
    auto [stored, absorbed] = store.append_messages(session, messages);
    if (!stored) {
        session.messages.insert(session.messages.end(), messages.begin(), messages.end());
        return {};
    }
    session = std::move(*stored);
    return {true, absorbed};
}

void keep_saved(chat::SessionStore& store, chat::ChatSession& session,
                const std::vector<chat::ChatMessage>& messages) {
    if (!keep_messages(store, session, messages).stored)
        store.save(session);
}

json::Json turn_request(const ConfigView& config, const chat::ChatSettings& settings,
                        const chat::PromptBuilder& builder, const chat::ChatSession& session,
                        const QString& character_id, const QString& text,
                        const std::filesystem::path& memory_file) {
    std::vector<chat::ChatMessage> history = session.messages;
    if (!history.empty())
        history.pop_back();
    return builder.build_messages(settings, character_id.toStdString(), history, text.toStdString(),
                                  prompt_turn_for(config.data(), memory_file));
}

QString send_turn(chat::ChatService& service, const ConfigView& config,
                  chat::ChatSettings& settings, const json::Json& messages) {
    chat::ProviderConfig entry = settings.active_config();
    entry.api_key = config.resolve_api_key(entry);
    const QString id = QUuid::createUuid().toString(QUuid::Id128);
    service.send(messages, entry, id.toStdString());
    return id;
}

QString last_user_text(const chat::ChatSession& session) {
    for (auto it = session.messages.rbegin(); it != session.messages.rend(); ++it) {
        if (it->role == "user")
            return QString::fromStdString(it->content);
    }
    return {};
}

std::filesystem::path chat_memory_file(const ConfigView& config, const QString& character_id) {
    return chat::memory_path(config.dir(), config.instance_id(), character_id.toStdString());
}

void install_memory_extraction(chat::ChatService& service, std::shared_ptr<ConfigView> config,
                               const std::filesystem::path& memory_file) {
    service.memory_extract_hook = memory_extract_hook_for(
        [config = std::move(config)] { return config->data(); }, memory_file);
}

QString run_remember_command(const std::filesystem::path& memory_file,
                             const chat::RememberCommand& command) {
    const QString body = QString::fromStdString(command.body);
    MemoryWrite outcome = MemoryWrite::busy;
    if (!body.isEmpty()) {
        chat::ChatMemory memory(memory_file);
        outcome = outcome_of(memory.add(command, "manual"));
    }
    return remember_reply(body, outcome);
}

QString pin_to_memory(const std::filesystem::path& memory_file, const QString& text) {
    const std::string trimmed = text.trimmed().toStdString();
    if (trimmed.empty())
        return {};
    chat::ChatMemory memory(memory_file);
    return pin_notice(outcome_of(memory.add(trimmed, "manual")));
}

SettingReader config_setting_reader(std::shared_ptr<ConfigView> config) {
    return [config = std::move(config)](std::string_view key, const json::Json& fallback) {
        return config->get(key, fallback);
    };
}

void persist_chat_choice(ConfigView& config, std::string_view key, bool on) {
    config.set(key, on);
    config.save();
}

ChatTurnNotices::ChatTurnNotices(QWidget* window, std::shared_ptr<ConfigView> config,
                                 ChatNotifier notifier, std::function<void()> auth_callback,
                                 std::function<void()> present)
    : window_(window),
      config_(std::move(config)),
      notifier_(std::move(notifier)),
      auth_callback_(std::move(auth_callback)),
      present_(std::move(present)) {}

void ChatTurnNotices::send(const QString& title, const QString& message,
                           std::function<void()> on_click) {
    if (!notifier_ || !read_setting(*config_, keys::SYSTEM_NOTIFICATIONS_ENABLED) ||
        (window_ && window_->isActiveWindow()))
        return;
    if (!on_click) {
        on_click = [window = window_, present = present_] {
            if (window && present)
                present();
        };
    }
    try {
        notifier_(title, message, std::move(on_click));
    } catch (const std::exception& error) {
        log::error(std::string("系统通知发送失败: ") + error.what());
    }
}

void ChatTurnNotices::reply_done() {
    send(QStringLiteral("对话完成"), QStringLiteral("AI 已回复完成，点击查看。"));
}

void ChatTurnNotices::reply_failed(const QString& error) {
    if (is_authorization_error(error)) {
        send(QStringLiteral("需要授权"),
             QStringLiteral("模型服务返回认证失败，点击打开 AI 设置检查 API Key。"),
             auth_callback_);
    } else {
        send(QStringLiteral("生成失败"),
             QStringLiteral("对话生成失败：") + text::left_chars(error, NOTICE_ERROR_CHARS));
    }
}

void set_chat_stays_on_top(QWidget& window, QAbstractButton& pin, bool on) {
    const bool visible = window.isVisible();
    const bool active = window.isActiveWindow();
    // Changing a window flag hides the window and may forget its place.
    const QRect geometry = window.geometry();
    window.setWindowFlag(Qt::WindowStaysOnTopHint, on);
    window.setGeometry(geometry);
    if (visible)
        window.show();
    if (active)
        window.activateWindow();
    const QSignalBlocker quiet(&pin);
    pin.setChecked(on);
}

void toggle_chat_stays_on_top(QWidget& window, QAbstractButton& pin, ConfigView& config) {
    const bool on = pin.isChecked();
    persist_chat_choice(config, keys::CHAT_ALWAYS_ON_TOP.name, on);
    set_chat_stays_on_top(window, pin, on);
}

void start_chat_stays_on_top(QWidget& window, QAbstractButton& pin, const ConfigView& config) {
    const bool on_top = read_setting(config, keys::CHAT_ALWAYS_ON_TOP);
    window.setWindowFlag(Qt::WindowStaysOnTopHint, on_top);
    pin.setChecked(on_top);
}

void sync_chat_stays_on_top(QWidget& window, QAbstractButton& pin, const ConfigView& config) {
    const bool on_top = read_setting(config, keys::CHAT_ALWAYS_ON_TOP);
    if (on_top != window.windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
        set_chat_stays_on_top(window, pin, on_top);
    } else {
        const QSignalBlocker quiet(&pin);
        pin.setChecked(on_top);
    }
}

void present_chat_window(QWidget& window, QWidget& input) {
    if (window.isMinimized())
        window.showNormal();
    else
        window.show();
    window.raise();
    window.activateWindow();
    input.setFocus(Qt::ActiveWindowFocusReason);
}

}  // namespace pet::chat_windows
