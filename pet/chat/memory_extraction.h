// The silent memory extraction after a chat reply: the gates on the
// caller's (GUI) thread, then one "chat-memory-extract" thread that asks
// the model for memory operations and merges them into the character's
// memory with the source "auto". Nothing is shown; every failure is only
// logged and never reaches the chat.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "pet/chat/chat_provider.h"
#include "pet/chat/extraction_runner.h"
#include "pet/chat/extraction_schedule.h"

namespace pet::chat {

struct ExtractionJob {
    std::filesystem::path memory_path;
    std::vector<ExtractionTurn> turns;
    std::shared_ptr<const OpenAICompatibleProvider> provider;
    ProviderConfig config;
};

// True when an extraction thread was started for this turn. Never throws.
bool schedule_extraction(const ExtractionGates& gates, const std::filesystem::path& memory_path,
                         const std::string& user_text, const std::string& reply_text,
                         const std::shared_ptr<const OpenAICompatibleProvider>& provider,
                         const ProviderConfig& config,
                         ExtractionScheduler& scheduler = ExtractionScheduler::process_wide(),
                         ExtractionRunner& runner = ExtractionRunner::process_wide());

// The thread's body: one request, parsed and merged; the batch is dropped
// on any failure. Never throws.
void run_extraction(const ExtractionJob& job, const std::atomic<bool>& cancel,
                    ResponseHolder& holder);

}  // namespace pet::chat
