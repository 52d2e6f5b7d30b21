#include "pet/base/config_value_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <locale.h>

#include <QtCore/QString>

#include "pet/base/json_text.h"
#include "pet/base/text_chars.h"

namespace pet::config {

namespace {

// Number parsing must not follow the user's locale (QApplication sets
// LC_NUMERIC from the environment, and a German locale would read "1.5" as
// 1), so conversions run in a private "C" locale.
locale_t c_locale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

double c_strtod(const std::string& text) {
    return strtod_l(text.c_str(), nullptr, c_locale());
}

bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

std::string ascii_lower(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lowered;
}

// A decimal number as text: optional sign, then digits with an optional
// fraction and exponent, or one of inf/infinity/nan. Hexadecimal forms,
// which strtod would also take, are refused.
bool is_decimal_number_text(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        ++i;
    }
    const std::string word = ascii_lower(text.substr(i));
    if (word == "inf" || word == "infinity" || word == "nan") {
        return true;
    }
    bool any_digit = false;
    while (i < text.size() && is_ascii_digit(text[i])) {
        ++i;
        any_digit = true;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && is_ascii_digit(text[i])) {
            ++i;
            any_digit = true;
        }
    }
    if (!any_digit) {
        return false;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            ++i;
        }
        if (i == text.size() || !is_ascii_digit(text[i])) {
            return false;
        }
        while (i < text.size() && is_ascii_digit(text[i])) {
            ++i;
        }
    }
    return i == text.size();
}

QString trimmed_text(const Json& value) {
    return QString::fromStdString(value.get_ref<const std::string&>()).trimmed();
}

std::string shape_choice(const std::string& text, ChoiceForm form) {
    QString shaped = QString::fromStdString(text);
    if (form == ChoiceForm::Trimmed || form == ChoiceForm::TrimmedLowered) {
        shaped = shaped.trimmed();
    }
    if (form == ChoiceForm::Lowered || form == ChoiceForm::TrimmedLowered) {
        shaped = shaped.toLower();
    }
    return shaped.toStdString();
}

}  // namespace

std::optional<double> number_from_value(const Json& value) {
    switch (value.type()) {
        case Json::value_t::boolean:
            return value.get<bool>() ? 1.0 : 0.0;
        case Json::value_t::number_integer:
            return static_cast<double>(value.get<std::int64_t>());
        case Json::value_t::number_unsigned:
            return static_cast<double>(value.get<std::uint64_t>());
        case Json::value_t::number_float:
            return value.get<double>();
        case Json::value_t::binary: {
            if (!pet::json::is_big_integer(value)) {
                return std::nullopt;
            }
            // An integer beyond the range of a double cannot be a setting.
            const double converted = c_strtod(pet::json::big_integer_text(value));
            if (!std::isfinite(converted)) {
                return std::nullopt;
            }
            return converted;
        }
        case Json::value_t::string: {
            const std::string text = trimmed_text(value).toStdString();
            if (!is_decimal_number_text(text)) {
                return std::nullopt;
            }
            return c_strtod(text);
        }
        default:
            return std::nullopt;
    }
}

std::string value_as_text(const Json& value) {
    return json_as_text(value);
}

bool is_truthy(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
        case Json::value_t::discarded:
            return false;
        case Json::value_t::boolean:
            return value.get<bool>();
        case Json::value_t::number_integer:
            return value.get<std::int64_t>() != 0;
        case Json::value_t::number_unsigned:
            return value.get<std::uint64_t>() != 0;
        case Json::value_t::number_float:
            return value.get<double>() != 0.0;  // NaN compares unequal: true
        case Json::value_t::string:
            return !value.get_ref<const std::string&>().empty();
        case Json::value_t::array:
        case Json::value_t::object:
            return !value.empty();
        case Json::value_t::binary:
            return pet::json::is_big_integer(value) || !value.get_binary().empty();
    }
    return true;
}

double float_or_default(const Json& value, double default_value, double minimum, double maximum) {
    const std::optional<double> number = number_from_value(value);
    if (!number || std::isnan(*number)) {
        return default_value;
    }
    return std::min(std::max(*number, minimum), maximum);
}

std::int64_t int_or_default(const Json& value, std::int64_t default_value, double minimum,
                            double maximum) {
    const std::optional<double> number = number_from_value(value);
    if (!number || std::isnan(*number)) {
        return default_value;
    }
    // Clamped first, so the conversion below never sees an infinity.
    return static_cast<std::int64_t>(std::trunc(std::min(std::max(*number, minimum), maximum)));
}

bool bool_or_default(const Json& value, bool default_value) {
    if (value.is_boolean()) {
        return value.get<bool>();
    }
    if (!value.is_string()) {
        return default_value;
    }
    const QString word = trimmed_text(value).toLower();
    if (word == u"1" || word == u"on" || word == u"yes" || word == u"true") {
        return true;
    }
    if (word == u"0" || word == u"no" || word == u"off" || word == u"false") {
        return false;
    }
    return default_value;
}

bool truthy_or_default(const Json* value, bool default_value) {
    return value == nullptr ? default_value : is_truthy(*value);
}

std::string choice_or_default(const Json* value, std::string_view default_value,
                              const std::vector<std::string_view>& words, ChoiceForm form) {
    const std::string text = (value == nullptr || !is_truthy(*value)) ? std::string(default_value)
                                                                      : value_as_text(*value);
    const std::string shaped = shape_choice(text, form);
    if (std::find(words.begin(), words.end(), shaped) != words.end()) {
        return shaped;
    }
    return std::string(default_value);
}

std::string text_up_to(const Json& value, int max_chars, NonText non_text) {
    std::string text;
    if (value.is_string()) {
        text = value.get<std::string>();
    } else if (non_text == NonText::AsText && is_truthy(value)) {
        text = value_as_text(value);
    }
    return pet::text::left_chars(QString::fromStdString(text).trimmed(), max_chars).toStdString();
}

int normalize_quiet_minutes(const Json& value) {
    const std::optional<double> number = number_from_value(value);
    if (!number || std::isnan(*number) || *number <= 0) {
        return DEFAULT_QUIET_MINUTES;
    }
    if (*number >= QUIET_MINUTE_CHOICES.back()) {
        return QUIET_MINUTE_CHOICES.back();
    }
    int best = QUIET_MINUTE_CHOICES.front();
    for (int choice : QUIET_MINUTE_CHOICES) {
        // Strictly closer only: on a tie the smaller choice, met first, stays.
        if (std::abs(choice - *number) < std::abs(best - *number)) {
            best = choice;
        }
    }
    return best;
}

}  // namespace pet::config
