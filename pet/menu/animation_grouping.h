// Splits a long list of animation names into families by name prefix, so
// that a character's hundred random actions do not make one endless menu.
#pragma once

#include <utility>
#include <vector>

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace pet::menu {

inline constexpr int ANIMATION_GROUP_MIN_ENTRIES = 24;
inline constexpr int ANIMATION_FAMILY_MIN_MEMBERS = 3;
inline constexpr int ANIMATION_FAMILY_MAX_KEY_LEN = 4;
inline constexpr char ANIMATION_GROUP_RESIDUAL_LABEL[] = "更多";

using AnimationFamily = std::pair<QString, QStringList>;

// (family title, members) with the largest families first and the names of
// no family last under "更多"; empty when grouping gains nothing. No name
// is lost and none is listed twice.
std::vector<AnimationFamily> group_animation_entries(const QStringList& entries);

}  // namespace pet::menu
