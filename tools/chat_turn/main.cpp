// chat_turn [--stop-after-ms N] [--new-session] TEXT...
//
// Sends each text as one request through the chat engine to the active
// provider of the pet's configuration (the data folder under
// XDG_CONFIG_HOME, the key from the credential store or the configuration),
// researching the web first when `chat.web_search` is on. Answer pieces go
// to stdout as they arrive, activity lines (the model's reasoning, the
// research steps) to stderr. Exit 0 when every request finished; else 1 with
// the error on stderr. --stop-after-ms N stops a request N ms after its
// first piece. Each request is built as a chat window builds it
// (tools/chat_turn/turn_context.h), with the earlier texts of the
// character's newest session and their answers as history; each finished
// turn is appended to that session, or to a new one with --new-session or
// when the character has none. A remember command ("记住：…") is stored in the
// current character's memory and answered without a request; it is kept in
// the session as well.
#include <algorithm>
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
#include "pet/chat/remember_command.h"
#include "pet/chat/secret_store.h"
#include "pet/chat/session_writer.h"
#include "pet/chat_windows/chat_turn_context.h"
#include "pet/config/config.h"
#include "tools/chat_turn/remember_reply.h"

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

// A memory extraction is one small request; it gets this long to land
// before the driver exits.
constexpr double EXTRACTION_WAIT_SECONDS = 30.0;
constexpr double WRITERS_CLOSE_SECONDS = 10.0;
// The keyed search engines take their key resolved, as the entry does; the
// credential store is asked only when one of them will search.
void resolve_web_search_key(pet::chat::WebSearchSettings& web_search) {
    const auto& keyed = pet::chat::WEB_SEARCH_KEYED_ENGINES;
    if (web_search.enabled &&
        std::find(keyed.begin(), keyed.end(), web_search.engine) != keyed.end()) {
        pet::chat::SecretStore store;
        web_search.api_key = web_search.resolve_api_key(store);
    }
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
    resolve_web_search_key(settings.web_search);

    pet::chat_windows::ChatTurnContext context(config, settings, options->new_session);
    pet::chat::ChatService service;
    service.memory_extract_hook = context.extract_hook();
    for (const std::string& text : options->texts) {
        if (const auto command = pet::chat::parse_remember_command(text)) {
            const std::string answer = answer_remember_command(*command, context.memory_file());
            std::cout << answer << std::endl;
            context.record(text, answer);
            continue;
        }
        const pet::json::Json messages = context.messages_for(text);
        std::string reply;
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
                         [&](const QString& request, const QString& answer) {
                             if (request == wanted) {
                                 outcome = Outcome::Finished;
                                 reply = answer.toStdString();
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
            pet::chat_windows::ChatTurnContext::finish_memory_work(EXTRACTION_WAIT_SECONDS);
            pet::chat::close_all_writers(WRITERS_CLOSE_SECONDS, true);
            return 1;
        }
        context.record(text, reply);
    }
    service.shutdown();
    pet::chat_windows::ChatTurnContext::finish_memory_work(EXTRACTION_WAIT_SECONDS);
    return pet::chat::close_all_writers(WRITERS_CLOSE_SECONDS, true) ? 0 : 1;
}
