// Click lines: after a click the pet answers with a line bound to the click
// animation it played, or with a random self-talk, and can read that very
// line aloud.
#pragma once

#include <QString>

#include "pet/bubble/self_talk_host.h"

namespace pet::bubble {

// True when something was shown; the host then schedules the next
// self-talk with the display time added.
bool show_click_self_talk(SelfTalkHost& host, const QString& click_name);
bool self_talk_speak_enabled(const PetHost& host);
void speak_click_self_talk(SelfTalkHost& host, const QString& text);

}  // namespace pet::bubble
