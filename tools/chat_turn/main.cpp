// chat_turn [--stop-after-ms N] [--new-session] TEXT...
//
// Sends each text as one request through the chat engine, with the default
// system prompt, to the active provider of the pet's configuration (the
// data folder under XDG_CONFIG_HOME, the key from the credential store or
// the configuration). Answer pieces go to stdout as they arrive, activity
// lines (the model's reasoning) to stderr. Exit 0 when every request
// finished; else 1 with the error on stderr. --stop-after-ms N stops a
// request N ms after its first piece. Each finished turn (the text and its
// answer) is appended to the character's newest chat session, or to a new
// one with --new-session or when the character has none.
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>

#include "pet/chat/chat_message.h"
#include "pet/chat/chat_service.h"
#include "pet/chat/session_store.h"
#include "pet/config/config.h"

namespace {

struct Options {
    std::optional<int> stop_after_ms;
    bool new_session = false;
    std::vector<std::string> texts;
};

std::optional<Options> parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--stop-after-ms") {
            if (i + 1 >= argc) {
                return std::nullopt;
            }
            try {
                options.stop_after_ms = std::stoi(argv[++i]);
            } catch (const std::exception&) {
                return std::nullopt;
            }
            if (*options.stop_after_ms < 0) {
                return std::nullopt;
            }
        } else if (arg == "--new-session") {
            options.new_session = true;
        } else {
            options.texts.push_back(arg);
        }
    }
    if (options.texts.empty()) {
        return std::nullopt;
    }
    return options;
}

enum class Outcome { Finished, Failed, Stopped };

pet::chat::ChatMessage turn_message(const char* role, const std::string& content) {
    pet::chat::ChatMessage message;
    message.role = role;
    message.content = content;
    return message;
}

// Keeps one finished turn in the session this run continues: the first
// turn finds the character's newest session or starts one (always with
// `start_new`), the later ones append to it.
void keep_turn(pet::chat::SessionStore& store, std::optional<pet::chat::ChatSession>& session,
               bool start_new, const pet::Config& config, const pet::chat::ChatSettings& settings,
               const std::string& text, const std::string& answer) {
    const std::vector<pet::chat::ChatMessage> turn = {turn_message("user", text),
                                                      turn_message("assistant", answer)};
    if (session) {
        if (auto synced = store.append_messages(*session, turn).first) {
            session = std::move(synced);
            return;
        }
    }
    const pet::json::Json character = config.get("character");
    session = pet::chat::append_to_newest_session(
        store, character.is_string() ? character.get<std::string>() : std::string(),
        settings.active_provider, settings.default_system_prompt, turn, start_new && !session);
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Options> options = parse(argc, argv);
    if (!options) {
        std::cerr << "用法: chat_turn [--stop-after-ms N] [--new-session] 文本...\n";
        return 2;
    }
    QCoreApplication app(argc, argv);

    pet::Config config(std::nullopt, std::string());
    pet::chat::ChatSettings settings = config.chat_settings();
    pet::chat::ProviderConfig entry = settings.active_config();
    entry.api_key = config.resolve_api_key(entry);

    pet::chat::SessionStore store(config.dir(), config.instance_id());
    std::optional<pet::chat::ChatSession> session;
    pet::chat::ChatService service;
    for (const std::string& text : options->texts) {
        std::string answer;
        const pet::json::Json messages = {
            {{"role", "system"}, {"content", settings.default_system_prompt}},
            {{"role", "user"}, {"content", text}},
        };
        QEventLoop loop;
        Outcome outcome = Outcome::Failed;
        QString failure;
        bool first_piece = true;
        QTimer stop_timer;
        stop_timer.setSingleShot(true);
        QObject::connect(&stop_timer, &QTimer::timeout, &service, [&] { service.stop(); });
        const std::string id = pet::chat::new_record_id();
        const QString wanted = QString::fromStdString(id);

        QObject::connect(&service, &pet::chat::ChatService::delta, &loop,
                         [&](const QString& request, const QString& piece) {
                             if (request != wanted) {
                                 return;
                             }
                             std::cout << piece.toStdString() << std::flush;
                             answer += piece.toStdString();
                             if (first_piece && options->stop_after_ms) {
                                 stop_timer.start(*options->stop_after_ms);
                             }
                             first_piece = false;
                         });
        QObject::connect(&service, &pet::chat::ChatService::activity, &loop,
                         [&](const QString& request, const QString& kind, const QString& line) {
                             if (request == wanted) {
                                 std::cerr << kind.toStdString() << ": " << line.toStdString()
                                           << std::endl;
                             }
                         });
        QObject::connect(&service, &pet::chat::ChatService::finished, &loop,
                         [&](const QString& request, const QString&) {
                             if (request == wanted) {
                                 outcome = Outcome::Finished;
                                 loop.quit();
                             }
                         });
        QObject::connect(&service, &pet::chat::ChatService::error, &loop,
                         [&](const QString& request, const QString& message) {
                             if (request == wanted) {
                                 outcome = Outcome::Failed;
                                 failure = message;
                                 loop.quit();
                             }
                         });
        QObject::connect(&service, &pet::chat::ChatService::stopped, &loop,
                         [&](const QString& request) {
                             if (request == wanted) {
                                 outcome = Outcome::Stopped;
                                 loop.quit();
                             }
                         });
        service.send(messages, entry, id);
        loop.exec();
        std::cout << std::endl;
        if (outcome == Outcome::Failed) {
            std::cerr << "错误: " << failure.toStdString() << std::endl;
        } else if (outcome == Outcome::Stopped) {
            std::cerr << "已停止" << std::endl;
        }
        if (outcome != Outcome::Finished) {
            service.shutdown();
            pet::chat::close_all_writers(10.0, true);
            return 1;
        }
        keep_turn(store, session, options->new_session, config, settings, text, answer);
    }
    service.shutdown();
    return pet::chat::close_all_writers(10.0, true) ? 0 : 1;
}
