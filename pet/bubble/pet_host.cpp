#include "pet/bubble/pet_host.h"

#include <chrono>

#include "pet/bubble/alert_queue.h"

namespace pet::bubble {

double PetHost::monotonic_seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void PetHost::pump_alerts_entry() {
    pump_alerts(*this);
}

AlertOutcome PetHost::show_alert_entry(const AlertRequest& request) {
    return show_alert(*this, request);
}

}  // namespace pet::bubble
