// The background writer of a session root and the process-wide registry of
// writers. Callers hand over bytes already serialised; one named thread per
// root puts them on disk in order, merging repeated saves of one file into
// the newest, so the GUI thread never waits for the disk.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pet/chat/session_file_ops.h"

namespace pet {
class NamedThread;
}

namespace pet::chat {

// What waits for one file: the bytes to write, or a removal.
struct SessionPayload {
    std::optional<std::string> bytes;  // no value: remove the file
};
using PayloadRef = std::shared_ptr<const SessionPayload>;

class SessionWriter {
  public:
    static std::shared_ptr<SessionWriter> start(std::filesystem::path root,
                                                std::shared_ptr<const SessionFileOps> ops);
    ~SessionWriter();

    // False (with a warning) once the writer is closing. A newer payload
    // replaces an older one still waiting and keeps its place in line.
    bool submit(const std::filesystem::path& path, std::optional<std::string> bytes);
    // Waits until every submission made so far is on disk: false on a
    // failure since the last flush, or when `timeout_s` passes first.
    bool flush(double timeout_s);
    // Refuses submissions from now on, flushes and waits for the thread,
    // all within `timeout_s`; the first close's result is kept for every
    // later one.
    bool close(double timeout_s);

    // The waiting payloads, in line order, for readers that must see their
    // own unwritten saves.
    std::vector<std::pair<std::filesystem::path, PayloadRef>> pending() const;
    const std::filesystem::path& root() const { return root_; }
    const SessionFileOps& ops() const { return *ops_; }
    // Files written or removed so far (for benchmarks).
    std::uint64_t disk_operations() const;

    struct State;

  private:
    SessionWriter(std::filesystem::path root, std::shared_ptr<const SessionFileOps> ops);

    const std::filesystem::path root_;
    const std::shared_ptr<const SessionFileOps> ops_;
    const std::shared_ptr<State> state_;
    std::unique_ptr<NamedThread> thread_;
};

// The writer registered for `root`, created when missing; no value while
// writing is shut down, all writers are being closed, or this root's is.
std::shared_ptr<SessionWriter> session_writer_for(const std::filesystem::path& root,
                                                  std::shared_ptr<const SessionFileOps> ops);
// The registered writer of `root`, never creating one.
std::shared_ptr<SessionWriter> registered_session_writer(const std::filesystem::path& root);

// Closes every writer; with `permanent` none is ever created again in this
// process. True when every writer closed cleanly.
bool close_all_writers(double timeout_s = 10.0, bool permanent = false);
// Closes the writer of one root; other roots go on writing.
bool close_writer_for_root(const std::filesystem::path& root, double timeout_s = 10.0);

}  // namespace pet::chat
