// The island's chat bubble as the shell holds it: one per process, over the
// view of the shared chat identity (the main pet's), made at its first use.
// Each opening takes that view's chat settings and character afresh and the
// character's newest session; "去聊天窗" and "显示桌宠" go to the shell.
#pragma once

#include <memory>

#include "pet/app/island_wiring.h"
#include "pet/island_chat/auto_collapse.h"

namespace pet {
class ConfigView;
}  // namespace pet

namespace pet::app {

std::shared_ptr<IslandChatBubble> make_island_chat_bubble(
    std::shared_ptr<ConfigView> identity, IslandChatBubbleHooks hooks,
    island_chat::AutoCollapse::Clock clock = {});

}  // namespace pet::app
