// What switching the Lorvane host's link on or off does outside the pet:
// the bridge plug-in goes into the host's profiles only after the user
// agreed, on a worker thread, and the link is switched on only when that
// worked; switching off removes it again unless another installation of
// the pet still uses it. A result that comes after the user switched off,
// after a newer install or after shutdown is dropped. GUI thread only,
// except the install worker, which reaches this object only through a
// queued call.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "pet/agent_link/bridge_install.h"
#include "pet/base/json_dialect.h"

class QWidget;

namespace pet {
class ConfigView;
class NamedThread;
}  // namespace pet

namespace pet::agent_link {

class LinkDialogue;
class LinkSurface;

struct KyvLinkSwitchDeps {
    // All three outlive the switch.
    LinkSurface* surface = nullptr;
    LinkDialogue* dialogue = nullptr;
    ConfigView* cfg = nullptr;
    // The host's home, the shipped plug-in and the tools; called on the
    // GUI thread and on the self-check's thread. Empty: this process's.
    std::function<BridgeSetup()> bridge_setup;
    // Writes the host's switch on and applies the configuration.
    std::function<void()> turn_on;
};

class KyvLinkSwitch : public QObject {
    Q_OBJECT

  public:
    static constexpr int PENDING_BUBBLE_MS = 4000;
    static constexpr int SUCCESS_BUBBLE_MS = 4000;
    static constexpr int FAILURE_BUBBLE_MS = 6000;

    explicit KyvLinkSwitch(KyvLinkSwitchDeps deps, QObject* parent = nullptr);
    ~KyvLinkSwitch() override;

    // Asks the user's consent and starts the install. Always false: the
    // switch is written when the install has succeeded, until then the
    // caller shows it off.
    bool switch_on(QWidget* parent);
    // Forgets a running install and removes the plug-in unless another
    // installation still has the link on; while an install runs, that
    // install removes what it added once it is done. The caller writes the
    // switch off whatever the removal did.
    void switch_off();
    // The host's monitor started: the once-only repair of profiles linked
    // to another copy of the program.
    void monitor_started();
    // Every later install result is dropped.
    void shutdown();

    bool install_pending() const { return pending_.has_value(); }

  signals:
    // Posted by the install worker.
    void install_finished(const QString& agent_key, bool ok, const QString& message, int token);

  private:
    // Shared with the install workers, which may outlive the switch.
    struct Relay;

    // The install worker's body.
    static void run_install(const std::shared_ptr<Relay>& relay, const BridgeSetup& setup,
                            int token);
    // Hands a current result to the switch; true when a switch-off came
    // during the install and left the plug-in's removal to it.
    static bool settle(Relay& relay, const BridgeInstallResult& result, int token);
    void on_install_finished(const QString& agent_key, bool ok, const QString& message, int token);
    void removal_failed();
    // Whether npm may download pnpm, asked now on the GUI thread when the
    // install would need it.
    bool pnpm_download_agreed(const BridgeSetup& setup, QWidget* parent) const;
    void bubble(std::string_view key, const QString& fallback, const json::Json& values, int ms);
    BridgeSetup setup() const;

    LinkSurface& surface_;
    LinkDialogue& dialogue_;
    ConfigView& cfg_;
    std::function<BridgeSetup()> bridge_setup_;
    std::function<void()> turn_on_;
    std::shared_ptr<Relay> relay_;
    std::optional<int> pending_;
    bool shut_down_ = false;
    std::vector<std::unique_ptr<NamedThread>> workers_;
    BridgeLinkSelfCheck self_check_;
};

}  // namespace pet::agent_link
