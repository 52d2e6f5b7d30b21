// The built-in phrase presets: one data file per expression style beside
// the program, read once at start into a process-wide registry that every
// picker reads live. A missing or broken file is an empty preset (the
// callers' fallbacks then speak): the program always starts.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <QtCore/QString>

#include "pet/base/json_dialect.h"
#include "pet/phrases/phrase_limits.h"

namespace pet::phrases {

using pet::json::Json;

// The built-in modes, in the order their files are read.
inline constexpr std::array<std::string_view, 2> BUILTIN_PHRASE_MODES = {"legacy", "raviz_ored"};

// Event key -> its texts in order.
using PhrasePreset = std::map<std::string, std::vector<QString>>;

// A preset document cleaned: only an object counts; keys trimmed, blank
// keys skipped; a text counts as a list of one; within a list, blank and
// non-text items dropped, the rest trimmed and cut to PHRASE_MAX_CHARS,
// the first PHRASES_PER_EVENT kept; events left without texts skipped.
PhrasePreset clean_phrase_preset(const Json& document);

// Reads "<mode>.json" of every built-in mode from the "persona_presets"
// folder of the program's data into the registry, replacing what it held.
// Run once at program start, before any picker is used.
void load_builtin_presets();
void load_builtin_presets_from(const std::filesystem::path& folder);

// The cleaned preset of a built-in mode (the name is lower-cased); an
// empty one for any other mode, `custom` included, or a file that failed.
const PhrasePreset& builtin_phrases(std::string_view mode);

// The union of the event keys of the built-in presets, sorted by code
// point: the event list of the phrase settings and the persona document.
std::vector<std::string> phrase_keys();

}  // namespace pet::phrases
