// The one small request of a memory extraction: non-streaming, capped,
// cool, and with thinking forced off where the service takes the field.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "pet/base/json_dialect.h"
#include "pet/chat/chat_provider.h"
#include "pet/chat/memory_extract_texts.h"

namespace pet::chat {

inline constexpr long long EXTRACT_MAX_TOKENS = 2048;
inline constexpr double EXTRACT_TEMPERATURE = 0.2;

// The system prompt and the request with the dialogue of `turns` and the
// existing-memory block.
pet::json::Json extraction_messages(const std::vector<ExtractionTurn>& turns,
                                    const std::string& existing);

// The request object for `messages` with the entry's model.
pet::json::Json extraction_request_body(const pet::json::Json& messages,
                                        const ProviderConfig& config);

// The first choice's content, cut to 4000 characters; a reply cut short by
// the token cap is logged and still used. `holder` and `cancel` let quit
// end it. Throws ProviderError.
std::string complete_extraction(const OpenAICompatibleProvider& provider,
                                const ProviderConfig& config, const pet::json::Json& messages,
                                ResponseHolder* holder, const std::atomic<bool>* cancel = nullptr);

}  // namespace pet::chat
