// The gate every ordinary link bubble passes (start, activity, attention,
// error, done): alerts always win, a hidden pet hands the text to the
// island, and an important bubble waits for a reserved bubble place a
// little while before it is dropped, never queued.
#pragma once

#include <QString>

namespace pet::agent_link {

class LinkSurface;
class LinkTimers;

class LinkBubbleGate {
  public:
    static constexpr int DEFAULT_DURATION_MS = 4500;
    static constexpr int RETRY_MS = 2500;
    static constexpr int MAX_RETRIES = 4;

    // Both must outlive the gate.
    LinkBubbleGate(LinkSurface& surface, LinkTimers& timers) : surface_(surface), timers_(timers) {}

    void show(const QString& text, bool important, int duration_ms = DEFAULT_DURATION_MS);

  private:
    void attempt(const QString& text, bool important, int duration_ms, int retries);

    LinkSurface& surface_;
    LinkTimers& timers_;
};

}  // namespace pet::agent_link
