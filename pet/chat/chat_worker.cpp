#include "pet/chat/chat_worker.h"

#include "pet/base/text_chars.h"

namespace pet::chat {

namespace {

constexpr const char* EMPTY_REPLY_TEXT = "模型未返回任何内容，请稍后重试或检查模型配置。";

}  // namespace

ChatWorker::ChatWorker(std::shared_ptr<const OpenAICompatibleProvider> provider, Json messages,
                       const ProviderConfig& config, std::shared_ptr<std::atomic<bool>> cancel)
    : provider_(std::move(provider)),
      messages_(std::move(messages)),
      config_(config),
      cancel_(std::move(cancel)) {
    if (config.web_search != nullptr) {
        web_search_ = *config.web_search;
    }
    config_.web_search = web_search_ ? &*web_search_ : nullptr;
}

void ChatWorker::cancel() {
    cancel_->store(true);
    responses_.close_all();
}

void ChatWorker::run() {
    std::string answer;
    try {
        provider_->stream(messages_, config_, *cancel_, &responses_, [&](const StreamItem& item) {
            if (cancel_->load()) {
                return;
            }
            if (const auto* event = std::get_if<StreamEvent>(&item)) {
                if (!event->text.empty()) {
                    emit activity_received(QString::fromStdString(event->kind),
                                           QString::fromStdString(event->text));
                }
                return;
            }
            const std::string& piece = std::get<std::string>(item);
            answer += piece;
            emit delta_received(QString::fromStdString(piece));
        });
    } catch (const std::exception& error) {
        if (cancel_->load()) {
            emit stopped_by_user();
        } else {
            emit failed(QString::fromStdString(error.what()));
        }
        return;
    } catch (...) {
        if (cancel_->load()) {
            emit stopped_by_user();
        } else {
            emit failed(QStringLiteral("未知错误"));
        }
        return;
    }
    if (cancel_->load()) {
        emit stopped_by_user();
    } else if (text::trimmed(answer).empty()) {
        emit failed(QString::fromUtf8(EMPTY_REPLY_TEXT));
    } else {
        emit completed(QString::fromStdString(answer));
    }
}

}  // namespace pet::chat
