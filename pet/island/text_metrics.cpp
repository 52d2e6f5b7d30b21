#include "pet/island/text_metrics.h"

namespace pet::island {

namespace {
constexpr std::string_view ELLIPSIS_TEXT = "\xE2\x80\xA6";
constexpr std::string_view FONT_PROBE_TEXT = "0123456789";
}  // namespace

FontKey font_metrics_key(const TextMetrics& metrics) {
    return {metrics.height(),
            metrics.line_spacing(),
            metrics.ascent(),
            metrics.descent(),
            metrics.leading(),
            metrics.average_char_width(),
            metrics.horizontal_advance(FONT_PROBE_TEXT)};
}

std::vector<std::size_t> code_point_offsets(std::string_view text) {
    std::vector<std::size_t> offsets;
    offsets.reserve(text.size() + 1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Continuation bytes never start a code point.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            offsets.push_back(i);
        }
    }
    offsets.push_back(text.size());
    return offsets;
}

std::size_t code_point_count(std::string_view text) {
    std::size_t count = 0;
    for (char c : text) {
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    return count;
}

std::string first_code_points(std::string_view text, std::size_t count) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (seen == count) {
                return std::string(text.substr(0, i));
            }
            ++seen;
        }
    }
    return std::string(text);
}

bool wider_than(std::string_view text, int limit_px, const TextMetrics& metrics) {
    const std::vector<std::size_t> offsets = code_point_offsets(text);
    for (std::size_t probe = 1; probe + 1 < offsets.size(); probe *= 2) {
        if (metrics.horizontal_advance(text.substr(0, offsets[probe])) > limit_px) {
            return true;
        }
    }
    return metrics.horizontal_advance(text) > limit_px;
}

std::string elide_to_width(std::string_view text, int limit_px, const TextMetrics& metrics) {
    if (limit_px <= 0 || text.empty()) {
        return {};
    }
    const std::vector<std::size_t> offsets = code_point_offsets(text);
    const std::size_t length = offsets.size() - 1;
    // Widths grow with the prefix, so a prefix wider than the limit bounds
    // the kept length; doubling finds one after measuring only about as
    // much text as fits, however long the text is.
    std::size_t over = 0;
    for (std::size_t probe = 1; probe < length; probe *= 2) {
        if (metrics.horizontal_advance(text.substr(0, offsets[probe])) > limit_px) {
            over = probe;
            break;
        }
    }
    if (over == 0 && metrics.horizontal_advance(text) <= limit_px) {
        return std::string(text);
    }
    if (metrics.horizontal_advance(ELLIPSIS_TEXT) > limit_px) {
        return {};
    }
    std::size_t low = 0;
    std::size_t high = over == 0 ? length : over - 1;
    while (low < high) {
        const std::size_t mid = (low + high + 1) / 2;
        std::string candidate(text.substr(0, offsets[mid]));
        candidate += ELLIPSIS_TEXT;
        if (metrics.horizontal_advance(candidate) <= limit_px) {
            low = mid;
        } else {
            high = mid - 1;
        }
    }
    return std::string(text.substr(0, offsets[low])) + std::string(ELLIPSIS_TEXT);
}

}  // namespace pet::island
