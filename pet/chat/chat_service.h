// The one object through which a chat front-end runs a model request: one
// request at a time on a worker thread, its streamed reply passed back on
// the GUI thread as signals stamped with the request's id, a stop that
// works at once, the process-wide reply-finished listeners and the
// front-end's memory extraction hook.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QtCore/QObject>
#include <QtCore/QString>

#include "pet/chat/chat_provider.h"

namespace pet::chat {

class ChatWorker;

// A listener of every finished reply in the process; registered and
// removed by this pointer.
using FinishedListener = std::shared_ptr<const std::function<void(const std::string& reply)>>;

// (user text, reply, provider, provider entry).
using MemoryExtractHook = std::function<void(
    const std::string& user_text, const std::string& reply,
    const std::shared_ptr<const OpenAICompatibleProvider>& provider, const ProviderConfig& config)>;

class ChatService : public QObject {
    Q_OBJECT

  public:
    // Without a provider a new OpenAICompatibleProvider. When an
    // application object exists its about-to-quit runs `shutdown`.
    explicit ChatService(std::shared_ptr<const OpenAICompatibleProvider> provider = nullptr,
                         QObject* parent = nullptr);
    // Detaches and stops; a worker still running after its bound is kept
    // alive until its thread ends, never destroyed while it runs.
    ~ChatService() override;

    // Stops the previous request, then starts this one (request messages,
    // the entry with its key filled in). Gives the request id: the given
    // one, else 32 fresh hexadecimal digits. `started` is emitted before
    // this returns.
    std::string send(const Json& messages, const ProviderConfig& config,
                     const std::optional<std::string>& request_id = std::nullopt);
    // Asks the current request to stop; nothing when there is none.
    void stop();
    // The current worker's thread runs.
    bool busy() const;
    // Any worker's thread runs, a stopped one winding down too.
    bool has_running_workers() const;
    // From now on nothing is emitted; then `stop`.
    void detach();
    // Stops every worker and waits up to SHUTDOWN_WAIT_MS for each; true
    // when none runs afterwards.
    bool shutdown();

    static constexpr unsigned long SHUTDOWN_WAIT_MS = 1500;

    // The process-wide list of reply-finished listeners (GUI thread only).
    static void register_global_finished(const FinishedListener& listener);
    static void unregister_global_finished(const FinishedListener& listener);

    // Called after a finished reply with the text of the request's last
    // user message; unset by default.
    MemoryExtractHook memory_extract_hook;

    const std::shared_ptr<const OpenAICompatibleProvider>& provider() const { return provider_; }

  signals:
    void started(const QString& request_id);
    void delta(const QString& request_id, const QString& text);
    void activity(const QString& request_id, const QString& kind, const QString& text);
    void finished(const QString& request_id, const QString& reply);
    void error(const QString& request_id, const QString& message);
    void stopped(const QString& request_id);
    // A worker's thread ended and none is running any more; also after
    // `detach`, so an owner can wait for its last worker.
    void workers_ended();

  private:
    bool passes(const QString& id) const;
    void on_finished(const QString& id, const QString& reply);
    void run_memory_hook(const std::string& reply);
    void forget_worker(ChatWorker* worker);

    const std::shared_ptr<const OpenAICompatibleProvider> provider_;
    std::optional<QString> current_id_;
    std::shared_ptr<std::atomic<bool>> current_cancel_;
    ChatWorker* current_worker_ = nullptr;
    // Every worker whose thread has not finished; owned here.
    std::vector<ChatWorker*> workers_;
    bool detached_ = false;
    std::optional<std::string> extraction_text_;
    std::optional<ProviderConfig> extraction_config_;
};

// The text the memory extraction pairs with a reply: the content of the
// last user message (its text parts when it is a list), nothing when that
// message has no text.
std::optional<std::string> extraction_text_of(const Json& messages);

}  // namespace pet::chat
