// The client of OpenAI-compatible chat-completion services: posts a request
// to the entry's endpoint, streams the reply as server-sent events with the
// model's reasoning kept apart, and reports every failure as a text the
// chat window shows as it is. It holds no state: one object serves any
// number of requests, each on the thread that calls it (never the GUI
// thread: every call blocks).
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <utility>
#include <variant>

#include "pet/base/json_dialect.h"
#include "pet/chat/chat_settings.h"
#include "pet/chat/provider_error.h"
#include "pet/chat/research_tools.h"
#include "pet/chat/response_holder.h"

namespace pet::chat {

// A piece of the stream that is not answer text: kind "reasoning" (the
// model's reasoning) or "status" (a research step).
struct StreamEvent {
    std::string kind;
    std::string text;
};

// An answer text piece or a StreamEvent, in arrival order.
using StreamItem = std::variant<std::string, StreamEvent>;
using StreamSink = std::function<void(const StreamItem&)>;

// The first choice of a JSON completion.
struct JsonCompletion {
    Json message;               // an object
    std::string finish_reason;  // empty when the service gave none
};

class OpenAICompatibleProvider {
  public:
    // The body is read in pieces of this size, each parsed at once.
    static constexpr qsizetype READ_CHUNK_BYTES = 4096;
    static constexpr qsizetype JSON_REPLY_MAX_BYTES = 4194304;
    static constexpr qsizetype TEST_REPLY_MAX_BYTES = 4096;

    // The web research before an answer runs `tools`.
    explicit OpenAICompatibleProvider(ResearchTools tools = web_research_tools());
    virtual ~OpenAICompatibleProvider() = default;

    // Streams the answer to `messages` (request messages as JSON objects)
    // from the entry, whose `api_key` is already resolved; first, when the
    // entry's attached web search is on, researches the question and passes
    // each step on as a "status" event. Every response opened goes into
    // `holder` (when given) as soon as it is open. A set `cancel` ends the
    // stream without failure. Throws ProviderError.
    virtual void stream(const Json& messages, const ProviderConfig& config,
                        const std::atomic<bool>& cancel, ResponseHolder* holder,
                        const StreamSink& sink) const;

    // Posts the whole request object (with "stream": false) and gives the
    // first choice's message and finish reason. A set `cancel` ends the
    // request while it is still connecting (a ProviderError); once open,
    // closing it through `holder` does. Throws ProviderError.
    virtual JsonCompletion complete_json(const Json& request, const ProviderConfig& config,
                                         ResponseHolder* holder,
                                         const std::atomic<bool>* cancel = nullptr) const;

    // A one-token request: whether the service answers, and a text for the
    // user. Changes no state.
    std::pair<bool, std::string> test_connection(const ProviderConfig& config,
                                                 double timeout_s = 10.0) const;

  private:
    void stream_answer(const Json& messages, const ProviderConfig& config,
                       const std::atomic<bool>& cancel, ResponseHolder* holder,
                       const StreamSink& sink) const;

    ResearchTools tools_;
};

}  // namespace pet::chat
