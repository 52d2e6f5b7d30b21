// The pet menu's "Lorvane" entries: start, restart and stop of the host's
// web service. The work runs on a worker thread (`pet-harness-launch`);
// the question before a stop or restart and the outcome (a bubble on the
// pet whose menu it was, or a box) come back to the GUI thread. A stop
// the user does not confirm shows nothing.
#pragma once

#include <functional>
#include <memory>

#include <QtCore/QString>

#include "pet/base/gui_delivered_worker.h"

class QWidget;

namespace pet::agent_host {

class HostLauncher;

class HostMenuActions {
  public:
    // Shows a bubble on one pet; false when it could not.
    using ShowBubble = std::function<bool(const QString& text, int duration_ms)>;

    explicit HostMenuActions(std::shared_ptr<HostLauncher> launcher);
    // Waits for a running action within a bound; its answer is dropped.
    ~HostMenuActions();
    HostMenuActions(const HostMenuActions&) = delete;
    HostMenuActions& operator=(const HostMenuActions&) = delete;

    // GUI thread; returns at once. `action` is "start" (with `target` "web"
    // or "desktop"), "restart" or "stop"; `parent` parents the boxes.
    void launch_harness_gui(QWidget* parent, ShowBubble show_bubble, const QString& action,
                            const QString& target);
    // Actions started and not yet through.
    int running() { return worker_.running(); }

  private:
    std::shared_ptr<HostLauncher> launcher_;
    GuiDeliveredWorker worker_;
};

}  // namespace pet::agent_host
