// The process-wide session-end gate. Once the program quits or the user's
// session ends, no FFmpeg child, first-frame decode, warm or conversion
// starts anywhere in the process. The program only ever sets it.
#pragma once

namespace pet::media {

bool session_ending();
// An unchanged value does nothing; a change is logged.
void set_session_ending(bool armed = true);

}  // namespace pet::media
