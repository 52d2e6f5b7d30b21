// chat_turn [--stop-after-ms N] TEXT...
//
// Sends each text as one request through the chat engine, with the default
// system prompt, to the active provider of the pet's configuration (the
// data folder under XDG_CONFIG_HOME, the key from the credential store or
// the configuration), researching the web first when `chat.web_search` is
// on. Answer pieces go to stdout as they arrive, activity lines (the
// model's reasoning, the research steps) to stderr. Exit 0 when every request
// finished; else 1 with the error on stderr. --stop-after-ms N stops a
// request N ms after its first piece.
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
#include "pet/chat/secret_store.h"
#include "pet/config/config.h"

namespace {

struct Options {
    std::optional<int> stop_after_ms;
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
        std::cerr << "用法: chat_turn [--stop-after-ms N] 文本...\n";
        return 2;
    }
    QCoreApplication app(argc, argv);

    pet::Config config(std::nullopt, std::string());
    pet::chat::ChatSettings settings = config.chat_settings();
    pet::chat::ProviderConfig entry = settings.active_config();
    entry.api_key = config.resolve_api_key(entry);
    resolve_web_search_key(settings.web_search);

    pet::chat::ChatService service;
    for (const std::string& text : options->texts) {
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
            return 1;
        }
    }
    service.shutdown();
    return 0;
}
