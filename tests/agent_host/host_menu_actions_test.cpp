// The menu's stop and restart: the question first, then the work on a
// worker thread, then a bubble on the pet or a box.
#include "pet/agent_host/host_menu_actions.h"

#include <gtest/gtest.h>

#include "pet/agent_host/host_notices.h"
#include "pet/dialogs/dialog_presenter.h"
#include "pet/platform/process_spawner.h"
#include "pet/platform/tcp_listeners.h"
#include "tests/agent_host/host_fixture.h"
#include "tests/support/poll_until.h"
#include "tests/support/process_events_until.h"
#include "tests/support/scripted_dialogs.h"

namespace pet::agent_host {
namespace {

class HostMenu : public testing::HostFixture {
  protected:
    HostMenu() : presenter_(dialogs_) {}

    // The fake host started by the launcher and answering.
    long long start_host() {
        install_fake_kyv();
        LaunchRequest request;
        request.open_browser = false;
        EXPECT_EQ(status_word(launcher().launch(request).status), "started");
        EXPECT_TRUE(pet::testing::poll_until([&] { return launcher().is_running(port_); }, 60.0));
        return launcher().self_launched_pids().at(0);
    }

    // Runs one menu action to its end.
    void run(HostMenuActions& actions, const char* action) {
        actions.launch_harness_gui(
            nullptr,
            [this](const QString& text, int duration_ms) {
                EXPECT_EQ(duration_ms, HOST_BUBBLE_MS);
                bubbles_ << text;
                return true;
            },
            QString::fromLatin1(action), QStringLiteral("auto"));
        ASSERT_TRUE(
            pet::testing::process_events_until([&] { return actions.running() == 0; }, 120000));
        // What the worker handed back is shown on the next turn of the loop.
        pet::testing::process_events_until([] { return false; }, 100);
    }

    test::ScriptedDialogs dialogs_;
    dialogs::ScopedDialogPresenter presenter_;
    QStringList bubbles_;
};

TEST_F(HostMenu, AConfirmedStopEndsTheHostAndSaysSoInTheBubble) {
    const long long pid = start_host();
    HostMenuActions actions(shared_launcher());
    dialogs_.box_answers = {0};
    run(actions, "stop");

    ASSERT_EQ(dialogs_.boxes.size(), 1u);
    const auto& question = dialogs_.boxes[0];
    EXPECT_EQ(question.icon, dialogs::BoxIcon::warning);
    EXPECT_EQ(question.title, "停止 Lorvane");
    EXPECT_EQ(question.text, "确认停止 Lorvane 服务？");
    EXPECT_TRUE(question.informative.startsWith(
        QString("将要终止 kyv web 服务：\n  端口 %1\u3000进程 PID %2\n  ").arg(port_).arg(pid)))
        << question.informative.toStdString();
    ASSERT_EQ(question.buttons.size(), 2u);
    EXPECT_EQ(question.buttons[0].label, "确认停止");
    EXPECT_EQ(question.buttons[1].label, "取消");
    EXPECT_EQ(question.default_button, 0);

    EXPECT_EQ(bubbles_,
              QStringList{QString("已停止 Lorvane（PID %1，端口 %2）。").arg(pid).arg(port_)});
    EXPECT_FALSE(launcher().is_running(port_));
}

TEST_F(HostMenu, ACancelledStopShowsNothingAndEndsNothing) {
    start_host();
    HostMenuActions actions(shared_launcher());
    dialogs_.box_answers = {1};
    run(actions, "stop");
    EXPECT_EQ(dialogs_.boxes.size(), 1u);
    EXPECT_TRUE(bubbles_.isEmpty());
    EXPECT_TRUE(launcher().is_running(port_));
}

TEST_F(HostMenu, AForeignListenerGivesTheWarningBoxAndLivesOn) {
    const auto python =
        platform::which_on("python3", std::getenv("PATH") ? std::getenv("PATH") : "");
    ASSERT_TRUE(python.has_value());
    platform::SpawnOptions options;
    options.capture_stdout = false;
    options.working_directory = data_.root().string();
    const auto server = platform::spawn_process(
        {python->string(), "-m", "http.server", "--bind", "127.0.0.1", std::to_string(port_)},
        options);
    ASSERT_TRUE(pet::testing::poll_until([&] { return launcher().is_running(port_); }, 60.0));

    HostMenuActions actions(shared_launcher());
    dialogs_.box_answers = {0};
    run(actions, "restart");
    ASSERT_EQ(dialogs_.boxes.size(), 2u);
    EXPECT_EQ(dialogs_.boxes[0].title, "重启 Lorvane");
    EXPECT_EQ(dialogs_.boxes[0].informative,
              "当前没有检测到正在运行的 Lorvane 服务。\n仍要继续吗？将继续直接启动一个新的服务。");
    EXPECT_EQ(dialogs_.boxes[1].icon, dialogs::BoxIcon::warning);
    EXPECT_EQ(dialogs_.boxes[1].title, "停止 Lorvane");
    EXPECT_TRUE(dialogs_.boxes[1].text.startsWith(
        "端口被一个不是 kyv 的进程占用，为避免误杀已放弃操作。\n\n端口 " + QString::number(port_) +
        " 由 PID " + QString::number(server->pid()) + " 占用，命令行不是 kyv web："))
        << dialogs_.boxes[1].text.toStdString();
    EXPECT_TRUE(bubbles_.isEmpty());
    EXPECT_TRUE(server->running());
    EXPECT_TRUE(launcher().self_launched_pids().empty());
}

TEST(HostNotices, EachOutcomeHasItsBubbleOrBox) {
    using Kind = HostNotice::Kind;
    struct Case {
        const char* name;
        HostNotice notice;
        Kind kind;
        const char* title;
        const char* text_start;
    };
    const Case cases[] = {
        {"web started", notice_for(LaunchResult{LaunchStatus::started, "http://127.0.0.1:1"}),
         Kind::bubble, "", "正在后台启动 kyv web"},
        {"web already", notice_for(LaunchResult{LaunchStatus::already, "http://127.0.0.1:1"}),
         Kind::none, "", ""},
        {"aborted", notice_for(LaunchResult{LaunchStatus::aborted, "x"}), Kind::none, "", ""},
        {"desktop unsupported", notice_for(LaunchResult{LaunchStatus::unsupported, "desktop"}),
         Kind::warning_box, "启动 Lorvane", "当前系统暂不支持自动拉起桌面端界面"},
        {"tool not found", notice_for(LaunchResult{LaunchStatus::not_found, "x"}),
         Kind::warning_box, "启动 Lorvane", "未找到 kyv 命令。请先安装 Node.js 后执行：\nnpm"},
        {"launch error", notice_for(LaunchResult{LaunchStatus::error, "坏了"}), Kind::critical_box,
         "Lorvane", "操作失败：坏了"},
        {"stopped without info", notice_for(StopResult{StopStatus::stopped, ""}), Kind::bubble, "",
         "已停止 Lorvane 服务。"},
        {"nothing running", notice_for(StopResult{StopStatus::not_running, "x"}), Kind::bubble, "",
         "本机没有在运行的 Lorvane 服务。"},
        {"stop error", notice_for(StopResult{StopStatus::error, "e"}), Kind::critical_box,
         "Lorvane", "操作失败：e"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.notice.kind, c.kind);
        EXPECT_EQ(c.notice.title, QString::fromUtf8(c.title));
        EXPECT_TRUE(c.notice.text.isEmpty()
                        ? *c.text_start == '\0'
                        : c.notice.text.startsWith(QString::fromUtf8(c.text_start)))
            << c.notice.text.toStdString();
    }
    const StopQuestion unreadable = stop_question(HostProcess{3080, 42, ""}, false);
    EXPECT_TRUE(unreadable.informative.contains("（读不到命令行，已按端口与进程核验）"));
    EXPECT_EQ(stop_question(std::nullopt, false).informative,
              "当前没有检测到正在运行的 Lorvane 服务。\n无需停止。");
}

}  // namespace
}  // namespace pet::agent_host
