#include "pet/bubble/pet_host.h"

#include <chrono>

#include "pet/base/monotonic_clock.h"
#include "pet/bubble/alert_queue.h"

namespace pet::bubble {

double PetHost::monotonic_seconds() const {
    return pet::monotonic_seconds();
}

void PetHost::pump_alerts_entry() {
    pump_alerts(*this);
}

AlertOutcome PetHost::show_alert_entry(const AlertRequest& request) {
    return show_alert(*this, request);
}

}  // namespace pet::bubble
