// Who owns a pet's position and which way it looks: plain states that the
// sprite carries and the behaviour's pure rolls read.
#pragma once

#include <QString>

#include <optional>

namespace pet::motion {

// Who owns the position: the behaviour chain and velocity integration, the
// mouse, or the flight physics.
enum class InteractionState { Normal, Drag, Thrown };
inline constexpr InteractionState INTERACTION_NORMAL = InteractionState::Normal;
inline constexpr InteractionState INTERACTION_DRAG = InteractionState::Drag;
inline constexpr InteractionState INTERACTION_THROWN = InteractionState::Thrown;
// "normal", "drag" or "thrown": for logs and stored state.
QString interaction_state_name(InteractionState state);

// The character art looks left and is mirrored for Right.
enum class Facing { Left, Right };
QString facing_name(Facing facing);
// "left" or "right" (trimmed, any case); nothing for other text.
std::optional<Facing> facing_from_name(const QString& name);

}  // namespace pet::motion
