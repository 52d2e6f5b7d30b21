// Claude Code's user settings file is the user's, and Claude Code (or a
// pet of another installation) may write it while we edit it. An edit here
// parses the file, changes the parsed document, and replaces the file in one
// step through a unique temporary name with the file's own mode; right before
// the replace the file is read again, and when it changed meanwhile the edit
// is redone on the newer text, so nobody's write is lost. One backup of the
// file as it was before the pet's first change is kept beside it.
#pragma once

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "pet/base/json_dialect.h"

namespace pet::agent_link {

inline constexpr int SETTINGS_EDIT_ATTEMPTS = 5;
inline constexpr const char* SETTINGS_BACKUP_SUFFIX = ".kyv-pet-backup";

// A file that cannot be parsed, or whose top level is not an object, is
// never written: the edit throws this and the caller words its warning.
class SettingsNotEditable : public std::runtime_error {
  public:
    SettingsNotEditable(const std::string& what, bool not_object)
        : std::runtime_error(what), not_object(not_object) {}
    // Valid JSON, but not an object: nothing of the pet's can be in it.
    const bool not_object;
};

// The change: given the parsed document (an empty object for a missing
// file, `existed` false), it edits it in place and answers whether there
// is anything to write.
using SettingsChange = std::function<bool(json::Json& document, bool existed)>;

enum class SettingsEdit { Written, NothingToWrite };

// The serialised form: two-space indent, non-ASCII as itself, no final
// line end.
std::string settings_text(const json::Json& document);

// Applies `change` and replaces the file, creating its folder when it
// writes.
// Throws SettingsNotEditable for unparsable text, std::runtime_error when
// the file kept changing under every attempt, and the file system's errors;
// the file is then as it was.
SettingsEdit edit_settings_file(const std::filesystem::path& path, const SettingsChange& change);

std::filesystem::path settings_backup_path(const std::filesystem::path& path);

}  // namespace pet::agent_link
