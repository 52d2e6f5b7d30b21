// Which model looks at the screen, and the bounds of every image sent to it.
#pragma once

#include <string>

#include "pet/chat/chat_settings.h"

namespace pet::vision {

// Longest edge, in pixels, of every image that is sent.
inline constexpr int MAX_EDGE = 768;
inline constexpr int JPEG_QUALITY = 70;
// For DeepSeek chat models that have no vision variant of their own.
inline constexpr const char* DEFAULT_VISION_MODEL = "deepseek-v4-flash-vision-exp";

// The model name sent with a vision request: a separate vision entry's own
// model, else one derived from the chat model.
std::string resolve_vision_model(const chat::ProviderConfig& provider);

}  // namespace pet::vision
