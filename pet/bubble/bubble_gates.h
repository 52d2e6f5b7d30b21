// The bubble gates: the single answers, asked by every bubble source, to
// whether a bubble may appear now. Ordinary bubbles ask quiet_blocked first
// and hand their text to defer_quiet; bubbles that answer the user's own
// action (self-talk, click lines) ask only bubble_blocked.
#pragma once

#include <QString>

#include <vector>

#include "pet/bubble/pet_host.h"

namespace pet::bubble {

// Settings suppression or flight; never do-not-disturb.
bool bubble_blocked(PetHost& host);
bool sprite_in_flight(PetHost& host);
// Do-not-disturb, with the host's quiet_also_on_fullscreen (default true).
bool quiet_blocked(PetHost& host);
// Hands a held-back text to the do-not-disturb state.
void defer_quiet(PetHost& host, const QString& text);
// The state-bearing types survive; any other type only when sticky or
// buttoned with priority 0 or 1.
bool alert_survives_suppression(const QString& alert_type, bool sticky, bool has_buttons,
                                int priority);
// Types the agent link delivers again by id (trimmed, any case); every one
// of them also survives suppression.
bool is_stateful_alert_type(const QString& alert_type);
std::vector<QString> stateful_alert_types();
// True when the host's hidden-pet redirect took the bubble.
bool redirect_hidden_bubble(PetHost& host, const QString& text, const QString& subtitle = {},
                            int duration_ms = HIDDEN_REDIRECT_DURATION_MS);

}  // namespace pet::bubble
