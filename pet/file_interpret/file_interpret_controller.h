// Reads the text files a pet just ate with the chat model, once the user
// agrees: a sticky question first, then one request in a new chat session
// named after the files, progress in the bubble while the answer streams,
// and the summary in the bubble and in the session. One interpretation at
// a time; file text leaves the machine only after "解读", only to the
// configured chat provider, and no memory is distilled from it.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "pet/chat/chat_session.h"

class QTimer;

namespace pet {
class ConfigView;
}

namespace pet::chat {
class ChatService;
class PromptBuilder;
class SessionStore;
}  // namespace pet::chat

namespace pet::file_interpret {

class InterpretHost;

extern const char* const CONFIRM_ALERT_ID;
inline constexpr int PROGRESS_BUBBLE_MS = 3500;
inline constexpr int PLAIN_BUBBLE_MS = 3200;
inline constexpr int ERROR_BUBBLE_MS = 6000;

enum class InterpretState { Idle, Awaiting, Running };

// The summary's bubble time: longer replies stay longer, within 6–20 s.
int summary_bubble_ms(const QString& reply);

struct FileInterpretDeps {
    // Each empty: the real one (a ChatService; a SessionStore over the
    // configuration's folder and instance; a PromptBuilder over the
    // program's characters; the steady clock in seconds; a QTimer).
    std::function<std::unique_ptr<chat::ChatService>()> make_service;
    std::function<std::unique_ptr<chat::SessionStore>(const ConfigView&)> make_store;
    std::shared_ptr<const chat::PromptBuilder> prompt_builder;
    std::function<double()> clock;
    // The heartbeat: started with its interval, then `heartbeat()` is due
    // every interval until stopped.
    std::function<void(int interval_ms)> start_heartbeat;
    std::function<void()> stop_heartbeat;
};

class FileInterpretController : public QObject {
    Q_OBJECT

  public:
    // `host` must outlive the controller.
    explicit FileInterpretController(InterpretHost& host, FileInterpretDeps deps = {},
                                     QObject* parent = nullptr);
    ~FileInterpretController() override;

    // The feeding's call with every dropped path: asks, or says why not.
    void offer(const QStringList& paths);
    // The question's two buttons.
    void confirm();
    void decline();
    void heartbeat();

    InterpretState state() const { return state_; }
    const QStringList& pending() const { return pending_; }
    const std::optional<chat::ChatSession>& session() const { return session_; }

  private:
    void start(const QStringList& files);
    chat::ChatService& service();
    void on_delta(const QString& request_id, const QString& text);
    void on_finished(const QString& request_id, const QString& reply);
    void on_error(const QString& request_id, const QString& message);
    void on_stopped(const QString& request_id);
    bool current(const QString& request_id) const;
    void end_request();
    void bubble(const QString& text, int duration_ms = PLAIN_BUBBLE_MS);
    double now() const;

    InterpretHost& host_;
    FileInterpretDeps deps_;
    std::unique_ptr<chat::ChatService> service_;
    std::unique_ptr<chat::SessionStore> store_;
    InterpretState state_ = InterpretState::Idle;
    QStringList pending_;
    std::optional<QString> request_id_;
    qsizetype received_ = 0;
    double started_at_ = 0.0;
    QString title_;
    std::optional<chat::ChatSession> session_;
    QTimer* timer_ = nullptr;
};

}  // namespace pet::file_interpret
