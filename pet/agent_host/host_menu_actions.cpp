#include "pet/agent_host/host_menu_actions.h"

#include <chrono>
#include <exception>
#include <future>

#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include "pet/agent_host/host_launcher.h"
#include "pet/agent_host/host_notices.h"
#include "pet/base/logging.h"
#include "pet/dialogs/dialog_presenter.h"

namespace pet::agent_host {

namespace {

constexpr double SHUTDOWN_BOUND_S = 3.0;

bool ask_stop(QWidget* parent, const StopQuestion& question) {
    dialogs::MessageBoxRequest request;
    request.parent = parent;
    request.icon = dialogs::BoxIcon::warning;
    request.title = question.title;
    request.text = question.text;
    request.informative = question.informative;
    request.buttons = {{question.confirm_label, dialogs::ButtonRole::accept},
                       {QString::fromUtf8("取消"), dialogs::ButtonRole::reject}};
    request.default_button = 0;
    request.escape_button = 1;
    return dialogs::dialog_presenter().ask(request) == 0;
}

void show_notice(const QPointer<QWidget>& parent, const HostMenuActions::ShowBubble& show_bubble,
                 const HostNotice& notice) {
    if (notice.kind != HostNotice::Kind::none) {
        log::info("Lorvane 操作结果：" + notice.text.toStdString());
    }
    switch (notice.kind) {
        case HostNotice::Kind::none:
            return;
        case HostNotice::Kind::bubble:
            if (show_bubble && !show_bubble(notice.text, HOST_BUBBLE_MS)) {
                log::info("Lorvane 结果气泡未能显示：" + notice.text.toStdString());
            }
            return;
        case HostNotice::Kind::warning_box:
            dialogs::inform(parent, dialogs::BoxIcon::warning, notice.title, notice.text);
            return;
        case HostNotice::Kind::critical_box:
            dialogs::inform(parent, dialogs::BoxIcon::critical, notice.title, notice.text);
            return;
    }
}

}  // namespace

HostMenuActions::HostMenuActions(std::shared_ptr<HostLauncher> launcher)
    : launcher_(std::move(launcher)),
      worker_("pet-harness-launch", "Lorvane 菜单操作未在时限内结束") {}

HostMenuActions::~HostMenuActions() {
    worker_.shutdown(SHUTDOWN_BOUND_S);
}

void HostMenuActions::launch_harness_gui(QWidget* parent, ShowBubble show_bubble,
                                         const QString& action, const QString& target) {
    const QPointer<QWidget> guarded(parent);
    const std::string action_word = action.toStdString();
    const std::string target_word = target.toStdString();
    QObject* context = worker_.context();
    const std::shared_ptr<HostLauncher> launcher = launcher_;
    const auto job = [=](const std::atomic<bool>& cancel) -> std::function<void()> {
        const auto deliver = [guarded, show_bubble](HostNotice notice) {
            return std::function<void()>(
                [guarded, show_bubble, notice] { show_notice(guarded, show_bubble, notice); });
        };
        try {
            if (action_word == "start") {
                LaunchRequest request;
                request.target = target_word;
                request.open_browser = true;
                return deliver(notice_for(launcher->launch(request)));
            }
            const bool restart = action_word == "restart";
            const StopQuestion question = stop_question(launcher->find_host_process(), restart);
            // The question is asked on the GUI thread; this thread waits for
            // the answer, or for the end of the program.
            if (cancel) {
                return {};  // the context the question goes through is gone
            }
            auto answer = std::make_shared<std::promise<bool>>();
            std::future<bool> answered = answer->get_future();
            QMetaObject::invokeMethod(
                context,
                [answer, guarded, question] { answer->set_value(ask_stop(guarded, question)); },
                Qt::QueuedConnection);
            while (answered.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
                if (cancel) {
                    return {};
                }
            }
            if (!answered.get()) {
                return {};
            }
            if (!restart) {
                return deliver(notice_for(launcher->stop_host()));
            }
            const RestartResult result = launcher->restart_host(true);
            return deliver(result.launch ? notice_for(*result.launch) : notice_for(*result.stop));
        } catch (const std::future_error&) {
            return {};  // the question was dropped at shutdown
        } catch (const std::exception& error) {
            return deliver(failure_notice(QString::fromUtf8(error.what())));
        }
    };
    try {
        worker_.start(job);
    } catch (const std::exception& error) {
        show_notice(guarded, show_bubble, failure_notice(QString::fromUtf8(error.what())));
    }
}

}  // namespace pet::agent_host
