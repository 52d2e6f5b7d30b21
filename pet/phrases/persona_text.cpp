#include "pet/phrases/persona_text.h"

#include <string>

#include "pet/phrases/template_renderer.h"

namespace pet::phrases {

QString persona_text(PhrasePicker& picker, const SettingReader& config, std::string_view key,
                     const QString& fallback, const json::Json& values) {
    if (!config) {
        return render_template(fallback, values);
    }
    const json::Json mode_value = config("dialogue_mode", json::Json("legacy"));
    const std::string mode =
        mode_value.is_string() ? mode_value.get<std::string>() : std::string("legacy");
    const PickedPhrase picked =
        mode == "custom" ? picker.custom(config("dialogue_phrases", json::Json::object()), key,
                                         fallback, {}, values)
                         : picker.get(mode, key, fallback, {}, values);
    // The fallback comes back unrendered: it is a template too.
    return picked.is_fallback ? render_template(fallback, values) : picked.text;
}

}  // namespace pet::phrases
