// Commands of context-menu entries that close the menu. They are queued
// while the modal menu runs and run after it has returned, from the event
// loop: run inside the menu they would act on a menu tree that is about to
// be released, and a timer bound to the menu would die with it.
#pragma once

#include <QObject>

#include <functional>
#include <vector>

namespace pet::overlay {

class DeferredMenuCommands {
  public:
    void queue(std::function<void()> command);
    bool empty() const { return commands_.empty(); }
    std::vector<std::function<void()>> take();
    // Takes the queued commands and runs all of them, in queued order, from
    // one zero-delay timer bound to `context`; nothing when none is queued.
    void run_later(QObject* context);

  private:
    std::vector<std::function<void()>> commands_;
};

}  // namespace pet::overlay
