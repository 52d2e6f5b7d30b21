// Whether a process is the agent host's web service: the one proof the stop
// relies on before it ends anything. `looks_like_host` is pure; the others
// read the running process.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pet::agent_host {

// The image hints of a process found through a port, and of one this
// process started itself (the started process may be a command interpreter
// running the tool's script).
inline const std::vector<std::string_view> HOST_IMAGE_HINTS = {"node", "kyv"};
inline const std::vector<std::string_view> SELF_LAUNCHED_IMAGE_HINTS = {"node", "kyv", "cmd"};

// The arguments hold a `web` argument and the tool itself: one whose file
// name is `kyv` or which names the package's entry script. Words merely
// containing "kyv" and "web" (an editor open on kyv-web.md) are not enough.
// An unreadable image path leaves the arguments to decide; a readable one
// must contain one of the hints (lower-cased).
bool looks_like_host(const std::optional<std::vector<std::string>>& arguments,
                     const std::optional<std::string>& image_path,
                     const std::vector<std::string_view>& image_hints = HOST_IMAGE_HINTS);

// The same over a running process, its arguments and image read now.
bool process_looks_like_host(long long pid,
                             const std::vector<std::string_view>& image_hints = HOST_IMAGE_HINTS);

// A listener on `port` proven not to be the host: its arguments can be read
// and do not look like the host's. One whose owner cannot be read proves
// nothing.
std::optional<long long> foreign_listener(int port);

}  // namespace pet::agent_host
