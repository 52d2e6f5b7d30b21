// The single-shot timers of the link manager (the turn's end confirmation,
// bubble retries, held-back presentations). An interface so that tests
// drive them with their clock; the manager owns them and stops them all at
// shutdown.
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <map>

class QTimer;

namespace pet::agent_link {

class LinkTimers {
  public:
    using Id = std::uint64_t;
    virtual ~LinkTimers() = default;
    // Calls `fire` once after `ms`; the id stays unique.
    virtual Id start(int ms, std::function<void()> fire) = 0;
    // Nothing for an id that fired or was stopped.
    virtual void stop(Id id) = 0;
    virtual void stop_all() = 0;
};

// Qt timers on the thread of `owner`, which they die with.
class QtLinkTimers final : public LinkTimers {
  public:
    explicit QtLinkTimers(QObject* owner) : owner_(owner) {}
    ~QtLinkTimers() override;
    Id start(int ms, std::function<void()> fire) override;
    void stop(Id id) override;
    void stop_all() override;

  private:
    QObject* owner_;
    std::map<Id, QTimer*> timers_;
    Id next_ = 0;
};

}  // namespace pet::agent_link
