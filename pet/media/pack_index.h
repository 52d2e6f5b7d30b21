// The pack index "character.json" of a character pack version directory:
// its fields, their validation and the safe relative clip directories.
// A pack delivers every animation as a finished frame sequence (a folder of
// lossless WebP frames with a meta.json) described by one clip entry.
#pragma once

#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "pet/base/json_dialect.h"

namespace pet::media {

inline constexpr const char* INDEX_NAME = "character.json";
inline constexpr const char* ACTIVE_NAME = "active.json";
inline constexpr int SCHEMA = 1;
inline constexpr std::array<const char*, 2> DEFAULT_PARTS = {"core", "extra"};
inline constexpr std::array<const char*, 1> SUPPORTED_FORMATS = {"lossless-frame-v1"};
// Sorted, as the refusal message prints them.
inline constexpr std::array<const char*, 2> SUPPORTED_PIPELINES = {"unblend-white-v6", "white-v6"};
inline constexpr std::array<const char*, 5> CORE_REQUIRED_CATEGORIES = {"idle", "move", "turn",
                                                                        "click", "drag"};
inline constexpr int DEFAULT_KEY_EVERY = 12;

// An invalid index. Never confused with a missing one.
class IndexError_ : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct ClipEntry {
    std::string name;
    std::string category;  // lower case
    std::string dir;       // safe relative path with "/" separators
    long long frames = 0;
    long long key_every = DEFAULT_KEY_EVERY;
    std::string part;
    std::string content_sha;  // lower case
    long long bytes = 0;
};

struct CharacterIndex {
    int schema = SCHEMA;
    std::string id;
    std::string name;
    std::array<int, 2> canvas{0, 0};
    double fps = 0.0;
    std::string pipeline;
    std::string format;
    std::vector<std::string> parts;
    std::vector<ClipEntry> clips;

    std::map<std::string, ClipEntry> by_name() const;
    // Category → names of its clips in clip order; categories in order of
    // first appearance.
    std::vector<std::pair<std::string, std::vector<std::string>>> categories() const;
};

// Validates a parsed document; throws IndexError_ with the first failing
// check's message. Never returns a partial index.
CharacterIndex parse_index(const json::Json& document);

// Reads <directory>/character.json. Nothing when the file does not exist;
// IndexError_ when it cannot be read, is not JSON or is invalid.
std::optional<CharacterIndex> load_index(const std::filesystem::path& directory);

// Normalises a relative directory ("\\" → "/", empty and "." parts
// dropped); throws IndexError_ naming `field_label` for absolute paths,
// ".." parts, empty results and values that are not non-empty text.
std::string safe_rel_dir(const json::Json& value, const std::string& field_label);

}  // namespace pet::media
