// The memory input of one chat turn as prompt assembly takes it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "pet/base/json_dialect.h"

namespace pet::chat {

struct PromptMemory {
    std::string text;
    std::vector<pet::json::Json> entries;
    std::string session_key;
    std::function<void(const std::vector<std::string>&)> note_hits;
};

}  // namespace pet::chat
