#include "pet/chat/chat_reply_reader.h"

#include <QtCore/QTimer>

#include <exception>

#include "pet/base/logging.h"
#include "pet/base/text_chars.h"

namespace pet::chat {

namespace {

std::string failure_text(const std::exception* error) {
    return error ? std::string(": ") + error->what() : std::string();
}

}  // namespace

ChatReplyReader::ChatReplyReader(Hooks hooks, int interval_ms, int max_chars)
    : hooks_(std::move(hooks)),
      interval_ms_(interval_ms),
      max_chars_(max_chars),
      self_(std::make_shared<ChatReplyReader*>(this)) {
    if (!hooks_.schedule) {
        hooks_.schedule = [](int ms, std::function<void()> call) {
            QTimer::singleShot(ms, std::move(call));
        };
    }
}

ChatReplyReader::~ChatReplyReader() {
    stop();
}

bool ChatReplyReader::enabled() const {
    try {
        return hooks_.enabled && hooks_.enabled();
    } catch (const std::exception& error) {
        log::warning("读取「助手回复朗读」开关失败，按关闭处理" + failure_text(&error));
    } catch (...) {
        log::warning("读取「助手回复朗读」开关失败，按关闭处理");
    }
    return false;
}

bool ChatReplyReader::start() {
    if (subscribed_) {
        return false;
    }
    if (!listener_) {
        const std::weak_ptr<ChatReplyReader*> weak = self_;
        listener_ = std::make_shared<const std::function<void(const std::string&)>>(
            [weak](const std::string& reply) {
                if (const auto self = weak.lock()) {
                    (*self)->feed(reply);
                }
            });
    }
    ChatService::register_global_finished(listener_);
    subscribed_ = true;
    return true;
}

void ChatReplyReader::stop() {
    ++generation_;
    pump_scheduled_ = false;
    if (subscribed_) {
        try {
            ChatService::unregister_global_finished(listener_);
        } catch (const std::exception& error) {
            log::warning("退订「助手回复朗读」失败" + failure_text(&error));
        }
    }
    subscribed_ = false;
    queue_.clear();
}

void ChatReplyReader::feed(const std::string& reply) {
    if (!enabled()) {
        return;
    }
    const QStringList sentences = split_sentences(QString::fromStdString(reply), max_chars_);
    if (sentences.isEmpty()) {
        return;
    }
    queue_.assign(sentences.begin(), sentences.end());
    pump();
}

void ChatReplyReader::pump() {
    pump_scheduled_ = false;
    if (!enabled()) {
        queue_.clear();
        return;
    }
    if (queue_.empty()) {
        return;
    }
    bool idle = true;
    try {
        idle = !hooks_.channel_idle || hooks_.channel_idle();
    } catch (const std::exception& error) {
        // What the channel cannot tell does not hold the reading up.
        log::warning("读取语音通道状态失败" + failure_text(&error));
    }
    if (!idle) {
        schedule_pump();
        return;
    }
    const QString sentence = queue_.front();
    queue_.pop_front();
    try {
        if (hooks_.speak) {
            hooks_.speak(sentence.toStdString());
        }
    } catch (const std::exception& error) {
        log::warning("送朗读句失败：" + text::left_chars(sentence, 20).toStdString() +
                     failure_text(&error));
    }
    if (!queue_.empty()) {
        schedule_pump();
    }
}

void ChatReplyReader::schedule_pump() {
    if (pump_scheduled_) {
        return;
    }
    pump_scheduled_ = true;
    const std::uint64_t generation = generation_;
    const std::weak_ptr<ChatReplyReader*> weak = self_;
    hooks_.schedule(interval_ms_, [weak, generation] {
        const auto self = weak.lock();
        if (self && (*self)->generation_ == generation) {
            (*self)->pump();
        }
    });
}

}  // namespace pet::chat
