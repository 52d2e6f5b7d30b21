// Text measured with fixed advances: 8 px a character, "+" and "…" 6 px,
// and whole texts given their own width where a case needs one.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "pet/island/text_metrics.h"

namespace pet::testing {

class FixedMetrics : public pet::island::TextMetrics {
  public:
    explicit FixedMetrics(std::map<std::string, int> fixed = {}, int per_char = 8)
        : fixed_(std::move(fixed)), per_char_(per_char) {}
    int horizontal_advance(std::string_view text) const override {
        ++calls;
        if (const auto found = fixed_.find(std::string(text)); found != fixed_.end()) {
            return found->second;
        }
        int width = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const auto byte = static_cast<unsigned char>(text[i]);
            if ((byte & 0xC0) == 0x80) {
                continue;
            }
            if (text.substr(i, 3) == "\xE2\x80\xA6" || text[i] == '+') {
                width += 6;
            } else {
                width += per_char_;
            }
        }
        return width;
    }
    std::optional<int> height() const override { return per_char_ * 2; }
    mutable int calls = 0;

  private:
    std::map<std::string, int> fixed_;
    int per_char_;
};

}  // namespace pet::testing
