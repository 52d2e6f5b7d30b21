#include <QtCore/QUuid>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>

#include "pet/base/logging.h"
#include "pet/base/text_chars.h"
#include "pet/chat/chat_memory.h"
#include "pet/chat/chat_service.h"
#include "pet/chat/session_store.h"
#include "pet/chat_windows/chat_tool_button.h"
#include "pet/chat_windows/chat_turn_context.h"
#include "pet/chat_windows/chat_turn_texts.h"
#include "pet/chat_windows/classic_chat_composer.h"
#include "pet/chat_windows/classic_chat_window.h"
#include "pet/chat_windows/classic_message_bubble.h"
#include "pet/chat_windows/classic_timeline.h"
#include "pet/config/config_view.h"
#include "pet/config/typed_config_read.h"
#include "pet/config_schema/typed_keys.h"

// The classic window's turns: sending, memory commands, pinning, the
// streamed reply and its ends, and the desktop notices.
namespace pet::chat_windows::classic {

namespace {

namespace keys = config::keys;

constexpr int ACTIVITY_STATUS_CHARS = 30;
constexpr int NOTICE_ERROR_CHARS = 100;

QString to_q(const std::string& text) {
    return QString::fromStdString(text);
}

chat::ChatMessage message_of(const char* role, const QString& content) {
    chat::ChatMessage message;
    message.role = role;
    message.content = content.toStdString();
    return message;
}

}  // namespace

void ChatWindow::send_message() {
    if (service_->busy()) {
        service_->stop();
        return;
    }
    const QString text = composer_->input()->toPlainText().trimmed();
    if (text.isEmpty())
        return;
    if (const auto command = chat::parse_remember_command(text.toStdString())) {
        composer_->input()->clear();
        handle_remember_command(text, *command);
        return;
    }
    composer_->input()->clear();
    auto [stored, absorbed] = store_->append_message(session_, message_of("user", text));
    if (!stored) {
        session_.messages.push_back(message_of("user", text));
        timeline_->add(QStringLiteral("user"), text);
    } else if (absorbed) {
        session_ = std::move(*stored);
        load_timeline();
        refresh_sessions();
    } else {
        session_ = std::move(*stored);
        timeline_->add(QStringLiteral("user"), text);
    }
    last_user_text_ = text;
    begin_generation(text);
}

void ChatWindow::begin_generation(const QString& text) {
    reply_ = timeline_->add(QStringLiteral("assistant"), QString());
    reply_->set_state(QStringLiteral("streaming"));
    connect(reply_, &MessageBubble::retry_requested, this, &ChatWindow::retry_last);
    streamed_.clear();
    store_->save(session_);

    chat::ProviderConfig entry = settings_.active_config();
    entry.api_key = config_->resolve_api_key(entry);
    std::vector<chat::ChatMessage> history = session_.messages;
    if (!history.empty())
        history.pop_back();
    const json::Json messages =
        builder_.build_messages(settings_, character_id_.toStdString(), history, text.toStdString(),
                                prompt_turn_for(config_->data(), memory_file()));
    active_id_ = QUuid::createUuid().toString(QUuid::Id128);
    service_->send(messages, entry, active_id_.toStdString());
    timeline_->scroll_to_bottom();
}

void ChatWindow::retry_last() {
    if (service_->busy())
        return;
    QString text = last_user_text_;
    if (text.isEmpty()) {
        for (auto it = session_.messages.rbegin(); it != session_.messages.rend(); ++it) {
            if (it->role == "user") {
                text = to_q(it->content);
                break;
            }
        }
    }
    if (text.isEmpty())
        return;
    if (reply_)
        timeline_->remove_bubble(reply_);
    begin_generation(text);
}

void ChatWindow::handle_remember_command(const QString& typed,
                                         const chat::RememberCommand& command) {
    const QString body = to_q(command.body);
    MemoryWrite outcome = MemoryWrite::busy;
    if (!body.isEmpty()) {
        chat::ChatMemory memory(memory_file());
        const auto added = memory.add(command, "manual");
        outcome = memory_write_of(added ? std::optional<bool>(added->second) : std::nullopt);
    }
    const QString reply = remember_reply(body, outcome);
    const std::vector<chat::ChatMessage> turn = {message_of("user", typed),
                                                 message_of("assistant", reply)};
    auto [stored, absorbed] = store_->append_messages(session_, turn);
    if (stored && absorbed) {
        session_ = std::move(*stored);
        load_timeline();
    } else {
        if (stored)
            session_ = std::move(*stored);
        else
            session_.messages.insert(session_.messages.end(), turn.begin(), turn.end());
        timeline_->add(QStringLiteral("user"), typed);
        timeline_->add(QStringLiteral("assistant"), reply);
    }
    timeline_->scroll_to_bottom();
}

void ChatWindow::on_bubble_created(MessageBubble* bubble) {
    connect(bubble, &MessageBubble::pin_requested, this, [this, bubble] { pin_bubble(bubble); });
    style_avatar(bubble);
}

void ChatWindow::pin_bubble(MessageBubble* bubble) {
    const std::string text = bubble->content().trimmed().toStdString();
    if (text.empty())
        return;
    chat::ChatMemory memory(memory_file());
    const auto added = memory.add(text, "manual");
    composer_->flash_notice(
        pin_notice(memory_write_of(added ? std::optional<bool>(added->second) : std::nullopt)));
}

void ChatWindow::append_look_sync(const QString& user_text, const QString& reply) {
    if (service_->busy())
        return;
    const std::vector<chat::ChatMessage> turn = {message_of("user", user_text),
                                                 message_of("assistant", reply)};
    auto [stored, absorbed] = store_->append_messages(session_, turn);
    if (stored) {
        session_ = std::move(*stored);
    } else {
        session_.messages.insert(session_.messages.end(), turn.begin(), turn.end());
        store_->save(session_);
    }
    if (isVisible()) {
        load_timeline();
        refresh_sessions();
        timeline_->scroll_to_bottom();
    }
}

// --- the streamed reply --------------------------------------------------

void ChatWindow::set_status(const QString& text, const char* dot_state) {
    status_label_->setText(text);
    if (dot_state != nullptr) {
        status_dot_->setProperty("state", QString::fromLatin1(dot_state));
        modern::repolish_chat_widget(status_dot_);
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
    // Reasoning and activity only tell what the model is doing until its
    // answer starts; neither is shown nor kept.
    if (id != active_id_ || !streamed_.isEmpty())
        return;
    if (kind == QLatin1String("reasoning"))
        set_status(QStringLiteral("深度思考中…"), nullptr);
    else
        set_status(text::left_chars(text.trimmed(), ACTIVITY_STATUS_CHARS), nullptr);
}

void ChatWindow::on_delta(const QString& id, const QString& text) {
    if (id != active_id_)
        return;
    const bool at_bottom = timeline_->near_bottom();
    streamed_ += text;
    if (reply_) {
        reply_->set_content(streamed_);
        reply_->set_state(QStringLiteral("streaming"));
    }
    set_status(QStringLiteral("生成中…"), nullptr);
    link_.streaming(streamed_);
    if (at_bottom)
        timeline_->scroll_to_bottom();
}

void ChatWindow::on_finished(const QString& id, const QString& text) {
    if (id != active_id_)
        return;
    const bool at_bottom = timeline_->near_bottom();
    if (reply_) {
        reply_->set_content(text);
        reply_->set_state(QStringLiteral("normal"));
    }
    const chat::ChatMessage message = message_of("assistant", text);
    auto [stored, absorbed] = store_->append_message(session_, message);
    if (stored) {
        session_ = std::move(*stored);
    } else {
        session_.messages.push_back(message);
        store_->save(session_);
    }
    refresh_sessions();
    reset_ready();
    link_.success();
    show_system_notice(QStringLiteral("对话完成"), QStringLiteral("AI 已回复完成，点击查看。"));
    if (at_bottom)
        timeline_->scroll_to_bottom();
}

void ChatWindow::on_error(const QString& id, const QString& text) {
    if (id != active_id_)
        return;
    if (reply_) {
        reply_->set_content(QStringLiteral("请求失败：") + text, false);
        reply_->set_state(QStringLiteral("error"));
    }
    reset_ready();
    link_.error(text);
    if (is_authorization_error(text)) {
        std::function<void()> open_settings = auth_callback_;
        show_system_notice(QStringLiteral("需要授权"),
                           QStringLiteral("模型服务返回认证失败，点击打开 AI 设置检查 API Key。"),
                           open_settings);
    } else {
        show_system_notice(
            QStringLiteral("生成失败"),
            QStringLiteral("对话生成失败：") + text::left_chars(text, NOTICE_ERROR_CHARS));
    }
    timeline_->scroll_to_bottom();
}

void ChatWindow::on_stopped(const QString& id) {
    if (id != active_id_)
        return;
    if (reply_) {
        if (!streamed_.isEmpty()) {
            reply_->set_content(streamed_);
            reply_->set_state(QStringLiteral("stopped"));
        } else {
            timeline_->remove_bubble(reply_);
        }
    }
    reset_ready();
}

void ChatWindow::reset_ready() {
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

void ChatWindow::show_system_notice(const QString& title, const QString& message,
                                    std::function<void()> on_click) {
    if (!notifier_ || !read_setting(*config_, keys::SYSTEM_NOTIFICATIONS_ENABLED) ||
        isActiveWindow())
        return;
    if (!on_click) {
        on_click = [window = QPointer<ChatWindow>(this)] {
            if (window)
                window->present();
        };
    }
    try {
        notifier_(title, message, std::move(on_click));
    } catch (const std::exception& error) {
        log::error(std::string("系统通知发送失败: ") + error.what());
    }
}

}  // namespace pet::chat_windows::classic
