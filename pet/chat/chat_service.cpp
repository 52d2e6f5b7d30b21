#include "pet/chat/chat_service.h"

#include <algorithm>

#include <QtCore/QCoreApplication>
#include <QtCore/QUuid>

#include "pet/base/logging.h"
#include "pet/chat/chat_message.h"
#include "pet/chat/chat_worker.h"

namespace pet::chat {

namespace {

std::vector<FinishedListener>& global_listeners() {
    static std::vector<FinishedListener> listeners;
    return listeners;
}

}  // namespace

std::optional<std::string> extraction_text_of(const Json& messages) {
    if (!messages.is_array()) {
        return std::nullopt;
    }
    for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
        if (!it->is_object() || it->value("role", Json()) != "user") {
            continue;
        }
        // Only this message: an earlier question must never be paired with
        // the reply to a new one.
        const Json content = it->value("content", Json());
        std::string text;
        if (content.is_string()) {
            text = content.get<std::string>();
        } else if (content.is_array()) {
            for (const Json& part : content) {
                if (part.is_object() && part.value("type", Json()) == "text" &&
                    part.value("text", Json()).is_string()) {
                    const std::string piece = part["text"].get<std::string>();
                    if (!piece.empty()) {
                        text += text.empty() ? piece : "\n" + piece;
                    }
                }
            }
        }
        return text.empty() ? std::nullopt : std::optional<std::string>(text);
    }
    return std::nullopt;
}

ChatService::ChatService(std::shared_ptr<const OpenAICompatibleProvider> provider, QObject* parent)
    : QObject(parent),
      provider_(provider ? std::move(provider)
                         : std::make_shared<const OpenAICompatibleProvider>()) {
    if (QCoreApplication* app = QCoreApplication::instance()) {
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { shutdown(); });
    }
}

ChatService::~ChatService() {
    detached_ = true;
    shutdown();
    for (ChatWorker* worker : workers_) {
        // Its signals no longer reach this object; the thread deletes its
        // worker once it ends (connected in `send`).
        worker->disconnect(this);
    }
}

std::string ChatService::send(const Json& messages, const ProviderConfig& config,
                              const std::optional<std::string>& request_id) {
    stop();
    const QString id = QString::fromStdString(request_id ? *request_id : new_record_id());
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    auto* worker = new ChatWorker(provider_, messages, config, cancel);
    current_id_ = id;
    current_cancel_ = cancel;
    current_worker_ = worker;
    extraction_text_ = extraction_text_of(messages);
    extraction_config_ = config;
    // The caller's web-search record may be gone when the hook runs; the
    // extraction never searches.
    extraction_config_->web_search = nullptr;
    workers_.push_back(worker);

    connect(
        worker, &ChatWorker::delta_received, this,
        [this, id](const QString& text) {
            if (passes(id)) {
                emit delta(id, text);
            }
        },
        Qt::QueuedConnection);
    connect(
        worker, &ChatWorker::activity_received, this,
        [this, id](const QString& kind, const QString& text) {
            if (passes(id)) {
                emit activity(id, kind, text);
            }
        },
        Qt::QueuedConnection);
    connect(
        worker, &ChatWorker::completed, this,
        [this, id](const QString& reply) { on_finished(id, reply); }, Qt::QueuedConnection);
    connect(
        worker, &ChatWorker::failed, this,
        [this, id](const QString& message) {
            if (passes(id)) {
                emit error(id, message);
            }
        },
        Qt::QueuedConnection);
    connect(
        worker, &ChatWorker::stopped_by_user, this,
        [this, id] {
            if (passes(id)) {
                emit stopped(id);
            }
        },
        Qt::QueuedConnection);
    connect(
        worker, &QThread::finished, this, [this, worker] { forget_worker(worker); },
        Qt::QueuedConnection);
    // The documented way for a thread object to go once its thread ended.
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);

    emit started(id);
    worker->start();
    return id.toStdString();
}

void ChatService::stop() {
    if (current_worker_ != nullptr) {
        current_worker_->cancel();
    } else if (current_cancel_) {
        current_cancel_->store(true);
    }
}

bool ChatService::busy() const {
    return current_worker_ != nullptr && current_worker_->isRunning();
}

bool ChatService::has_running_workers() const {
    return std::any_of(workers_.begin(), workers_.end(),
                       [](const ChatWorker* worker) { return worker->isRunning(); });
}

void ChatService::detach() {
    detached_ = true;
    stop();
}

bool ChatService::shutdown() {
    stop();
    for (ChatWorker* worker : workers_) {
        worker->cancel();
        if (worker->isRunning()) {
            worker->wait(SHUTDOWN_WAIT_MS);
        }
    }
    return !has_running_workers();
}

void ChatService::register_global_finished(const FinishedListener& listener) {
    auto& listeners = global_listeners();
    if (listener && std::find(listeners.begin(), listeners.end(), listener) == listeners.end()) {
        listeners.push_back(listener);
    }
}

void ChatService::unregister_global_finished(const FinishedListener& listener) {
    auto& listeners = global_listeners();
    listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
}

bool ChatService::passes(const QString& id) const {
    return !detached_ && current_id_ == id;
}

void ChatService::on_finished(const QString& id, const QString& reply) {
    if (!passes(id)) {
        return;
    }
    emit finished(id, reply);
    const std::string text = reply.toStdString();
    // A copy: a listener may register or remove listeners.
    const std::vector<FinishedListener> listeners = global_listeners();
    for (const FinishedListener& listener : listeners) {
        try {
            (*listener)(text);
        } catch (const std::exception& failure) {
            log::warning(std::string("回复完成监听器异常（已忽略）: ") + failure.what());
        } catch (...) {
            log::warning("回复完成监听器异常（已忽略）");
        }
    }
    run_memory_hook(text);
}

void ChatService::run_memory_hook(const std::string& reply) {
    if (!memory_extract_hook || !extraction_text_ || extraction_text_->empty() ||
        !extraction_config_) {
        return;
    }
    try {
        memory_extract_hook(*extraction_text_, reply, provider_, *extraction_config_);
    } catch (const std::exception& failure) {
        log::warning(std::string("记忆提炼 hook 异常（已静默）: ") + failure.what());
    } catch (...) {
        log::warning("记忆提炼 hook 异常（已静默）");
    }
}

void ChatService::forget_worker(ChatWorker* worker) {
    workers_.erase(std::remove(workers_.begin(), workers_.end(), worker), workers_.end());
    if (current_worker_ == worker) {
        current_worker_ = nullptr;
        current_cancel_.reset();
    }
    if (!has_running_workers()) {
        emit workers_ended();
    }
}

}  // namespace pet::chat
