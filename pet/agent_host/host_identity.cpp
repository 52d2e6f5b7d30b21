#include "pet/agent_host/host_identity.h"

#include <algorithm>
#include <cctype>

#include "pet/platform/process_command_line.h"
#include "pet/platform/process_liveness.h"
#include "pet/platform/tcp_listeners.h"

namespace pet::agent_host {

namespace {

constexpr std::string_view PACKAGE_ENTRY = "@quorvel/kyv/lib/bin.js";

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool names_the_tool(const std::string& argument) {
    const std::string text = lower(argument);
    const std::size_t slash = text.find_last_of('/');
    const std::string file = slash == std::string::npos ? text : text.substr(slash + 1);
    const bool entry =
        text.size() >= PACKAGE_ENTRY.size() &&
        text.compare(text.size() - PACKAGE_ENTRY.size(), PACKAGE_ENTRY.size(), PACKAGE_ENTRY) == 0;
    return file == "kyv" || entry;
}

}  // namespace

bool looks_like_host(const std::optional<std::vector<std::string>>& arguments,
                     const std::optional<std::string>& image_path,
                     const std::vector<std::string_view>& image_hints) {
    if (!arguments) {
        return false;
    }
    const bool web = std::find(arguments->begin(), arguments->end(), "web") != arguments->end();
    const bool tool = std::any_of(arguments->begin(), arguments->end(), names_the_tool);
    if (!web || !tool) {
        return false;
    }
    if (!image_path) {
        return true;
    }
    const std::string image = lower(*image_path);
    return std::any_of(image_hints.begin(), image_hints.end(), [&](std::string_view hint) {
        return image.find(hint) != std::string::npos;
    });
}

bool process_looks_like_host(long long pid, const std::vector<std::string_view>& image_hints) {
    const auto image = platform::process_program(pid);
    return looks_like_host(platform::process_arguments(pid),
                           image ? std::optional<std::string>(image->string()) : std::nullopt,
                           image_hints);
}

std::optional<long long> foreign_listener(int port) {
    for (const long long pid : platform::listener_pids(port)) {
        if (platform::process_arguments(pid) && !process_looks_like_host(pid)) {
            return pid;
        }
    }
    return std::nullopt;
}

}  // namespace pet::agent_host
