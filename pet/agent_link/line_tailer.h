// What a monitor reads its agent's records through: the complete lines
// appended since the last read, each with the cursor of where it stood.
#pragma once

#include <compare>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace pet::agent_link {

// Device and inode: a file replaced at the same path is another file.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    auto operator<=>(const FileIdentity&) const = default;
};

// Where one line was read: the same bytes of the same file read twice give
// equal cursors.
struct ReadCursor {
    std::string path;
    FileIdentity identity;
    std::int64_t offset = 0;  // of the line's first byte
    bool operator==(const ReadCursor&) const = default;
};

struct TailedLine {
    std::string text;
    ReadCursor cursor;
};

class LineTailer {
  public:
    virtual ~LineTailer() = default;
    virtual std::vector<TailedLine> read_new_lines_with_cursors() = 0;
    // The next read positions at the current end again.
    virtual void reset() = 0;
    // Bridge files whose writer was confirmed dead since the last call.
    virtual std::set<std::string> take_confirmed_dead() { return {}; }

    std::vector<std::string> read_new_lines();
};

}  // namespace pet::agent_link
