#include "pet/phrases/placeholder_format.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>

#include "pet/base/json_text.h"

namespace pet::phrases {

namespace {

struct Spec {
    std::string fill;  // one code point; empty when not given
    char align = 0;    // '<', '>', '^', '=' or 0 for the value's default
    char sign = 0;     // '+', '-', ' ' or 0
    bool no_negative_zero = false;
    bool alternate = false;
    bool zero = false;
    int width = 0;
    char grouping = 0;  // ',', '_' or 0
    int precision = -1;
    char type = 0;
};

bool is_align(char c) {
    return c == '<' || c == '>' || c == '^' || c == '=';
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

std::size_t utf8_length_at(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = lead < 0x80    ? 1
                         : lead >= 0xF0 ? 4
                         : lead >= 0xE0 ? 3
                         : lead >= 0xC0 ? 2
                                        : 1;
    return std::min(length, text.size() - at);
}

std::size_t code_points(std::string_view text) {
    std::size_t count = 0;
    for (char c : text) {
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }
    return count;
}

// Reads digits at `at` into `out`; false when a number beyond the cap is
// written (never overflows however many digits follow).
bool read_bounded_number(std::string_view text, std::size_t& at, int& out) {
    long value = 0;
    while (at < text.size() && is_digit(text[at])) {
        value = value * 10 + (text[at] - '0');
        if (value > FORMAT_FIELD_MAX)
            return false;
        ++at;
    }
    out = static_cast<int>(value);
    return true;
}

std::optional<Spec> parse_spec(std::string_view text) {
    Spec spec;
    std::size_t at = 0;
    if (!text.empty()) {
        const std::size_t first = utf8_length_at(text, 0);
        if (first < text.size() && is_align(text[first])) {
            spec.fill = std::string(text.substr(0, first));
            spec.align = text[first];
            at = first + 1;
        } else if (is_align(text[0])) {
            spec.align = text[0];
            at = 1;
        }
    }
    if (at < text.size() && (text[at] == '+' || text[at] == '-' || text[at] == ' ')) {
        spec.sign = text[at++];
    }
    if (at < text.size() && text[at] == 'z') {
        spec.no_negative_zero = true;
        ++at;
    }
    if (at < text.size() && text[at] == '#') {
        spec.alternate = true;
        ++at;
    }
    if (at < text.size() && text[at] == '0') {
        // A zero before the width fills with zeros unless a fill was given.
        spec.zero = true;
        if (spec.fill.empty())
            spec.fill = "0";
        ++at;
    }
    if (!read_bounded_number(text, at, spec.width))
        return std::nullopt;
    if (at < text.size() && (text[at] == ',' || text[at] == '_')) {
        spec.grouping = text[at++];
    }
    if (at < text.size() && text[at] == '.') {
        ++at;
        if (at >= text.size() || !is_digit(text[at]))
            return std::nullopt;
        if (!read_bounded_number(text, at, spec.precision))
            return std::nullopt;
    }
    if (at < text.size()) {
        spec.type = text[at++];
    }
    if (at != text.size())
        return std::nullopt;
    return spec;
}

std::string repeat(const std::string& fill, std::size_t count) {
    std::string out;
    out.reserve(fill.size() * count);
    for (std::size_t i = 0; i < count; ++i)
        out += fill;
    return out;
}

// Pads `head` (sign and base prefix) plus `body` to the width. '=' pads
// between the two.
std::string pad(const Spec& spec, const std::string& head, const std::string& body,
                char default_align) {
    const std::size_t length = code_points(head) + code_points(body);
    const auto width = static_cast<std::size_t>(spec.width);
    if (length >= width)
        return head + body;
    const std::size_t missing = width - length;
    const std::string fill = spec.fill.empty() ? " " : spec.fill;
    switch (spec.align ? spec.align : default_align) {
        case '<':
            return head + body + repeat(fill, missing);
        case '^':
            return repeat(fill, missing / 2) + head + body + repeat(fill, missing - missing / 2);
        case '=':
            return head + repeat(fill, missing) + body;
        default:
            return repeat(fill, missing) + head + body;
    }
}

// Inserts the separator every `group` digits from the right; with
// `min_length`, leading zeros are added first until the grouped digits
// fill it (zero padding that is grouped like the digits themselves).
std::string group_digits(std::string digits, char separator, std::size_t group,
                         std::size_t min_length) {
    const auto grouped_length = [group](std::size_t n) { return n + (n - 1) / group; };
    while (grouped_length(digits.size()) < min_length)
        digits.insert(0, 1, '0');
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % group == 0)
            out += separator;
        out += digits[i];
    }
    return out;
}

// Sign, grouping and padding of a number whose magnitude is `body`
// (digits, perhaps followed by a fraction, exponent or suffix).
std::string finish_number(const Spec& spec, bool negative, const std::string& prefix,
                          std::string body, std::size_t group) {
    std::string head = negative ? "-" : spec.sign == '+' ? "+" : spec.sign == ' ' ? " " : "";
    head += prefix;
    Spec padded = spec;
    if (spec.align == 0 && spec.zero)
        padded.align = '=';
    const bool zero_fill = padded.align == '=' && padded.fill == "0";
    if (spec.grouping != 0) {
        // Base-16 digits only in the integer forms grouped by four.
        const char* digit_chars = group == 4 ? "0123456789abcdefABCDEF" : "0123456789";
        const std::size_t digits_end = std::min(body.find_first_not_of(digit_chars), body.size());
        if (digits_end > 0) {
            const std::string rest = body.substr(digits_end);
            std::size_t min_digits = 0;
            const std::size_t taken = code_points(head) + code_points(rest);
            if (zero_fill && static_cast<std::size_t>(spec.width) > taken) {
                min_digits = static_cast<std::size_t>(spec.width) - taken;
            }
            body =
                group_digits(body.substr(0, digits_end), spec.grouping, group, min_digits) + rest;
        }
    }
    return pad(padded, head, body, '>');
}

std::string utf8_of(char32_t code) {
    std::string out;
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
    return out;
}

bool is_float_type(char type) {
    return type == 'e' || type == 'E' || type == 'f' || type == 'F' || type == 'g' || type == 'G' ||
           type == '%';
}

std::string chars_of(double value, std::chars_format format, int precision) {
    // 1e308 in fixed notation with the largest precision fits easily.
    std::array<char, 1024> buffer{};
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, format, precision);
    return std::string(buffer.data(), result.ptr);
}

void strip_fraction_zeros(std::string& text) {
    const std::size_t exponent = text.find('e');
    std::string mantissa = text.substr(0, exponent);
    const std::string tail = exponent == std::string::npos ? "" : text.substr(exponent);
    if (mantissa.find('.') != std::string::npos) {
        while (mantissa.back() == '0')
            mantissa.pop_back();
        if (mantissa.back() == '.')
            mantissa.pop_back();
    }
    text = mantissa + tail;
}

int decimal_exponent(double magnitude, int significant) {
    const std::string scientific =
        chars_of(magnitude, std::chars_format::scientific, significant - 1);
    int exponent = 0;
    const std::size_t at = scientific.find('e');
    const char* begin = scientific.data() + at + 1;
    if (*begin == '+')
        ++begin;
    std::from_chars(begin, scientific.data() + scientific.size(), exponent);
    return exponent;
}

// The general form: fixed notation for moderate exponents, scientific
// otherwise. `repr_style` is the form of a type-less format with
// a precision: scientific from one exponent earlier, and a fixed result
// always keeps one digit after the point.
std::string general_body(double magnitude, int precision, bool alternate, bool repr_style) {
    const int significant = precision == 0 ? 1 : precision;
    const int exponent = decimal_exponent(magnitude, significant);
    const int limit = repr_style ? significant - 1 : significant;
    std::string body;
    const bool fixed = exponent >= -4 && exponent < limit;
    if (fixed) {
        body = chars_of(magnitude, std::chars_format::fixed, significant - 1 - exponent);
    } else {
        body = chars_of(magnitude, std::chars_format::scientific, significant - 1);
    }
    if (!alternate)
        strip_fraction_zeros(body);
    if (fixed && repr_style && body.find('.') == std::string::npos)
        body += ".0";
    return body;
}

void add_point_for_alternate(std::string& body, const Spec& spec) {
    if (!spec.alternate || body.find('.') != std::string::npos)
        return;
    const std::size_t exponent_at = body.find('e');
    body.insert(exponent_at == std::string::npos ? body.size() : exponent_at, ".");
}

std::optional<std::string> float_with(double value, const Spec& spec) {
    const char type = spec.type;
    if (type != 0 && type != 'n' && !is_float_type(type))
        return std::nullopt;
    if (type == 'n' && spec.grouping != 0)
        return std::nullopt;
    bool negative = std::signbit(value);
    const double magnitude = std::fabs(value);
    const bool upper = type == 'E' || type == 'F' || type == 'G';
    std::string body;
    std::string suffix;
    if (std::isnan(magnitude) || std::isinf(magnitude)) {
        body = std::isnan(magnitude) ? "nan" : "inf";
        if (type == '%')
            suffix = "%";
    } else {
        const int precision = spec.precision;
        switch (type) {
            case 0:
                body = precision < 0 ? double_text(magnitude)
                                     : general_body(magnitude, precision, spec.alternate, true);
                add_point_for_alternate(body, spec);
                break;
            case 'e':
            case 'E':
                body = chars_of(magnitude, std::chars_format::scientific,
                                precision < 0 ? 6 : precision);
                add_point_for_alternate(body, spec);
                break;
            case 'f':
            case 'F':
                body = chars_of(magnitude, std::chars_format::fixed, precision < 0 ? 6 : precision);
                add_point_for_alternate(body, spec);
                break;
            case '%':
                body = chars_of(magnitude * 100, std::chars_format::fixed,
                                precision < 0 ? 6 : precision);
                add_point_for_alternate(body, spec);
                suffix = "%";
                break;
            default:  // g, G, n
                body =
                    general_body(magnitude, precision < 0 ? 6 : precision, spec.alternate, false);
                add_point_for_alternate(body, spec);
        }
        if (spec.no_negative_zero && body.find_first_not_of("0.e+-") == std::string::npos) {
            negative = false;
        }
    }
    if (upper) {
        for (char& c : body)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return finish_number(spec, negative, "", body + suffix, 3);
}

}  // namespace

std::optional<std::string> format_text(std::string_view text, std::string_view spec_text) {
    const auto spec = parse_spec(spec_text);
    if (!spec || (spec->type != 0 && spec->type != 's'))
        return std::nullopt;
    if (spec->sign != 0 || spec->alternate || spec->grouping != 0 || spec->align == '=' ||
        spec->no_negative_zero) {
        return std::nullopt;
    }
    std::string body(text);
    if (spec->precision >= 0 && code_points(body) > static_cast<std::size_t>(spec->precision)) {
        std::size_t at = 0;
        for (int kept = 0; kept < spec->precision && at < body.size(); ++kept) {
            at += utf8_length_at(body, at);
        }
        body.resize(at);
    }
    return pad(*spec, "", body, '<');
}

std::optional<std::string> format_integer(bool negative, std::string_view digits,
                                          std::string_view spec_text) {
    const auto spec = parse_spec(spec_text);
    if (!spec || digits.empty())
        return std::nullopt;
    const char type = spec->type;
    if (is_float_type(type)) {
        double magnitude = 0;
        const auto result =
            std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
        if (result.ec != std::errc())
            return std::nullopt;
        return float_with(negative ? -magnitude : magnitude, *spec);
    }
    if (spec->precision >= 0 || spec->no_negative_zero)
        return std::nullopt;
    if (type == 0 || type == 'd' || type == 'n') {
        if (type == 'n' && spec->grouping != 0)
            return std::nullopt;
        return finish_number(*spec, negative, "", std::string(digits), 3);
    }
    std::uint64_t magnitude = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    if (result.ec != std::errc() || result.ptr != digits.data() + digits.size()) {
        return std::nullopt;
    }
    if (type == 'c') {
        if (spec->sign != 0 || spec->alternate || spec->grouping != 0 || negative ||
            magnitude > 0x10FFFF || (magnitude >= 0xD800 && magnitude <= 0xDFFF)) {
            return std::nullopt;
        }
        return finish_number(*spec, false, "", utf8_of(static_cast<char32_t>(magnitude)), 3);
    }
    int base = 0;
    const char* prefix = "";
    switch (type) {
        case 'b':
            base = 2;
            prefix = "0b";
            break;
        case 'o':
            base = 8;
            prefix = "0o";
            break;
        case 'x':
            base = 16;
            prefix = "0x";
            break;
        case 'X':
            base = 16;
            prefix = "0X";
            break;
        default:
            return std::nullopt;
    }
    if (spec->grouping == ',')
        return std::nullopt;
    std::array<char, 80> buffer{};
    const auto written =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude, base);
    std::string body(buffer.data(), written.ptr);
    if (type == 'X') {
        for (char& c : body)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return finish_number(*spec, negative, spec->alternate ? prefix : "", body, 4);
}

std::optional<std::string> format_float_value(double value, std::string_view spec_text) {
    const auto spec = parse_spec(spec_text);
    if (!spec)
        return std::nullopt;
    return float_with(value, *spec);
}

}  // namespace pet::phrases
