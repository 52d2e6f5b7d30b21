#include "pet/chat_windows/chat_character_look.h"

#include "pet/base/json_dialect.h"
#include "pet/base/program_assets.h"
#include "pet/chat/character_prompt.h"
#include "pet/chat_windows/chat_themes.h"

namespace pet::chat_windows {

namespace {

QString text_of(const json::Json& object, const char* key) {
    return object.is_object() && object.contains(key) && object[key].is_string()
               ? QString::fromStdString(object[key].get<std::string>()).trimmed()
               : QString();
}

}  // namespace

ChatCharacterLook chat_character_look(const QString& character_id, const QString& alias) {
    const json::Json manifest = chat::load_character_manifest(program_assets_dir() / "characters",
                                                              character_id.toStdString());
    const json::Json chat =
        manifest.is_object() && manifest.contains("chat") && manifest["chat"].is_object()
            ? manifest["chat"]
            : json::Json::object();
    ChatCharacterLook look;
    for (const QString& candidate :
         {alias.trimmed(), text_of(manifest, "name"), text_of(chat, "name"), character_id}) {
        if (!candidate.isEmpty()) {
            look.name = candidate;
            break;
        }
    }
    look.accent = QString::fromStdString(safe_color(text_of(chat, "theme_color").toStdString()));
    return look;
}

}  // namespace pet::chat_windows
