// Small helpers of the bubble window tests: waiting on the event loop with
// a bound, and the bubble's own child widgets by object name.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QThread>

#include <functional>

#include "pet/bubble/pet_speech_bubble.h"

namespace pet::bubble {

// Runs the event loop until `done` holds or `seconds` pass.
inline bool spin_until(const std::function<bool()>& done, double seconds) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > seconds * 1000) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

inline QLabel* bubble_label(const PetSpeechBubble& bubble, const char* name) {
    return bubble.findChild<QLabel*>(QString::fromLatin1(name));
}

// Above the middle of the offscreen screen, with room on every side.
inline QRect middle_anchor() {
    return QRect(300, 380, 180, 180);
}

}  // namespace pet::bubble
