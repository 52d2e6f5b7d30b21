// Island components for tests: a manifest beside a shell-script provider
// that speaks the provider protocol. Each read runs the shell code given,
// which prints the answer line; the format entry answers the value as text.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "pet/base/json_dialect.h"
#include "pet/island/island_components.h"

namespace pet::testing {

inline constexpr const char* READ_FORTY_TWO = R"(echo '{"ok":true,"value":42}')";

// `on_start` runs once before the first request.
inline std::string provider_script(const std::string& on_read, const std::string& on_start = "") {
    return "#!/bin/sh\n" + on_start +
           "\n"
           "while IFS= read -r line; do\n"
           "  case \"$line\" in\n"
           "    *'\"op\":\"hello\"'*) echo '{\"ok\":true,\"entries\":[\"read\",\"format_value\"]}' "
           ";;\n"
           "    *'\"entry\":\"read\"'*) " +
           on_read +
           " ;;\n"
           "    *'\"entry\":\"format_value\"'*) v=${line#*\\\"value\\\":}; v=${v%\\}};"
           " printf '{\"ok\":true,\"text\":\"%s\"}\\n' \"$v\" ;;\n"
           "  esac\n"
           "done\n";
}

// Writes (or replaces, by rename) an executable file.
inline void put_executable(const std::filesystem::path& path, const std::string& text) {
    const std::filesystem::path temporary = path.string() + ".new";
    std::ofstream(temporary, std::ios::binary | std::ios::trunc) << text;
    std::filesystem::permissions(temporary, std::filesystem::perms::owner_all);
    std::filesystem::rename(temporary, path);
}

// root/id/{island-component.json, provider.sh}; returns the folder.
inline std::filesystem::path write_component(const std::filesystem::path& root,
                                             const std::string& id, const std::string& on_read,
                                             json::Json manifest = json::Json::object(),
                                             const std::string& on_start = "") {
    const std::filesystem::path folder = root / id;
    std::filesystem::create_directories(folder);
    manifest["id"] = id;
    if (!manifest.contains("max_text")) {
        manifest["max_text"] = "9999";
    }
    manifest["provider"] = "provider.sh";
    std::ofstream(folder / island::MANIFEST_FILE_NAME, std::ios::binary | std::ios::trunc)
        << json::dump(manifest);
    put_executable(folder / "provider.sh", provider_script(on_read, on_start));
    return folder;
}

}  // namespace pet::testing
