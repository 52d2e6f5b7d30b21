// An application event (the balance result) said in the user's expression
// style: the built-in style's text, or the user's own phrase in the custom
// style, else the caller's fallback rendered with the same values.
#pragma once

#include <QString>

#include <string_view>

#include "pet/base/json_dialect.h"
#include "pet/base/setting_reader.h"
#include "pet/phrases/phrase_picker.h"

namespace pet::phrases {

// Without a configuration only the fallback is rendered. Application
// events are never routed by agent.
QString persona_text(PhrasePicker& picker, const SettingReader& config, std::string_view key,
                     const QString& fallback, const json::Json& values);

}  // namespace pet::phrases
