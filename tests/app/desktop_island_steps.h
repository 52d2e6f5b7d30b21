// What the island's desktop tests share: its window found by title, and the
// features of a first start with the island switched on.
#pragma once

#include <QRect>

#include <optional>

#include "pet/base/json_dialect.h"

namespace pet::testing {
class VirtualDesktop;
}  // namespace pet::testing

namespace pet::app {

inline constexpr char ISLAND_TITLE[] = "灵动岛";

// The island's window while exactly one is mapped.
std::optional<QRect> island_rect(const testing::VirtualDesktop& desktop);

// The `feature_activation` group: the first start's features and the island.
json::Json features_with_island();

}  // namespace pet::app
