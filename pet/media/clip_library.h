// What a pet's sprite and behaviour need of the library that serves its
// character's clips. MovieLibrary is the product's one implementation;
// tests give sprites small libraries of fake clips through the same face.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <QObject>

#include "pet/base/json_dialect.h"
#include "pet/media/categories.h"

namespace pet::media {

class Clip;

// The character cannot be loaded at all; callers fall back to the default
// character.
class MissingAssetsError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The name is not playable in this library (not installed, refused, or its
// frame sequence is gone). A sprite treats it as no clip.
class MissingAnimationError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class ClipLibrary : public QObject {
    Q_OBJECT

  public:
    using QObject::QObject;

    // The clip for `name`, created on first use and owned by the library.
    // Only a sprite binding a clip it is about to start passes allow_swap:
    // a cached clip is otherwise never replaced behind a caller playing it.
    // Throws MissingAnimationError for a name that is not playable.
    virtual Clip* movie(const std::string& name, bool allow_swap = false) = 0;

    // Playable names in the library's order.
    virtual std::vector<std::string> names() const = 0;
    virtual std::string character_id() const = 0;
    // Where the body box is read from: fixed for the library's life.
    virtual std::optional<std::filesystem::path> geometry_root() const = 0;
    // Names whose frames hold writing and are never mirrored.
    virtual const std::set<std::string>& no_mirror() const = 0;

    // --- what the behaviour reads to sort, time and walk the animations ---
    virtual const std::optional<json::Json>& manifest() const = 0;
    virtual const FolderMap& folder_map() const = 0;
    virtual const FolderFiles& folder_files() const = 0;
    // Grows whenever the playable set is recomputed: pools cached against
    // it are rebuilt when it changes.
    virtual std::uint64_t playable_stamp() const = 0;
    // frameCount() and duration() of movie(name); throw like movie().
    virtual int frames(const std::string& name) = 0;
    virtual double duration(const std::string& name) = 0;
    // Walk name → source px per gait loop at scale 1.0.
    virtual const std::map<std::string, double>& move_strides() const = 0;
    // Walk name → cumulative loop progress per source frame.
    virtual const std::map<std::string, std::vector<double>>& move_curves() const = 0;
    // Whether background first-frame warming may run now (the user's switch,
    // and no pause for a hidden pet).
    virtual bool warm_allowed() const { return true; }
};

}  // namespace pet::media
