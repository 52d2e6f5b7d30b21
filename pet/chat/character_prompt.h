// A character's own persona: the "chat"."system_prompt" of the manifest in
// its folder under a characters root.
#pragma once

#include <filesystem>
#include <string>

#include "pet/base/json_dialect.h"

namespace pet::chat {

// A manifest is a small file; anything bigger is not one.
inline constexpr std::size_t CHARACTER_MANIFEST_MAX_BYTES = 4u * 1024 * 1024;

// `root`/<id>/manifest.json as an object; an empty object when the file is
// missing, unreadable, not JSON or not an object.
pet::json::Json load_character_manifest(const std::filesystem::path& root,
                                        const std::string& character_id);

// The text of "chat"."system_prompt"; empty when missing or when "chat" is
// not an object.
std::string load_character_prompt(const std::filesystem::path& root,
                                  const std::string& character_id);

}  // namespace pet::chat
