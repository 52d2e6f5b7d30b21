// The Config-facing entry points of feature activation, kept apart from the
// pure decisions so that those link without a configuration store.
#include "pet/config/config.h"
#include "pet/coordination/feature_activation.h"

namespace pet::features {

std::vector<std::string> decide_and_freeze(Config& config) {
    ActivationDecision decision =
        decide_from_value(config.get(ACTIVATION_KEY), config.dir(), config.path());
    if (decision.store_value) {
        // Stored at once: the pet's own files (a slot profile, a session)
        // would make the next start take a new installation for an upgrade.
        config.save_key(ACTIVATION_KEY, *decision.store_value);
    }
    return freeze(decision.enabled);
}

std::vector<std::string> pending_enabled(const Config& config) {
    return pending_from_value(config.get(ACTIVATION_KEY));
}

std::vector<std::string> freeze_for_settings_process(const Config& config) {
    return freeze_for_settings_process(config.dir());
}

}  // namespace pet::features
