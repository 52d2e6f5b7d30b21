#include "pet/chat/memory_extraction.h"

#include <exception>
#include <utility>

#include "pet/base/logging.h"
#include "pet/base/text_chars.h"
#include "pet/chat/chat_memory.h"
#include "pet/chat/extraction_completion.h"
#include "pet/chat/memory_injection.h"
#include "pet/chat/memory_ops_parse.h"
#include "pet/chat/utf8_chars.h"

namespace pet::chat {

using pet::json::Json;

namespace {

std::string failure_text(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ProviderError& error) {
        return error.message();
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "未知错误";
    }
}

}  // namespace

void run_extraction(const ExtractionJob& job, const std::atomic<bool>& cancel,
                    ResponseHolder& holder) {
    try {
        ChatMemory store(job.memory_path);
        const Json messages = extraction_messages(job.turns, render_injection(store.load()));
        const std::string output =
            complete_extraction(*job.provider, job.config, messages, &holder, &cancel);
        if (cancel.load()) {
            return;  // quitting: nothing more is written
        }
        const Json ops = parse_ops(output);
        if (!ops.empty()) {
            store.apply_ops(ops, "auto");
            return;
        }
        // "[]" is the answer the prompt asks for when nothing is worth it.
        const Json array = extracted_array(output);
        if (!text::trimmed(output).empty() && !(array.is_array() && array.empty())) {
            log::warning("记忆提炼输出无法解析为操作（" + std::to_string(utf8_char_count(output)) +
                         " 字符），本批丢弃");
        }
    } catch (...) {
        log::warning("记忆提炼失败（已静默）: " + job.memory_path.string() + ": " +
                     failure_text(std::current_exception()));
    }
}

bool schedule_extraction(const ExtractionGates& gates, const std::filesystem::path& memory_path,
                         const std::string& user_text, const std::string& reply_text,
                         const std::shared_ptr<const OpenAICompatibleProvider>& provider,
                         const ProviderConfig& config, ExtractionScheduler& scheduler,
                         ExtractionRunner& runner) {
    try {
        if (!provider) {
            return false;
        }
        auto turns = scheduler.note_turn(gates, memory_path.string(), user_text, reply_text);
        if (!turns) {
            return false;
        }
        auto job = std::make_shared<ExtractionJob>();
        job->memory_path = memory_path;
        job->turns = std::move(*turns);
        job->provider = provider;
        job->config = config;
        // The thread may outlive the settings this points into.
        job->config.web_search = nullptr;
        return runner.start([job](const std::atomic<bool>& cancel, ResponseHolder& holder) {
            run_extraction(*job, cancel, holder);
        });
    } catch (...) {
        log::warning("记忆提炼调度失败（已静默）: " + memory_path.string() + ": " +
                     failure_text(std::current_exception()));
        return false;
    }
}

}  // namespace pet::chat
