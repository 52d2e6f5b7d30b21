// Runs the event loop until a condition holds or a bound passes: the one
// way tests wait for queued signals, timers and worker deliveries.
#pragma once

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>

namespace pet::testing {

// Whether `done` held within `bound_ms` (a bound for slow machines, never
// an expectation of speed).
template <typename Done>
bool process_events_until(Done&& done, int bound_ms) {
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > bound_ms) {
            return done();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // A running event loop deletes objects released with deleteLater;
        // processEvents alone at the outermost level does not.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

}  // namespace pet::testing
