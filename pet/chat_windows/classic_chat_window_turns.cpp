#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>

#include "pet/base/text_chars.h"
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

constexpr int ACTIVITY_STATUS_CHARS = 30;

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
    if (keep_messages(*store_, session_, {chat_message_of("user", text)}).absorbed) {
        load_timeline();
        refresh_sessions();
    } else {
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

    const json::Json messages =
        turn_request(*config_, settings_, builder_, session_, character_id_, text, memory_file());
    active_id_ = send_turn(*service_, *config_, settings_, messages);
    timeline_->scroll_to_bottom();
}

void ChatWindow::retry_last() {
    if (service_->busy())
        return;
    const QString text = last_user_text_.isEmpty() ? last_user_text(session_) : last_user_text_;
    if (text.isEmpty())
        return;
    if (reply_)
        timeline_->remove_bubble(reply_);
    begin_generation(text);
}

void ChatWindow::handle_remember_command(const QString& typed,
                                         const chat::RememberCommand& command) {
    const QString reply = run_remember_command(memory_file(), command);
    if (keep_messages(*store_, session_,
                      {chat_message_of("user", typed), chat_message_of("assistant", reply)})
            .absorbed) {
        load_timeline();
    } else {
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
    const QString notice = pin_to_memory(memory_file(), bubble->content());
    if (!notice.isEmpty())
        composer_->flash_notice(notice);
}

void ChatWindow::append_look_sync(const QString& user_text, const QString& reply) {
    if (service_->busy())
        return;
    keep_saved(*store_, session_,
               {chat_message_of("user", user_text), chat_message_of("assistant", reply)});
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
    const chat::ChatMessage message = chat_message_of("assistant", text);
    keep_saved(*store_, session_, {message});
    refresh_sessions();
    reset_ready();
    link_.success();
    notices_.reply_done();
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
    notices_.reply_failed(text);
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

}  // namespace pet::chat_windows::classic
