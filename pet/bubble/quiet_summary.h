// The one bubble that sums up what do-not-disturb held back.
#pragma once

#include <QString>
#include <QStringList>

#include "pet/bubble/pet_host.h"

namespace pet::bubble {

inline constexpr int QUIET_SUMMARY_MS = 9000;
inline constexpr int QUIET_SUMMARY_LATEST_CHARS = 60;

// The summary text of the held-back items; empty when none is left after
// trimming.
QString quiet_summary_text(const QStringList& items);
// Hands the summary to the queue as a lifecycle alert; true only when the
// queue showed, queued or redirected it, so that the caller empties the
// held-back list only when the summary can still reach the user.
bool report_quiet_summary(PetHost& host, const QStringList& items);
// Takes the quiet state's report, reports it, and acknowledges it (the held
// texts emptied) only when it was handed over. True when acknowledged.
bool deliver_quiet_summary(PetHost& host);

}  // namespace pet::bubble
