// The process's one do-not-disturb state as the bubble gates use it. The
// application shell owns it; a host without one never holds anything back.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace pet::bubble {

class QuietStatePort {
  public:
    virtual ~QuietStatePort() = default;
    // The manual quiet period runs, or a full-screen program is in front
    // and that counts.
    virtual bool suppression_active(bool also_on_fullscreen) = 0;
    // Holds one text back for the summary (trimmed, cut, newest kept).
    virtual void remember(const QString& text) = 0;
    // After a quiet period: the held texts (maybe none), the same snapshot
    // until ack_report; nothing while quiet holds or no period was entered.
    virtual std::optional<QStringList> take_report() = 0;
    // Closes the period and empties the held texts.
    virtual void ack_report() = 0;
};

}  // namespace pet::bubble
