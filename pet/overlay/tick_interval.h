// The full-speed tick interval: the tick follows the fastest screen, so a
// 60 Hz side screen does not slow the pets on a 144 Hz one.
#pragma once

#include <QList>

#include <optional>

class QScreen;

namespace pet::overlay {

// The tick at full speed never waits longer than one 60 Hz frame.
inline constexpr int FULL_SPEED_MAX_MS = 16;
// Below this rate the 16 ms tick is already close enough to the display.
inline constexpr double FAST_DISPLAY_HZ = 75.0;

// Milliseconds between full-speed ticks for the highest refresh rate;
// nothing means unknown.
int tick_interval_ms(std::optional<double> rate_hz);

// The highest refresh rate among the screens; a screen that reports no
// rate (or a non-finite one) counts as 0; no screens means unknown.
std::optional<double> highest_refresh_rate(const QList<QScreen*>& screens);
// The same over every connected screen of the application.
std::optional<double> highest_screen_refresh_rate();

}  // namespace pet::overlay
