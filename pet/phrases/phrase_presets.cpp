#include "pet/phrases/phrase_presets.h"

#include <algorithm>
#include <set>

#include "pet/base/file_bytes.h"
#include "pet/base/logging.h"
#include "pet/base/program_assets.h"
#include "pet/base/text_chars.h"

namespace pet::phrases {

namespace {

// GUI thread only: written at start before any reader exists.
std::map<std::string, PhrasePreset>& registry() {
    static std::map<std::string, PhrasePreset> presets;
    return presets;
}

std::vector<QString> cleaned_texts(const Json& value) {
    std::vector<QString> texts;
    const auto take = [&texts](const Json& item) {
        if (!item.is_string() || texts.size() >= PHRASES_PER_EVENT)
            return;
        const QString text = QString::fromStdString(item.get<std::string>()).trimmed();
        if (!text.isEmpty())
            texts.push_back(text::left_chars(text, PHRASE_MAX_CHARS));
    };
    if (value.is_array()) {
        for (const Json& item : value)
            take(item);
    } else {
        take(value);
    }
    return texts;
}

PhrasePreset read_preset(const std::filesystem::path& path) {
    const FileBytes file = read_file_bytes(path);
    if (!file.ok()) {
        log::warning("内置台词预设缺失，按空预设处理：" + path.string());
        return {};
    }
    try {
        return clean_phrase_preset(json::parse(file.bytes));
    } catch (const json::SyntaxError&) {
        log::warning("内置台词预设 JSON 无效，按空预设处理：" + path.string());
        return {};
    }
}

}  // namespace

PhrasePreset clean_phrase_preset(const Json& document) {
    PhrasePreset preset;
    if (!document.is_object())
        return preset;
    for (const auto& [raw_key, value] : document.items()) {
        const std::string key = text::trimmed(raw_key);
        if (key.empty() || !(value.is_array() || value.is_string()))
            continue;
        std::vector<QString> texts = cleaned_texts(value);
        if (!texts.empty())
            preset[key] = std::move(texts);
    }
    return preset;
}

void load_builtin_presets() {
    load_builtin_presets_from(program_assets_dir() / "persona_presets");
}

void load_builtin_presets_from(const std::filesystem::path& folder) {
    std::map<std::string, PhrasePreset> presets;
    for (const std::string_view mode : BUILTIN_PHRASE_MODES) {
        presets[std::string(mode)] = read_preset(folder / (std::string(mode) + ".json"));
    }
    registry() = std::move(presets);
}

const PhrasePreset& builtin_phrases(std::string_view mode) {
    static const PhrasePreset EMPTY;
    const std::string lowered =
        QString::fromUtf8(mode.data(), static_cast<qsizetype>(mode.size())).toLower().toStdString();
    const auto found = registry().find(lowered);
    return found == registry().end() ? EMPTY : found->second;
}

std::vector<std::string> phrase_keys() {
    std::set<std::string> keys;  // byte order of UTF-8 is code-point order
    for (const auto& [mode, preset] : registry()) {
        for (const auto& [key, texts] : preset)
            keys.insert(key);
    }
    return {keys.begin(), keys.end()};
}

}  // namespace pet::phrases
