// The alert queue over a pet host: one alert shown at a time, a more urgent
// arrival preempts, at most ALERT_QUEUE_LIMIT wait, and a sticky alert comes
// back whenever its bubble hides while it may appear. GUI thread only.
//
// Every operation clears the current alert and the sticky state before it
// dismisses the carrying bubble: the dismiss runs the host's hidden handler
// synchronously, which must then find nothing to restore.
#pragma once

#include "pet/bubble/pet_host.h"

namespace pet::bubble {

// Gate, build, update-or-enqueue, preempt, admit, pump.
AlertOutcome show_alert(PetHost& host, const AlertRequest& request);
// Closes the alert with that id, current or waiting; an empty id does
// nothing.
void resolve_alert(PetHost& host, const QString& alert_id);
// Shows the queue head when nothing is current.
void pump_alerts(PetHost& host);
// Drops every alert and closes the carrying bubble; pumps nothing.
void clear_alerts(PetHost& host);
// Closes the current bubble, drops the current alert, shows the next.
void hide_bubble(PetHost& host);
// The host's hidden handler: what the bubble hiding means for the alert.
void on_speech_bubble_hidden(PetHost& host);
void set_bubble_suppressed(PetHost& host, bool suppressed);
// After a suppression or a flight ends.
void restore_after_suppression(PetHost& host);
// The host was shown again: its remembered sticky bubble comes back, a held
// timed alert gets its remaining time, and what waited while it was hidden
// is pumped.
void present_after_shown(PetHost& host);
// A click line is about to cover the bubble: a current timed alert keeps its
// remaining time and comes back when the line hides.
void note_bubble_covered(PetHost& host);
// The bubble that carries the current alert.
HostBubble* alert_bubble(PetHost& host);

}  // namespace pet::bubble
