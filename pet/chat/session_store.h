// The chat sessions of one pet: one JSON file per session, one folder per
// character, one root folder per pet ("sessions" for the main pet,
// "sessions-<instance>" for others). Saves are serialised on the caller's
// thread and written by the root's background writer (session_writer.h);
// reads see what is still waiting to be written. A file that cannot be read
// as a session is set aside once and no longer listed.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pet/chat/chat_session.h"
#include "pet/chat/session_file_ops.h"
#include "pet/chat/session_writer.h"

namespace pet::chat {

// The character's long-term memory lives beside its sessions; never a session.
inline constexpr char CHARACTER_MEMORY_FILE[] = "memory.json";

// The session root of a pet under the data folder.
std::filesystem::path session_root(const std::filesystem::path& config_dir,
                                   const std::string& instance_id);

class SessionStore {
  public:
    // Holds only the root; every store of one root shares its writer. The
    // file operations are those of the root's writer when this store
    // creates it (tests pass their own).
    explicit SessionStore(const std::filesystem::path& config_dir,
                          const std::string& instance_id = "",
                          std::shared_ptr<const SessionFileOps> ops = {});

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path path_of(const ChatSession& session) const;

    // A new session; nothing is written.
    ChatSession create(std::string character_id, std::string provider_id,
                       std::string system_prompt) const;
    // Stamps `updated_at` and hands the bytes to the writer; false when
    // writing has been closed.
    bool save(ChatSession& session);
    // Adds to the freshly loaded session (another front-end's unwritten
    // save included) and saves it. Gives that session, and whether it had
    // changed elsewhere since `session` was taken; no value when there is
    // no such session (never saved, removed or set aside).
    std::pair<std::optional<ChatSession>, bool> append_messages(
        const ChatSession& session, const std::vector<ChatMessage>& messages);
    std::pair<std::optional<ChatSession>, bool> append_message(const ChatSession& session,
                                                               const ChatMessage& message);
    // Waits until every submission of this root so far is on disk.
    bool flush(double timeout_s = 10.0);
    // Without a character, the first character folder in sorted order that
    // holds the session.
    std::optional<ChatSession> load(const std::string& session_id,
                                    const std::optional<std::string>& character_id = {});
    // The character's sessions, most recently updated first.
    std::vector<ChatSession> list(const std::string& character_id);
    // Removes the session's file (later, on the writer); false when refused.
    bool remove(const ChatSession& session);
    // Empties the messages and saves.
    ChatSession clear(ChatSession& session);

  private:
    std::optional<ChatSession> load_file(const std::filesystem::path& file);
    void set_aside(const std::filesystem::path& file) const;
    const SessionFileOps& ops() const { return *ops_; }

    std::filesystem::path root_;
    std::shared_ptr<const SessionFileOps> ops_;
};

// Appends `messages` to the character's newest session, or to a new one
// (with the given provider and system prompt) when it has none, and gives
// the session as saved. Throws what the store's callers may meet.
ChatSession append_to_newest_session(SessionStore& store, const std::string& character_id,
                                     const std::string& provider_id,
                                     const std::string& system_prompt,
                                     const std::vector<ChatMessage>& messages,
                                     bool start_new = false);

}  // namespace pet::chat
