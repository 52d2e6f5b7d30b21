// The safe renderer of phrase templates: literal text with placeholders
// in braces ("{name}", "{payload.tool}", "{questions[0][label]!r:>10}").
// A placeholder reaches values only through map keys and list positions
// (no attributes, no methods, no negative positions), keeps itself as
// written when it cannot be filled, and disappears when its root is
// auto-hidden and its value is missing or empty.
#pragma once

#include <set>
#include <string>

#include <QtCore/QString>

#include "pet/base/json_dialect.h"

namespace pet::phrases {

using pet::json::Json;

// Every result is cut to this many characters (plus "…"): whatever the
// template and the values, a rendered phrase stays a bubble's worth.
inline constexpr qsizetype RENDERED_MAX_CHARS = 1000;

// `values` maps names to values (anything but a map counts as none); a map
// under `payload` also lends its entries to names not given, and itself
// as `data`. `autohide` names the roots whose placeholders vanish when
// their value is missing, null or the empty text. Never throws.
QString render_template(const QString& text, const Json& values = Json::object(),
                        const std::set<std::string>& autohide = {});

}  // namespace pet::phrases
