#include "pet/base/json_dialect.h"
#include "pet/base/json_dialect_utf8.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <unordered_map>
#include <vector>

#include <locale.h>

namespace pet::json {
namespace {

using utf8::append_utf8;
using utf8::REPLACEMENT_CHARACTER;
using utf8::utf8_sequence_length;

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_integer_text(std::string_view text) {
    std::size_t i = (!text.empty() && text[0] == '-') ? 1 : 0;
    if (i >= text.size()) {
        return false;
    }
    for (; i < text.size(); ++i) {
        if (!is_digit(text[i])) {
            return false;
        }
    }
    return true;
}

// The digits as the reader would see them: no leading zeros ("007" is not
// a JSON number), and no minus before zero.
std::string canonical_integer_text(std::string_view text) {
    const bool negative = !text.empty() && text[0] == '-';
    std::string_view digits = text.substr(negative ? 1 : 0);
    const std::size_t first = digits.find_first_not_of('0');
    digits = first == std::string_view::npos ? std::string_view("0") : digits.substr(first);
    std::string out;
    if (negative && digits != "0") {
        out += '-';
    }
    out.append(digits);
    return out;
}

// An integer token in canonical form: int64 when it fits, else uint64, else
// a big integer.
Json integer_value(std::string_view token) {
    const char* first = token.data();
    const char* last = token.data() + token.size();
    std::int64_t signed_value = 0;
    if (auto r = std::from_chars(first, last, signed_value); r.ec == std::errc{} && r.ptr == last) {
        return Json(signed_value);
    }
    if (token[0] != '-') {
        std::uint64_t unsigned_value = 0;
        if (auto r = std::from_chars(first, last, unsigned_value);
            r.ec == std::errc{} && r.ptr == last) {
            return Json(unsigned_value);
        }
    }
    return Json::binary(std::vector<std::uint8_t>(token.begin(), token.end()), BIG_INTEGER_SUBTYPE);
}

// strtod without the process locale: the application object switches
// LC_NUMERIC to the user's locale, where the decimal point may be a comma.
double c_locale_strtod(const std::string& text) {
    static const locale_t c_locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return ::strtod_l(text.c_str(), nullptr, c_locale);
}

// --- reader -----------------------------------------------------------------

// Builds an object's members in file order. The object type finds a name by
// a linear scan, which made a large object quadratic to read (a cache file
// of 20,000 members took seconds); names are found through a hash index
// once the object is past a few members.
class MemberIndex {
  public:
    // The object's underlying vector: its own operator[] takes names.
    using Members = Json::object_t::Container;

    explicit MemberIndex(Json::object_t& object) : members_(object) {}

    // A later duplicate member wins but keeps the first one's position.
    void put(std::string key, Json value) {
        if (const std::optional<std::size_t> at = find(key)) {
            members_[*at].second = std::move(value);
            return;
        }
        if (!index_.empty() || members_.size() >= LINEAR_SCAN_LIMIT) {
            if (index_.empty()) {
                for (std::size_t i = 0; i < members_.size(); ++i) {
                    index_.emplace(members_[i].first, i);
                }
            }
            index_.emplace(key, members_.size());
        }
        members_.emplace_back(std::move(key), std::move(value));
    }

  private:
    static constexpr std::size_t LINEAR_SCAN_LIMIT = 16;

    std::optional<std::size_t> find(const std::string& key) const {
        if (!index_.empty()) {
            const auto found = index_.find(key);
            return found == index_.end() ? std::nullopt : std::optional(found->second);
        }
        for (std::size_t i = 0; i < members_.size(); ++i) {
            if (members_[i].first == key) {
                return i;
            }
        }
        return std::nullopt;
    }

    Members& members_;
    std::unordered_map<std::string, std::size_t> index_;
};

class Parser {
  public:
    explicit Parser(std::string_view text) : text_(text) {}

    Json parse_document() {
        skip_whitespace();
        Json value = parse_value(0);
        skip_whitespace();
        if (pos_ != text_.size()) {
            fail("extra data");
        }
        return value;
    }

  private:
    [[noreturn]] void fail(const char* what) const {
        throw SyntaxError(std::string(what) + " at offset " + std::to_string(pos_));
    }

    bool at_end() const { return pos_ >= text_.size(); }
    char peek() const { return at_end() ? '\0' : text_[pos_]; }

    bool consume_literal(std::string_view literal) {
        if (text_.substr(pos_, literal.size()) == literal) {
            pos_ += literal.size();
            return true;
        }
        return false;
    }

    void skip_whitespace() {
        while (!at_end()) {
            const char c = text_[pos_];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
                return;
            }
            ++pos_;
        }
    }

    Json parse_value(int depth) {
        switch (peek()) {
            case '{':
                return parse_object(depth + 1);
            case '[':
                return parse_array(depth + 1);
            case '"':
                return Json(parse_string());
            case 'n':
                if (consume_literal("null"))
                    return Json(nullptr);
                break;
            case 't':
                if (consume_literal("true"))
                    return Json(true);
                break;
            case 'f':
                if (consume_literal("false"))
                    return Json(false);
                break;
            case 'N':
                if (consume_literal("NaN"))
                    return Json(std::numeric_limits<double>::quiet_NaN());
                break;
            case 'I':
                if (consume_literal("Infinity")) {
                    return Json(std::numeric_limits<double>::infinity());
                }
                break;
            case '-':
                if (consume_literal("-Infinity")) {
                    return Json(-std::numeric_limits<double>::infinity());
                }
                return parse_number();
            default:
                if (is_digit(peek()))
                    return parse_number();
                break;
        }
        fail("expecting value");
    }

    Json parse_object(int depth) {
        if (depth > MAX_NESTING_DEPTH) {
            fail("nesting too deep");
        }
        ++pos_;  // '{'
        Json object = Json::object();
        skip_whitespace();
        if (peek() == '}') {
            ++pos_;
            return object;
        }
        MemberIndex index(object.get_ref<Json::object_t&>());
        for (;;) {
            if (peek() != '"') {
                fail("expecting property name enclosed in double quotes");
            }
            std::string key = parse_string();
            skip_whitespace();
            if (peek() != ':') {
                fail("expecting ':' delimiter");
            }
            ++pos_;
            skip_whitespace();
            index.put(std::move(key), parse_value(depth));
            skip_whitespace();
            if (peek() == ',') {
                ++pos_;
                skip_whitespace();
            } else if (peek() == '}') {
                ++pos_;
                return object;
            } else {
                fail("expecting ',' delimiter");
            }
        }
    }

    Json parse_array(int depth) {
        if (depth > MAX_NESTING_DEPTH) {
            fail("nesting too deep");
        }
        ++pos_;  // '['
        Json array = Json::array();
        skip_whitespace();
        if (peek() == ']') {
            ++pos_;
            return array;
        }
        for (;;) {
            array.push_back(parse_value(depth));
            skip_whitespace();
            if (peek() == ',') {
                ++pos_;
                skip_whitespace();
            } else if (peek() == ']') {
                ++pos_;
                return array;
            } else {
                fail("expecting ',' delimiter");
            }
        }
    }

    // Value of the four hex digits at `at`, or -1.
    int hex4_at(std::size_t at) const {
        if (at + 4 > text_.size()) {
            return -1;
        }
        int value = 0;
        for (std::size_t k = at; k < at + 4; ++k) {
            const char c = text_[k];
            int digit = 0;
            if (c >= '0' && c <= '9') {
                digit = c - '0';
            } else if (c >= 'a' && c <= 'f') {
                digit = c - 'a' + 10;
            } else if (c >= 'A' && c <= 'F') {
                digit = c - 'A' + 10;
            } else {
                return -1;
            }
            value = value * 16 + digit;
        }
        return value;
    }

    void parse_unicode_escape(std::string& out) {
        const int unit = hex4_at(pos_);
        if (unit < 0) {
            fail("invalid \\uXXXX escape");
        }
        pos_ += 4;
        std::uint32_t cp = static_cast<std::uint32_t>(unit);
        if (cp >= 0xD800 && cp <= 0xDBFF && text_.substr(pos_, 2) == "\\u") {
            const int low = hex4_at(pos_ + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<std::uint32_t>(low) - 0xDC00);
                pos_ += 6;
            }
        }
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            // A lone surrogate has no UTF-8 form; keeping it would make the
            // document unwritable.
            cp = REPLACEMENT_CHARACTER;
        }
        append_utf8(out, cp);
    }

    std::string parse_string() {
        ++pos_;  // opening quote
        // The run up to the first escape (most often the whole text) in one
        // piece rather than a character at a time.
        std::size_t run_end = pos_;
        while (run_end < text_.size() && text_[run_end] != '"' && text_[run_end] != '\\' &&
               static_cast<unsigned char>(text_[run_end]) >= 0x20) {
            ++run_end;
        }
        std::string out(text_.substr(pos_, run_end - pos_));
        pos_ = run_end;
        for (;;) {
            if (at_end()) {
                fail("unterminated string");
            }
            const char c = text_[pos_];
            if (c == '"') {
                ++pos_;
                return out;
            }
            if (static_cast<unsigned char>(c) < 0x20) {
                fail("invalid control character in string");
            }
            if (c != '\\') {
                out += c;  // the whole text was checked as UTF-8 up front
                ++pos_;
                continue;
            }
            ++pos_;
            if (at_end()) {
                fail("unterminated string");
            }
            const char escape = text_[pos_++];
            switch (escape) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u':
                    parse_unicode_escape(out);
                    break;
                default:
                    --pos_;
                    fail("invalid escape");
            }
        }
    }

    std::size_t skip_digits() {
        const std::size_t start = pos_;
        while (is_digit(peek())) {
            ++pos_;
        }
        return pos_ - start;
    }

    // -?(0|[1-9]\d*)(\.\d+)?([eE][-+]?\d+)? ; an optional part that does
    // not match completely is left for the caller, which then fails on it.
    Json parse_number() {
        const std::size_t start = pos_;
        if (peek() == '-') {
            ++pos_;
        }
        if (peek() == '0') {
            ++pos_;
        } else if (is_digit(peek())) {
            skip_digits();
        } else {
            fail("expecting value");
        }
        bool integral = true;
        if (peek() == '.' && pos_ + 1 < text_.size() && is_digit(text_[pos_ + 1])) {
            ++pos_;
            skip_digits();
            integral = false;
        }
        if (peek() == 'e' || peek() == 'E') {
            std::size_t after = pos_ + 1;
            if (after < text_.size() && (text_[after] == '+' || text_[after] == '-')) {
                ++after;
            }
            if (after < text_.size() && is_digit(text_[after])) {
                pos_ = after;
                skip_digits();
                integral = false;
            }
        }
        const std::string_view token = text_.substr(start, pos_ - start);
        if (!integral) {
            // Overflow gives ±inf and underflow 0 or a subnormal, as strtod does.
            return Json(c_locale_strtod(std::string(token)));
        }
        return integer_value(token);
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace

bool is_valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t length = utf8_sequence_length(text, i);
        if (length == 0) {
            return false;
        }
        i += length;
    }
    return true;
}

Json parse(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        throw SyntaxError("unexpected UTF-8 byte-order mark");
    }
    if (!is_valid_utf8(text)) {
        throw SyntaxError("text is not valid UTF-8");
    }
    return Parser(text).parse_document();
}

Json make_big_integer(std::string_view digits) {
    if (!is_integer_text(digits)) {
        throw std::invalid_argument("not an integer: " + std::string(digits));
    }
    return integer_value(canonical_integer_text(digits));
}

bool is_big_integer(const Json& value) {
    if (!value.is_binary()) {
        return false;
    }
    const auto& binary = value.get_binary();
    if (!binary.has_subtype() || binary.subtype() != BIG_INTEGER_SUBTYPE) {
        return false;
    }
    return is_integer_text(
        std::string_view(reinterpret_cast<const char*>(binary.data()), binary.size()));
}

std::string big_integer_text(const Json& value) {
    if (!is_big_integer(value)) {
        return {};
    }
    const auto& binary = value.get_binary();
    return canonical_integer_text(
        std::string_view(reinterpret_cast<const char*>(binary.data()), binary.size()));
}

const Json* member(const Json& object, std::string_view name) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto found = object.find(std::string(name));
    return found == object.end() ? nullptr : &*found;
}

bool is_any_number(const Json& value) {
    return value.is_number() || is_big_integer(value);
}

}  // namespace pet::json
