// The public surface through which outside code adds a segment: it hands
// over data and functions only, while layout, fallback states, alert
// colours and folding stay the host's. The registry, the threshold table,
// the width cache and the set of warned oversize segments are
// process-wide; each sits behind its own lock held only for the map
// operation, since the component sampler looks declarations up from its
// own thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pet/base/json_dialect.h"
#include "pet/island/segments.h"
#include "pet/island/text_metrics.h"

namespace pet::island {

// A formatter returning nothing is a fault ("forgot the return?").
using FormatValue = std::function<std::optional<std::string>(const json::Json&)>;
using ReadValue = std::function<json::Json()>;

struct SegmentDeclarationFields {
    std::string id;
    FormatValue format_value;
    json::Json max_text;  // a number becomes its text form
    std::string label;
    std::string unit;
    std::string unit_full;
    std::string source;
    std::string detail;
    std::optional<json::Json> thresholds;
    ReadValue read;
};

// Anything that declares a box: a declaration or a manifest's probe.
class DeclaredBox {
  public:
    virtual ~DeclaredBox() = default;
    virtual const std::string& box_id() const = 0;
    virtual int width_px(const TextMetrics& metrics,
                         const std::optional<FontKey>& font_key = std::nullopt) const = 0;
    bool is_oversize(const TextMetrics& metrics,
                     const std::optional<FontKey>& font_key = std::nullopt) const {
        return width_px(metrics, font_key) > MAX_SEGMENT_WIDTH_PX;
    }
};

class SegmentDeclaration final : public DeclaredBox {
  public:
    // Validates and cleans; throws SegmentValueError or SegmentTypeError.
    explicit SegmentDeclaration(SegmentDeclarationFields fields);

    const std::string& id() const { return id_; }
    const std::string& box_id() const override { return id_; }
    const std::string& label() const { return label_; }
    const std::string& max_text() const { return max_text_; }
    const std::string& unit() const { return unit_; }
    const std::string& unit_full() const { return unit_full_; }
    const std::string& source() const { return source_; }
    const std::string& detail() const { return detail_; }
    const std::optional<Thresholds>& thresholds() const { return thresholds_; }
    bool has_read() const { return static_cast<bool>(read_); }
    // The raw reading; whatever the read function throws passes through.
    json::Json read_raw() const { return read_(); }

    SegmentSnapshot probe_snapshot() const;
    int width_px(const TextMetrics& metrics,
                 const std::optional<FontKey>& font_key = std::nullopt) const override;
    // Never throws: a failing formatter turns the segment to `error`.
    SegmentSnapshot snapshot(const json::Json& value, const std::string& state = STATE_OK,
                             const std::string& error_reason = {}) const;
    SegmentSnapshot sample() const;

  private:
    SegmentSnapshot degraded(const std::string& state, const std::string& reason) const;

    std::string id_;
    FormatValue format_value_;
    std::string max_text_;
    std::string label_;
    std::string unit_;
    std::string unit_full_;
    std::string source_;
    std::string detail_;
    std::optional<Thresholds> thresholds_;
    ReadValue read_;
};

using DeclarationPtr = std::shared_ptr<const SegmentDeclaration>;

// "Kind: message" of an error raised by a segment's code.
std::string error_kind_text(const std::exception& error);

DeclarationPtr register_segment(const SegmentDeclaration& declaration);
DeclarationPtr register_segment(SegmentDeclarationFields fields);
bool unregister_segment(const std::string& segment_id);
DeclarationPtr get_segment(const std::string& segment_id);
std::vector<DeclarationPtr> segment_declarations();
void clear_segments();

// The one oversize verdict; its warning is logged once per id and font.
bool judge_oversize(const DeclaredBox& declaration, const TextMetrics& metrics,
                    const std::optional<FontKey>& font_key = std::nullopt);
std::vector<std::string> oversize_segment_ids(
    const TextMetrics& metrics, const std::optional<FontKey>& font_key = std::nullopt);

}  // namespace pet::island
