#include "pet/weather/city_names.h"

#include "pet/base/config_value_rules.h"
#include "pet/base/text_chars.h"

namespace pet::weather {

using pet::json::Json;

QString normalize_city_name(const QString& raw) {
    const QString normalized = raw.normalized(QString::NormalizationForm_KC).trimmed();
    // Trimmed again after the cut: a blank at the cut would otherwise go at
    // the next save, and a stored name must come back unchanged.
    return pet::text::left_chars(normalized, MAX_CITY_NAME).trimmed();
}

QString normalize_city_name(const Json& raw) {
    return normalize_city_name(QString::fromStdString(pet::config::value_as_text(raw)));
}

QString strip_city_suffix(const QString& raw) {
    const QString name = normalize_city_name(raw);
    const qsizetype length = pet::text::char_count(name);
    for (std::string_view suffix_text : ADMIN_SUFFIXES) {
        const QString suffix = QString::fromUtf8(suffix_text.data(), suffix_text.size());
        if (name.endsWith(suffix) && length > pet::text::char_count(suffix)) {
            return name.chopped(suffix.size());
        }
    }
    return name;
}

QStringList city_name_variants(const QString& raw) {
    const QString name = normalize_city_name(raw);
    if (name.isEmpty()) {
        return {};
    }
    const QString stripped = strip_city_suffix(name);
    if (stripped == name) {
        return {name};
    }
    return {name, stripped};
}

bool same_city(const QString& left, const QString& right) {
    const QStringList right_variants = city_name_variants(right);
    for (const QString& variant : city_name_variants(left)) {
        if (right_variants.contains(variant)) {
            return true;
        }
    }
    return false;
}

Json normalize_city_list(const Json& raw) {
    Json cities = Json::array();
    if (!raw.is_array()) {
        return cities;
    }
    QStringList kept;
    for (const Json& item : raw) {
        if (kept.size() >= MAX_CITIES) {
            break;
        }
        if (!item.is_string()) {
            continue;
        }
        const QString name = normalize_city_name(item);
        if (name.isEmpty()) {
            continue;
        }
        bool known = false;
        for (const QString& earlier : kept) {
            known = known || same_city(earlier, name);
        }
        if (!known) {
            kept.append(name);
            cities.push_back(name.toStdString());
        }
    }
    return cities;
}

Json normalize_city_codes(const Json& raw) {
    Json codes = Json::object();
    if (!raw.is_object()) {
        return codes;
    }
    for (auto it = raw.begin(); it != raw.end(); ++it) {
        if (!it.value().is_string()) {
            continue;
        }
        const QString label = normalize_city_name(QString::fromStdString(it.key()));
        const QString code = QString::fromStdString(it.value().get<std::string>()).trimmed();
        if (label.isEmpty() || code.isEmpty()) {
            continue;
        }
        codes[label.toStdString()] = code.toStdString();
    }
    return codes;
}

}  // namespace pet::weather
