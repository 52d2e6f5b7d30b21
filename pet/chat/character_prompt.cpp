#include "pet/chat/character_prompt.h"

#include "pet/base/file_bytes.h"
#include "pet/base/json_text.h"

namespace pet::chat {

using pet::json::Json;

Json load_character_manifest(const std::filesystem::path& root, const std::string& character_id) {
    const FileBytes file =
        read_file_bytes(root / character_id / "manifest.json", CHARACTER_MANIFEST_MAX_BYTES);
    if (!file.ok()) {
        return Json::object();
    }
    try {
        Json manifest = pet::json::parse(file.bytes);
        return manifest.is_object() ? manifest : Json::object();
    } catch (const std::exception&) {
        return Json::object();
    }
}

std::string load_character_prompt(const std::filesystem::path& root,
                                  const std::string& character_id) {
    const Json manifest = load_character_manifest(root, character_id);
    const Json* chat = pet::json::member(manifest, "chat");
    if (chat == nullptr || !chat->is_object()) {
        return {};
    }
    const Json* prompt = pet::json::member(*chat, "system_prompt");
    return prompt == nullptr ? std::string() : json_as_text(*prompt);
}

}  // namespace pet::chat
