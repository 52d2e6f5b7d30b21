// The singing animation of the built-in character's action pool: one name
// for both topologies and the shell's singing chain.
#pragma once

namespace pet::motion {

inline constexpr const char SING_ANIM[] = "悠闲哼歌";

}  // namespace pet::motion
