// The configuration's say on the pricing tier: its labels and whether the
// tier is coloured. The keys are top-level keys of the main configuration.
#pragma once

#include <functional>
#include <string_view>

#include "pet/base/json_dialect.h"
#include "pet/island/balance_calendar.h"
#include "pet/island/balance_checks.h"

namespace pet::island {

using SettingGet = std::function<json::Json(std::string_view, const json::Json&)>;

struct TierSettings {
    TierLabels labels;
    bool color_enabled = true;
};

TierSettings tier_settings(const SettingGet& get);

// The balance bubble's subtitle at `now`: the hint, coloured when allowed.
BalanceSubtitle balance_bubble_hint(const TierSettings& settings, const QDateTime& now = {});

}  // namespace pet::island
