#include "pet/base/json_whole_number.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <QtCore/QString>

namespace pet::json {

std::optional<std::int64_t> whole_number_from_value(const Json& value) {
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        return number <= std::uint64_t(INT64_MAX) ? std::optional<std::int64_t>(number)
                                                  : std::nullopt;
    }
    if (value.is_number_integer()) {
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        const double number = std::trunc(value.get<double>());
        // 2^63 is exact as a double; anything at or beyond it does not fit.
        if (!std::isfinite(number) || number >= 9223372036854775808.0 ||
            number < -9223372036854775808.0) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(number);
    }
    if (!value.is_string()) {
        return std::nullopt;
    }
    const std::string text =
        QString::fromStdString(value.get<std::string>()).trimmed().toStdString();
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::uint64_t magnitude = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    if (error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    if (negative) {
        if (magnitude > std::uint64_t(INT64_MAX) + 1) {
            return std::nullopt;
        }
        return magnitude == std::uint64_t(INT64_MAX) + 1 ? INT64_MIN : -std::int64_t(magnitude);
    }
    return magnitude <= std::uint64_t(INT64_MAX) ? std::optional<std::int64_t>(magnitude)
                                                 : std::nullopt;
}

}  // namespace pet::json
