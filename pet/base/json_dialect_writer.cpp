#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <unordered_set>

#include "pet/base/json_dialect.h"
#include "pet/base/json_dialect_utf8.h"

namespace pet::json {
namespace {

using utf8::append_utf8;
using utf8::REPLACEMENT_CHARACTER;
using utf8::utf8_sequence_length;

}  // namespace

std::string format_float(double value) {
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value > 0 ? "Infinity" : "-Infinity";
    }
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string_view scientific(buffer, static_cast<std::size_t>(result.ptr - buffer));

    const std::size_t e_pos = scientific.find('e');
    std::string_view mantissa = scientific.substr(0, e_pos);
    std::string sign;
    if (!mantissa.empty() && mantissa[0] == '-') {
        sign = "-";
        mantissa.remove_prefix(1);
    }
    std::string digits;
    for (char c : mantissa) {
        if (c != '.')
            digits += c;
    }
    int exponent = 0;
    const std::string_view exponent_text = scientific.substr(e_pos + 1);
    std::from_chars(exponent_text.data() + (exponent_text[0] == '+' ? 1 : 0),
                    exponent_text.data() + exponent_text.size(), exponent);

    std::string out = sign;
    if (exponent < -4 || exponent >= 16) {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out.append(digits, 1);
        }
        out += exponent < 0 ? "e-" : "e+";
        const std::string magnitude = std::to_string(std::abs(exponent));
        if (magnitude.size() < 2)
            out += '0';
        out += magnitude;
        return out;
    }
    const int count = static_cast<int>(digits.size());
    if (exponent < 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out += digits;
    } else if (exponent + 1 >= count) {
        out += digits;
        out.append(static_cast<std::size_t>(exponent + 1 - count), '0');
        out += ".0";
    } else {
        out.append(digits, 0, static_cast<std::size_t>(exponent + 1));
        out += '.';
        out.append(digits, static_cast<std::size_t>(exponent + 1));
    }
    return out;
}

namespace {

// Appends the character at text[i], or U+FFFD for a byte that does not
// start well-formed UTF-8, and returns the bytes it took.
std::size_t append_repaired_char(std::string& out, std::string_view text, std::size_t i) {
    const std::size_t length = utf8_sequence_length(text, i);
    if (length == 0) {
        append_utf8(out, REPLACEMENT_CHARACTER);
        return 1;
    }
    out.append(text, i, length);
    return length;
}

std::string repaired_utf8(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        i += append_repaired_char(out, text, i);
    }
    return out;
}

// Repairing a name can make it equal to another name of the object; the
// reader would then keep only the later member and lose the other without
// a word, so such an object is refused instead.
void check_names_stay_distinct(const Json& object) {
    bool any_repair = false;
    for (auto it = object.begin(); it != object.end() && !any_repair; ++it) {
        any_repair = !is_valid_utf8(it.key());
    }
    if (!any_repair) {
        return;
    }
    std::unordered_set<std::string> names;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!names.insert(repaired_utf8(it.key())).second) {
            throw SyntaxError("member names differ only in invalid UTF-8: " +
                              repaired_utf8(it.key()));
        }
    }
}

void write_string(std::string& out, std::string_view text) {
    static constexpr char HEX[] = "0123456789abcdef";
    out += '"';
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            i += append_repaired_char(out, text, i);
            continue;
        }
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += HEX[c >> 4];
                    out += HEX[c & 0xF];
                } else {
                    out += static_cast<char>(c);
                }
        }
        ++i;
    }
    out += '"';
}

// Whether the writer refuses what its reader would refuse or read as
// something else.
enum class Checks { Refuse, None };

class Writer {
  public:
    // indent < 0: one line with ", " between items, or "," when `tight`
    // (and ":" after names).
    Writer(int indent, Checks checks, bool tight = false)
        : indent_(indent), checks_(checks), tight_(tight) {}

    std::string write(const Json& value) {
        write_value(value, 0);
        return std::move(out_);
    }

  private:
    void line_break(int level) {
        out_ += '\n';
        out_.append(static_cast<std::size_t>(indent_ * level), ' ');
    }

    void item_separator(bool first, int level) {
        if (indent_ < 0) {
            if (!first)
                out_ += tight_ ? "," : ", ";
            return;
        }
        if (!first)
            out_ += ',';
        line_break(level);
    }

    // A container at `level` is nested level + 1 deep, as the reader counts.
    void check_depth(int level) const {
        if (checks_ == Checks::Refuse && level >= MAX_NESTING_DEPTH) {
            throw SyntaxError("nesting deeper than " + std::to_string(MAX_NESTING_DEPTH));
        }
    }

    void write_value(const Json& value, int level) {
        switch (value.type()) {
            case Json::value_t::object: {
                check_depth(level);
                if (checks_ == Checks::Refuse) {
                    check_names_stay_distinct(value);
                }
                if (value.empty()) {
                    out_ += "{}";
                    return;
                }
                out_ += '{';
                bool first = true;
                for (auto it = value.begin(); it != value.end(); ++it) {
                    item_separator(first, level + 1);
                    first = false;
                    write_string(out_, it.key());
                    out_ += tight_ ? ":" : ": ";
                    write_value(it.value(), level + 1);
                }
                if (indent_ >= 0)
                    line_break(level);
                out_ += '}';
                return;
            }
            case Json::value_t::array: {
                check_depth(level);
                if (value.empty()) {
                    out_ += "[]";
                    return;
                }
                out_ += '[';
                bool first = true;
                for (const auto& element : value) {
                    item_separator(first, level + 1);
                    first = false;
                    write_value(element, level + 1);
                }
                if (indent_ >= 0)
                    line_break(level);
                out_ += ']';
                return;
            }
            case Json::value_t::string:
                write_string(out_, value.get_ref<const std::string&>());
                return;
            case Json::value_t::boolean:
                out_ += value.get<bool>() ? "true" : "false";
                return;
            case Json::value_t::number_integer:
                out_ += std::to_string(value.get<std::int64_t>());
                return;
            case Json::value_t::number_unsigned:
                out_ += std::to_string(value.get<std::uint64_t>());
                return;
            case Json::value_t::number_float:
                out_ += format_float(value.get<double>());
                return;
            case Json::value_t::binary:
                // Only big integers are numbers; any other binary value has
                // no JSON form and is written as null rather than failing.
                out_ += is_big_integer(value) ? big_integer_text(value) : "null";
                return;
            case Json::value_t::null:
            case Json::value_t::discarded:
                out_ += "null";
                return;
        }
    }

    int indent_;
    Checks checks_;
    bool tight_;
    std::string out_;
};
}  // namespace

std::string dump(const Json& value) {
    return Writer(2, Checks::Refuse).write(value);
}

std::string dump_compact(const Json& value) {
    return Writer(-1, Checks::Refuse).write(value);
}

std::string dump_compact_text(const Json& value) {
    return Writer(-1, Checks::None).write(value);
}

std::string dump_minified_text(const Json& value) {
    return Writer(-1, Checks::None, true).write(value);
}

}  // namespace pet::json
