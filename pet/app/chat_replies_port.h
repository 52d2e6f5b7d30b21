// The chat port over the chat engine: it hands the dynamic island's
// listener to the process-wide list of finished replies and takes it off
// at quit, keeps look-at-screen answers in the chat history, builds the one
// reader of files the pets ate, and at quit writes the chat memory's
// pending recall hits and closes the session writers. Its other calls stay
// the stand-in's until the chat windows come.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "pet/app/app_services.h"
#include "pet/app/file_interpret_host.h"
#include "pet/chat/chat_service.h"
#include "pet/file_interpret/file_interpret_controller.h"

namespace pet::app {

// Where a look-at-screen exchange goes: the pet's session root and
// character, and what a new session starts with.
struct LookSessionTarget {
    std::filesystem::path config_dir;
    std::string instance_id;
    std::string character_id;
    std::string provider_id;
    std::string system_prompt;
};

class ChatRepliesPort final : public ChatPort {
  public:
    // Asked at every look; no value while there is no pet to ask.
    using LookTargetSource = std::function<std::optional<LookSessionTarget>()>;
    // What the file interpretation reads and presents on, asked at each use.
    struct InterpretSources {
        std::function<ConfigView*()> config;
        std::function<MultiWindowProxy*()> proxy;
    };
    explicit ChatRepliesPort(LookTargetSource look_target = {}, InterpretSources interpret = {});
    ~ChatRepliesPort() override;

    // One listener at a time: a second replaces the first.
    void subscribe_replies(std::function<void(const std::string&)> listener);
    void remove_reply_listener() override;
    // Hits still inside their debounce would die with the writer threads.
    void flush_memory_hits(double budget_s) override;
    bool stop_memory_extraction(double budget_s) override;
    bool close_session_writers(double bound_s) override;
    // Without a chat window: a user and an assistant message appended to
    // the character's newest session (a new one when it has none); a blank
    // reply is ignored.
    void sync_look_to_chat(const std::string& question, const std::string& reply) override;
    // The overlay's pets have no window of their own: the overlay shell
    // opens the quick chat at its main pet.
    bool open_quick_chat(PetHost* host) override;
    // One controller for every pet, made at the first call.
    std::function<void(const QStringList&)> make_file_interpret_offer() override;

  private:
    chat::FinishedListener listener_;
    LookTargetSource look_target_;
    InterpretSources interpret_;
    std::unique_ptr<ProxyInterpretHost> interpret_host_;
    std::unique_ptr<file_interpret::FileInterpretController> interpreter_;
};

}  // namespace pet::app
