// What the conversation column's list refresh costs the GUI thread with
// 1,000 stored conversations: listing them through the session store,
// ordering and grouping, and building a row per conversation. It runs
// after every reply. Proposed target: under 100 ms.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include "pet/base/json_dialect.h"
#include "pet/chat/session_store.h"
#include "pet/chat_windows/chat_sidebar.h"
#include "pet/chat_windows/session_list_rules.h"
#include "tests/chat_windows/fake_sidebar_conversation.h"
#include "tests/support/bench_figures.h"

namespace {

using pet::chat::ChatMessage;
using pet::chat::ChatSession;
using namespace pet::chat_windows::modern;

constexpr int CONVERSATIONS = 1000;

double median_ms(int rounds, const std::function<void()>& once) {
    return pet::test::measure_rounds(rounds, [&](int) { once(); }).median_ms;
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const int rounds = pet::test::rounds_argument(argc, argv, 20, 3);

    QTemporaryDir folder;
    pet::chat::SessionStore store(folder.path().toStdString());
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // A realistic mix: a few pinned, the rest spread over a year, each
    // with a short exchange.
    for (int i = 0; i < CONVERSATIONS; ++i) {
        ChatSession session = ChatSession::create("ava", "openai-main", "");
        session.messages.push_back(
            said("user", "第 " + std::to_string(i) + " 个问题：今天的天气怎么样？"));
        session.messages.push_back(said("assistant", std::string(600, 'x')));
        session.pinned = i % 97 == 0;
        session.updated_at =
            now.addSecs(-static_cast<qint64>(i) * 9000).toString(Qt::ISODateWithMs).toStdString();
        const std::filesystem::path file = store.path_of(session);
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << pet::json::dump(session.to_dict());
    }

    FakeConversation conversation(store);
    ChatSidebar sidebar(store, conversation);
    sidebar.resize(238, 700);
    sidebar.show();
    sidebar.refresh_sessions();
    QCoreApplication::processEvents();

    const std::vector<ChatSession> listed = store.list("ava");
    const double list_ms = median_ms(rounds, [&] { (void)store.list("ava"); });
    const double group_ms = median_ms(
        rounds, [&] { (void)session_list_entries(listed, QDateTime::currentDateTimeUtc()); });
    const double refresh_ms = median_ms(rounds, [&] {
        sidebar.refresh_sessions();
        // The rows of the previous list are released by the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
    std::printf("conversations %d, rounds %d (medians)\n", CONVERSATIONS, rounds);
    std::printf("store list          %8.2f ms\n", list_ms);
    std::printf("order and group     %8.2f ms\n", group_ms);
    std::printf("whole refresh       %8.2f ms\n", refresh_ms);
    return 0;
}
