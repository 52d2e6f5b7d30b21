#include "pet/island/tier_settings.h"

namespace pet::island {

namespace {

std::string text_of(const json::Json& value) {
    return value.is_string() ? value.get<std::string>() : std::string();
}

}  // namespace

TierSettings tier_settings(const SettingGet& get) {
    TierSettings settings;
    if (!get) {
        return settings;
    }
    settings.labels = resolve_tier_labels(text_of(get("balance_tier_labels_mode", "default")),
                                          text_of(get("balance_tier_label_peak", "")),
                                          text_of(get("balance_tier_label_idle", "")));
    const json::Json color = get("balance_tier_color_enabled", true);
    settings.color_enabled = color.is_boolean() ? color.get<bool>() : true;
    return settings;
}

BalanceSubtitle balance_bubble_hint(const TierSettings& settings, const QDateTime& now) {
    if (settings.color_enabled) {
        return {deepseek_pricing_hint_html(now, settings.labels), true};
    }
    return {deepseek_pricing_hint(now, settings.labels), false};
}

}  // namespace pet::island
