#include "pet/phrases/phrase_picker.h"

#include "pet/phrases/phrase_presets.h"
#include "pet/phrases/template_renderer.h"

namespace pet::phrases {

namespace {

using pet::json::member;

std::vector<QString> configured_variants(const Json& texts) {
    std::vector<QString> variants;
    const auto take = [&variants](const Json& item) {
        if (!item.is_string())
            return;
        const QString text = QString::fromStdString(item.get<std::string>()).trimmed();
        if (!text.isEmpty())
            variants.push_back(text);
    };
    if (texts.is_array()) {
        for (const Json& item : texts)
            take(item);
    } else {
        take(texts);
    }
    return variants;
}

}  // namespace

Json phrase_for_agent(const Json& phrases, std::string_view agent_key, std::string_view key) {
    if (!phrases.is_object())
        return nullptr;
    const Json* global = member(phrases, "global");
    if (global != nullptr && !global->is_object())
        global = nullptr;
    const Json* agents = member(phrases, "agents");
    if (!agent_key.empty() && agents != nullptr) {
        if (const Json* layer = member(*agents, agent_key); layer && layer->is_object()) {
            if (const Json* texts = member(*layer, key))
                return *texts;
        }
    }
    if (global != nullptr) {
        const Json* texts = member(*global, key);
        return texts ? *texts : Json(nullptr);
    }
    if (!phrases.contains("global") && agents == nullptr) {
        const Json* texts = member(phrases, key);
        return texts ? *texts : Json(nullptr);
    }
    return nullptr;
}

PickedPhrase PhrasePicker::get(std::string_view mode, std::string_view key, const QString& fallback,
                               const std::set<std::string>& autohide, const Json& values) {
    const PhrasePreset& preset = builtin_phrases(mode);
    const auto found = preset.find(std::string(key));
    static const std::vector<QString> NONE;
    return pick(found == preset.end() ? NONE : found->second, key, fallback, autohide, values);
}

PickedPhrase PhrasePicker::custom(const Json& custom_phrases, std::string_view key,
                                  const QString& fallback, const std::set<std::string>& autohide,
                                  const Json& values) {
    return custom_for_agent(custom_phrases, "", key, fallback, autohide, values);
}

PickedPhrase PhrasePicker::custom_for_agent(const Json& phrases, std::string_view route_agent,
                                            std::string_view key, const QString& fallback,
                                            const std::set<std::string>& autohide,
                                            const Json& values) {
    return pick(configured_variants(phrase_for_agent(phrases, route_agent, key)), key, fallback,
                autohide, values);
}

PickedPhrase PhrasePicker::pick(const std::vector<QString>& variants, std::string_view key,
                                const QString& fallback, const std::set<std::string>& autohide,
                                const Json& values) {
    if (variants.empty())
        return {fallback, true};
    auto last = last_index_.find(key);
    if (last == last_index_.end())
        last = last_index_.emplace(std::string(key), -1).first;
    const long long count = static_cast<long long>(variants.size());
    const long long index = (last->second + 1) % count;
    last->second = index;
    return {render_template(variants[static_cast<std::size_t>(index)], values, autohide), false};
}

}  // namespace pet::phrases
