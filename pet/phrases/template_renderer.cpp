#include "pet/phrases/template_renderer.h"

#include <optional>
#include <string_view>
#include <vector>

#include <QtCore/QRegularExpression>

#include "pet/bubble/bubble_text_truncate.h"
#include "pet/phrases/placeholder_format.h"
#include "pet/phrases/template_value_text.h"

namespace pet::phrases {

namespace {

// Output beyond this is never shown (the result is cut to
// RENDERED_MAX_CHARS characters of at most 4 bytes; the spare room covers
// what the clean-up of hidden placeholders may still remove).
constexpr std::size_t OUTPUT_BUDGET_BYTES = static_cast<std::size_t>(RENDERED_MAX_CHARS) * 8;

struct Placeholder {
    std::string_view field;
    std::optional<std::string_view> conversion;
    std::string_view spec;
};

// A literal run (doubled braces already made single) and the placeholder
// after it, between its braces; the last piece has none.
struct Piece {
    std::string literal;
    std::optional<std::string_view> placeholder;
};

// Splits the template into literal runs and placeholders; nothing for a
// lone closing brace or an opening brace that is never closed. Braces
// nested in a placeholder (a format such as "{w}") are counted so
// that the placeholder ends at its own closing brace.
std::optional<std::vector<Piece>> parse_template(std::string_view text) {
    std::vector<Piece> pieces;
    std::string literal;
    std::size_t at = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (c != '{' && c != '}') {
            literal += c;
            ++at;
            continue;
        }
        if (at + 1 < text.size() && text[at + 1] == c) {
            literal += c;
            at += 2;
            continue;
        }
        if (c == '}')
            return std::nullopt;
        int depth = 1;
        std::size_t end = at + 1;
        for (; end < text.size(); ++end) {
            if (text[end] == '{')
                ++depth;
            if (text[end] == '}' && --depth == 0)
                break;
        }
        if (end >= text.size())
            return std::nullopt;
        pieces.push_back({std::move(literal), text.substr(at + 1, end - at - 1)});
        literal.clear();
        at = end + 1;
    }
    pieces.push_back({std::move(literal), std::nullopt});
    return pieces;
}

// The field ends at the first '!' or ':' outside square brackets.
Placeholder split_placeholder(std::string_view inner) {
    std::size_t at = 0;
    while (at < inner.size() && inner[at] != '!' && inner[at] != ':') {
        if (inner[at] == '[') {
            while (at < inner.size() && inner[at] != ']')
                ++at;
            if (at == inner.size())
                break;
        }
        ++at;
    }
    Placeholder placeholder;
    placeholder.field = inner.substr(0, at);
    if (at < inner.size() && inner[at] == '!') {
        const std::size_t colon = inner.find(':', at + 1);
        placeholder.conversion = inner.substr(
            at + 1, colon == std::string_view::npos ? std::string_view::npos : colon - at - 1);
        at = colon == std::string_view::npos ? inner.size() : colon;
    }
    if (at < inner.size())
        placeholder.spec = inner.substr(at + 1);
    return placeholder;
}

bool is_name_start(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_name_char(char c) {
    return is_name_start(c) || is_digit(c);
}

struct Step {
    bool bracket = false;
    std::string_view token;
};

// The field as a root and its steps, when it has the shape of a path:
// a name, then ".key" steps (hyphens allowed) and "[token]" steps.
std::optional<std::vector<Step>> parse_path(std::string_view field, std::string_view& root) {
    std::size_t at = 0;
    if (field.empty() || !is_name_start(field[0]))
        return std::nullopt;
    while (at < field.size() && is_name_char(field[at]))
        ++at;
    root = field.substr(0, at);
    std::vector<Step> steps;
    while (at < field.size()) {
        if (field[at] == '.') {
            const std::size_t start = ++at;
            if (at >= field.size() || !is_name_start(field[at]))
                return std::nullopt;
            while (at < field.size() && (is_name_char(field[at]) || field[at] == '-'))
                ++at;
            steps.push_back({false, field.substr(start, at - start)});
        } else if (field[at] == '[') {
            const std::size_t close = field.find(']', at + 1);
            if (close == std::string_view::npos || close == at + 1)
                return std::nullopt;
            steps.push_back({true, field.substr(at + 1, close - at - 1)});
            at = close + 1;
        } else {
            return std::nullopt;
        }
    }
    return steps;
}

using pet::json::member;

// A root value: given values first, then the entries of a `payload` map,
// then the payload itself as `data`.
const Json* root_value(const Json& values, std::string_view root) {
    if (const Json* given = member(values, root))
        return given;
    const Json* payload = member(values, "payload");
    if (payload == nullptr || !payload->is_object())
        return nullptr;
    if (const Json* lent = member(*payload, root))
        return lent;
    return root == "data" ? payload : nullptr;
}

const Json* resolve(const Json& values, std::string_view root, const std::vector<Step>& steps) {
    const Json* current = root_value(values, root);
    for (const Step& step : steps) {
        if (current == nullptr)
            return nullptr;
        std::string_view token = step.token;
        const bool position =
            step.bracket && token.find_first_not_of("0123456789") == std::string_view::npos;
        if (position) {
            if (!current->is_array())
                return nullptr;
            std::size_t index = 0;
            for (char c : token) {
                index = index * 10 + static_cast<std::size_t>(c - '0');
                if (index >= current->size())
                    return nullptr;
            }
            current = &(*current)[index];
            continue;
        }
        if (step.bracket && token.size() >= 2 && (token.front() == '\'' || token.front() == '"') &&
            token.back() == token.front()) {
            token = token.substr(1, token.size() - 2);
        }
        current = member(*current, token);
    }
    return current;
}

// A text value no longer than anything the result can show, cut on a
// character boundary.
std::string_view bounded(std::string_view text) {
    if (text.size() <= OUTPUT_BUDGET_BYTES)
        return text;
    std::size_t end = OUTPUT_BUDGET_BYTES;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

std::optional<std::string> format_value(const Json& value,
                                        const std::optional<std::string_view>& conversion,
                                        std::string_view spec) {
    if (conversion) {
        if (*conversion == "r" || *conversion == "a") {
            return format_text(value_repr(value, *conversion == "a"), spec);
        }
        if (*conversion != "s")
            return std::nullopt;
        if (value.is_string())
            return format_text(bounded(value.get_ref<const std::string&>()), spec);
        return format_text(value_plain_text(value), spec);
    }
    if (value.is_string())
        return format_text(bounded(value.get_ref<const std::string&>()), spec);
    if (value.is_number_integer()) {
        const std::string digits = value.dump();
        const bool negative = digits[0] == '-';
        return format_integer(negative, std::string_view(digits).substr(negative ? 1 : 0), spec);
    }
    if (json::is_big_integer(value)) {
        const std::string digits = json::big_integer_text(value);
        const bool negative = digits[0] == '-';
        return format_integer(negative, std::string_view(digits).substr(negative ? 1 : 0), spec);
    }
    if (value.is_number_float())
        return format_float_value(value.get<double>(), spec);
    return format_text(value_plain_text(value), spec);
}

bool is_missing(const Json& value) {
    return value.is_null() || (value.is_string() && value.get_ref<const std::string&>().empty());
}

QString cleaned_after_hiding(QString text) {
    for (const char16_t* leftover : {u"``", u"（ ）", u"（）", u"( )", u"()"}) {
        text.remove(QString::fromUtf16(leftover));
    }
    static const QRegularExpression SPACES(QStringLiteral(" {2,}"));
    text.replace(SPACES, QStringLiteral(" "));
    return text.trimmed();
}

}  // namespace

QString render_template(const QString& text, const Json& values,
                        const std::set<std::string>& autohide) {
    const std::string source = text.toStdString();
    const auto pieces = parse_template(source);
    if (!pieces)
        return bubble::truncate_bubble_text(text, RENDERED_MAX_CHARS);
    std::string out;
    bool hid_something = false;
    for (const auto& [literal, inner] : *pieces) {
        if (out.size() > OUTPUT_BUDGET_BYTES)
            break;
        out += bounded(literal);
        if (!inner)
            continue;
        const Placeholder placeholder = split_placeholder(*inner);
        const std::string_view root_name =
            placeholder.field.substr(0, placeholder.field.find_first_of(".["));
        const bool hideable = autohide.count(std::string(root_name)) > 0;
        std::string_view root;
        const auto steps = parse_path(placeholder.field, root);
        const Json* value = steps ? resolve(values, root, *steps) : nullptr;
        std::optional<std::string> formatted;
        if (value != nullptr)
            formatted = format_value(*value, placeholder.conversion, placeholder.spec);
        if (hideable && (!formatted || is_missing(*value))) {
            hid_something = true;
        } else if (formatted) {
            out += bounded(*formatted);
        } else {
            out += '{';
            out += bounded(*inner);
            out += '}';
        }
    }
    QString rendered = QString::fromStdString(out);
    if (hid_something)
        rendered = cleaned_after_hiding(std::move(rendered));
    return bubble::truncate_bubble_text(rendered, RENDERED_MAX_CHARS);
}

}  // namespace pet::phrases
