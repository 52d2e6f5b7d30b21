#include "pet/monitors/network_probe_interval.h"

#include "pet/base/config_value_rules.h"

namespace pet::monitors {

double clamp_interval(const pet::json::Json& value) {
    return pet::config::float_or_default(value, DEFAULT_INTERVAL_SECONDS, MIN_INTERVAL_SECONDS,
                                         MAX_INTERVAL_SECONDS);
}

}  // namespace pet::monitors
