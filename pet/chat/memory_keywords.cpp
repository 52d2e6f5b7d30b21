#include "pet/chat/memory_keywords.h"

#include <algorithm>
#include <cstdint>
#include <unordered_set>

#include <QtCore/QString>

#include "pet/base/json_text.h"
#include "pet/base/text_chars.h"

namespace pet::chat {

namespace {

// Single characters that never become keywords on their own.
constexpr std::u32string_view STOP_WORDS = U"的了是在我你他她它们这那就也都和与吗呢啊呀吧哦嗯不有";

bool is_word_char(char32_t c) {
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') ||
           c == U'_';
}

bool is_cjk(char32_t c) {
    return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF);
}

// Decodes one code point at `pos` and moves past it; a broken sequence is
// one U+FFFD per byte, which only separates tokens.
char32_t next_code_point(std::string_view text, std::size_t& pos) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    int length = 0;
    char32_t value = 0;
    if (byte < 0x80) {
        ++pos;
        return byte;
    }
    if ((byte & 0xE0) == 0xC0) {
        length = 2;
        value = byte & 0x1F;
    } else if ((byte & 0xF0) == 0xE0) {
        length = 3;
        value = byte & 0x0F;
    } else if ((byte & 0xF8) == 0xF0) {
        length = 4;
        value = byte & 0x07;
    } else {
        ++pos;
        return 0xFFFD;
    }
    if (pos + static_cast<std::size_t>(length) > text.size()) {
        ++pos;
        return 0xFFFD;
    }
    for (int i = 1; i < length; ++i) {
        const auto more = static_cast<unsigned char>(text[pos + static_cast<std::size_t>(i)]);
        if ((more & 0xC0) != 0x80) {
            ++pos;
            return 0xFFFD;
        }
        value = (value << 6) | (more & 0x3F);
    }
    pos += static_cast<std::size_t>(length);
    return value;
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

class Collector {
  public:
    explicit Collector(int limit) : limit_(limit) {}

    // False once the count has reached the limit.
    bool offer(const std::string& candidate, bool single_char) {
        ++count_;
        const bool stop_word = single_char && is_stop_word(candidate);
        if (!candidate.empty() && !stop_word && seen_.insert(candidate).second) {
            accepted_.push_back(candidate);
        }
        return count_ < limit_;
    }

    std::vector<std::string> take() { return std::move(accepted_); }

  private:
    static bool is_stop_word(const std::string& candidate) {
        std::size_t pos = 0;
        const char32_t c = next_code_point(candidate, pos);
        return STOP_WORDS.find(c) != std::u32string_view::npos;
    }

    int limit_;
    int count_ = 0;
    std::unordered_set<std::string> seen_;
    std::vector<std::string> accepted_;
};

std::string ascii_lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return text;
}

// Offers the candidates of one ASCII token (its dot-separated parts);
// false when the limit is reached.
bool offer_ascii(Collector& collector, const std::vector<std::string>& parts) {
    if (parts.size() == 1) {
        const std::string word = ascii_lower(parts.front());
        return word.size() < 2 || collector.offer(word, false);
    }
    std::string whole;
    for (const std::string& part : parts) {
        whole += (whole.empty() ? "" : ".") + part;
    }
    if (!collector.offer(ascii_lower(whole), false)) {
        return false;
    }
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        if (!collector.offer(ascii_lower(parts[i] + "." + parts[i + 1]), false)) {
            return false;
        }
    }
    return true;
}

bool offer_cjk(Collector& collector, const std::u32string& run) {
    if (run.size() == 1) {
        std::string single;
        append_utf8(single, run.front());
        return collector.offer(single, true);
    }
    for (std::size_t i = 0; i + 1 < run.size(); ++i) {
        std::string pair;
        append_utf8(pair, run[i]);
        append_utf8(pair, run[i + 1]);
        if (!collector.offer(pair, false)) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::vector<std::string> extract_keywords(std::string_view text, int limit) {
    if (limit <= 0) {
        return {};
    }
    Collector collector(limit);
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        const char32_t c = next_code_point(text, pos);
        if (is_word_char(c)) {
            std::vector<std::string> parts;
            std::size_t end = start;
            // A run, then as long as a dot is followed by another run.
            while (true) {
                std::size_t run_end = end;
                while (run_end < text.size() &&
                       is_word_char(static_cast<unsigned char>(text[run_end]))) {
                    ++run_end;
                }
                parts.emplace_back(text.substr(end, run_end - end));
                end = run_end;
                if (end + 1 < text.size() && text[end] == '.' &&
                    is_word_char(static_cast<unsigned char>(text[end + 1]))) {
                    ++end;
                    continue;
                }
                break;
            }
            pos = end;
            if (!offer_ascii(collector, parts)) {
                break;
            }
        } else if (is_cjk(c)) {
            std::u32string run(1, c);
            while (pos < text.size()) {
                std::size_t probe = pos;
                const char32_t more = next_code_point(text, probe);
                if (!is_cjk(more)) {
                    break;
                }
                run += more;
                pos = probe;
            }
            if (!offer_cjk(collector, run)) {
                break;
            }
        }
    }
    return collector.take();
}

std::vector<std::string> clean_keywords(const pet::json::Json& value, int limit) {
    std::vector<std::string> out;
    if (!value.is_array()) {
        return out;
    }
    std::unordered_set<std::string> seen;
    for (const pet::json::Json& item : value) {
        if (static_cast<int>(out.size()) >= limit) {
            break;
        }
        const std::string word =
            QString::fromStdString(text::trimmed(json_as_text(item))).toLower().toStdString();
        if (!word.empty() && seen.insert(word).second) {
            out.push_back(word);
        }
    }
    return out;
}

std::vector<std::string> entry_keywords(const pet::json::Json& entry) {
    const pet::json::Json* stored = pet::json::member(entry, "keywords");
    std::vector<std::string> keywords =
        stored ? clean_keywords(*stored) : std::vector<std::string>{};
    if (!keywords.empty()) {
        return keywords;
    }
    const pet::json::Json* text = pet::json::member(entry, "text");
    return extract_keywords(text ? json_as_text(*text) : std::string());
}

}  // namespace pet::chat
