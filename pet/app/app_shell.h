// The application shell of the pet process. This is the frame the full
// shell will fill: it owns what main hands over (application object,
// configuration, slot, gate) and starts nothing visible yet, because the
// overlay windows that draw pets are not part of the program so far.
#pragma once

#include <memory>

class QApplication;

namespace pet {
class Config;
}

namespace pet::app {

class OverlayInstanceGate;

class AppShell {
  public:
    AppShell(QApplication& app, std::shared_ptr<Config> config, bool enable_chat, int slot,
             OverlayInstanceGate& gate);
    AppShell(const AppShell&) = delete;
    AppShell& operator=(const AppShell&) = delete;

    // Throws on a start-up failure; main reports it and ends with 1.
    void start();

    int slot() const { return slot_; }
    bool chat_enabled() const { return enable_chat_; }

  private:
    QApplication& app_;
    std::shared_ptr<Config> config_;
    bool enable_chat_;
    int slot_;
    OverlayInstanceGate& gate_;
};

}  // namespace pet::app
