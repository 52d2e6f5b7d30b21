// Typed handles of the chat windows' own placement keys, apart from
// typed_keys.h so that the many readers of that header do not rebuild for
// them.
#pragma once

#include "pet/config_schema/typed_keys.h"

namespace pet::config::keys {

inline constexpr FlagKey CHAT_ALWAYS_ON_TOP{"chat_always_on_top"};
inline constexpr FlagKey CHAT_FOLLOW_PET{"chat_follow_pet"};

}  // namespace pet::config::keys
