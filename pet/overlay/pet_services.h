// What the overlay's pets reach outside the overlay: the process's commands
// for a pet (its settings window, quit, its balance and weather, the update
// check) and the look at the screen's vision request. The application implements it; the shell is
// built first and given one afterwards. GUI thread only.
#pragma once

#include <optional>
#include <string>

#include <QString>

#include "pet/overlay/screen_look.h"

namespace pet::overlay {

class MountedPet;

class PetServices {
  public:
    virtual ~PetServices() = default;

    // Opens the settings window for a pet identity ("slot-N"); true when
    // the request was taken.
    virtual bool open_settings(const std::string& identity) = 0;
    // The user's own quit.
    virtual void quit() = 0;

    // Whether the menus offer these commands; an entry not offered is left
    // out of the menu.
    virtual bool offers_balance() const = 0;
    virtual bool offers_weather() const = 0;
    virtual bool offers_update_check() const = 0;
    // The balance and the weather answer on the pet that asked.
    virtual void show_balance(MountedPet& asking) = 0;
    virtual void show_weather(MountedPet& asking) = 0;
    virtual void check_update() = 0;

    // Whether the pet can look at the screen (the feature "vision"), and
    // what the look of the asking pet sends the vision model.
    virtual bool vision_active() const = 0;
    virtual VisionPort::Request vision_request(MountedPet& asking) = 0;

    // Whether the menus offer the full chat window, and its opening.
    virtual bool offers_chat() const = 0;
    virtual void open_chat() = 0;
    // The user switched an agent's link in a menu: false when the change is
    // not in effect (the check goes back); nothing when no agent link runs
    // in this process.
    virtual std::optional<bool> set_agent_link_enabled(const QString& /*agent_key*/,
                                                       bool /*enabled*/) {
        return std::nullopt;
    }
};

// Outside services that do nothing: no window opens, no entry is offered,
// nothing is seen. The shell's own until it is given the application's.
class NoPetServices : public PetServices {
  public:
    bool open_settings(const std::string&) override { return false; }
    void quit() override {}
    bool offers_balance() const override { return false; }
    bool offers_weather() const override { return false; }
    bool offers_update_check() const override { return false; }
    void show_balance(MountedPet&) override {}
    void show_weather(MountedPet&) override {}
    void check_update() override {}
    bool vision_active() const override { return false; }
    VisionPort::Request vision_request(MountedPet&) override { return {}; }
    bool offers_chat() const override { return false; }
    void open_chat() override {}
};

}  // namespace pet::overlay
