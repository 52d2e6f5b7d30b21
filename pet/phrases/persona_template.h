// The portable persona phrase document ("persona-phrases/v1"): a guide
// for the reader, the event vocabulary with what each event means and
// which values it can use, and a phrase array per event to be filled in,
// so that a person or an AI can rewrite every phrase in a character's
// voice and hand the set back.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pet/base/json_dialect.h"

namespace pet::phrases {

using pet::json::Json;

inline constexpr std::string_view TEMPLATE_VERSION = "persona-phrases/v1";

// The document for a settings record (`dialogue_mode`,
// `persona_template_name`, `dialogue_phrases`; anything but a map counts
// as empty). Its events are phrase_keys(). With agent keys given and not
// empty, an `agents` member maps each non-blank key to every event with
// an empty array.
Json build_persona_template(const Json& config,
                            const std::optional<std::vector<std::string>>& agent_keys = {});

// The document as the clipboard gets it: two-space indent, non-ASCII as
// itself, one line break at the end.
std::string persona_template_text(const Json& document);

// The reader's guide of the document (its `_说明` member).
Json persona_export_guide();

}  // namespace pet::phrases
