// How the island measures text without knowing the toolkit: the caller
// hands in an object answering advances in whole pixels (the island's
// fonts in the program, fixed advances in tests).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pet::island {

class TextMetrics {
  public:
    virtual ~TextMetrics() = default;
    virtual int horizontal_advance(std::string_view text) const = 0;
    // The line metrics that fingerprint a font; absent where unknown.
    virtual std::optional<int> height() const { return std::nullopt; }
    virtual std::optional<int> line_spacing() const { return std::nullopt; }
    virtual std::optional<int> ascent() const { return std::nullopt; }
    virtual std::optional<int> descent() const { return std::nullopt; }
    virtual std::optional<int> leading() const { return std::nullopt; }
    virtual std::optional<int> average_char_width() const { return std::nullopt; }
};

// Seven entries; any change of family, size or pixel density changes it.
using FontKey = std::array<std::optional<int>, 7>;

FontKey font_metrics_key(const TextMetrics& metrics);

// Byte offsets of each code point of UTF-8 text, plus the end offset.
std::vector<std::size_t> code_point_offsets(std::string_view text);
std::size_t code_point_count(std::string_view text);
std::string first_code_points(std::string_view text, std::size_t count);

// Whether the text is wider than `limit_px`, measuring only about as much
// of it as fits.
bool wider_than(std::string_view text, int limit_px, const TextMetrics& metrics);

// The text cut from the right with "…" to fit `limit_px`, the kept length
// found by bisection so a huge text costs a logarithmic number of
// measurements. Empty when nothing fits; the text itself when it fits.
std::string elide_to_width(std::string_view text, int limit_px, const TextMetrics& metrics);

}  // namespace pet::island
