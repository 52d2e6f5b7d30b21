// One chat request on a thread of its own: streams the answer through the
// provider and reports each piece, then exactly one of completed, failed
// and stopped_by_user. The QThread object lives on the GUI thread; its
// signals are emitted from the request's thread.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include <QtCore/QString>
#include <QtCore/QThread>

#include "pet/chat/chat_provider.h"

namespace pet::chat {

class ChatWorker : public QThread {
    Q_OBJECT

  public:
    // The worker keeps its own copy of the entry and of the web-search
    // settings it points at, so the caller's records may go meanwhile.
    ChatWorker(std::shared_ptr<const OpenAICompatibleProvider> provider, Json messages,
               const ProviderConfig& config, std::shared_ptr<std::atomic<bool>> cancel);

    // Sets the cancel flag and closes the open responses (any thread).
    void cancel();

  signals:
    void delta_received(const QString& text);
    void activity_received(const QString& kind, const QString& text);
    void completed(const QString& text);
    void failed(const QString& message);
    void stopped_by_user();

  protected:
    void run() override;

  private:
    const std::shared_ptr<const OpenAICompatibleProvider> provider_;
    const Json messages_;
    std::optional<WebSearchSettings> web_search_;
    ProviderConfig config_;
    const std::shared_ptr<std::atomic<bool>> cancel_;
    ResponseHolder responses_;
};

}  // namespace pet::chat
