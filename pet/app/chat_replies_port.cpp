#include "pet/app/chat_replies_port.h"

#include <QtCore/QPointer>

#include <exception>
#include <memory>
#include <vector>

#include "pet/base/logging.h"
#include "pet/base/text_chars.h"
#include "pet/chat/extraction_runner.h"
#include "pet/chat/memory_hit_queue.h"
#include "pet/chat/session_store.h"
#include "pet/chat/session_writer.h"

namespace pet::app {

ChatRepliesPort::ChatRepliesPort(LookTargetSource look_target, InterpretSources interpret)
    : look_target_(std::move(look_target)), interpret_(std::move(interpret)) {}

// The controller goes before the host it presents on.
ChatRepliesPort::~ChatRepliesPort() {
    interpreter_.reset();
}

std::function<void(const QStringList&)> ChatRepliesPort::make_file_interpret_offer() {
    if (!interpreter_) {
        interpret_host_ = std::make_unique<ProxyInterpretHost>(interpret_.config, interpret_.proxy);
        interpreter_ = std::make_unique<file_interpret::FileInterpretController>(*interpret_host_);
    }
    return [controller = QPointer<file_interpret::FileInterpretController>(interpreter_.get())](
               const QStringList& paths) {
        if (controller) {
            controller->offer(paths);
        }
    };
}

void ChatRepliesPort::subscribe_replies(std::function<void(const std::string&)> listener) {
    remove_reply_listener();
    if (!listener) {
        return;
    }
    listener_ =
        std::make_shared<const std::function<void(const std::string&)>>(std::move(listener));
    chat::ChatService::register_global_finished(listener_);
}

void ChatRepliesPort::remove_reply_listener() {
    if (listener_) {
        chat::ChatService::unregister_global_finished(listener_);
        listener_.reset();
    }
}

void ChatRepliesPort::flush_memory_hits(double budget_s) {
    chat::flush_pending_hits(budget_s);
}

bool ChatRepliesPort::stop_memory_extraction(double budget_s) {
    return chat::ExtractionRunner::process_wide().quit(budget_s);
}

bool ChatRepliesPort::close_session_writers(double bound_s) {
    return chat::close_all_writers(bound_s, true);
}

bool ChatRepliesPort::open_quick_chat(PetHost* host) {
    auto* overlay = dynamic_cast<OverlayShellPort*>(host);
    return overlay != nullptr && overlay->open_quick_chat();
}

void ChatRepliesPort::sync_look_to_chat(const std::string& question, const std::string& reply) {
    if (text::trimmed(reply).empty() || !look_target_) {
        return;
    }
    try {
        const std::optional<LookSessionTarget> target = look_target_();
        if (!target) {
            return;
        }
        chat::ChatMessage asked;
        asked.role = "user";
        asked.content = question;
        chat::ChatMessage answered;
        answered.role = "assistant";
        answered.content = reply;
        chat::SessionStore store(target->config_dir, target->instance_id);
        chat::append_to_newest_session(store, target->character_id, target->provider_id,
                                       target->system_prompt, {asked, answered});
    } catch (const std::exception& e) {
        log::warning(std::string("同步识屏问答到会话记录失败: ") + e.what());
    }
}

}  // namespace pet::app
