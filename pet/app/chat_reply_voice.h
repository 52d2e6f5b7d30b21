// The chat's reader of finished replies as the voice services hold it.
#pragma once

#include <memory>

#include "pet/voice/voice_services.h"

namespace pet::app {

std::unique_ptr<voice::ChatReplyReader> make_chat_reply_reader(voice::ChatReplyReaderHooks hooks);

}  // namespace pet::app
