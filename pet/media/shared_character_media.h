// The read-only media record of one character and asset directory, shared
// by every library serving it, and the process-wide registry of records.
//
// The registry holds records weakly: the libraries using a record own it,
// and when the last of them is gone the next library of that character
// builds it anew. One lock guards the registry, the tables of every record
// and their warm-owner tokens; it is never held while loading.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QObject>
#include <QPointer>

#include "pet/base/json_dialect.h"
#include "pet/media/categories.h"
#include "pet/media/media_sidecars.h"
#include "pet/media/pack_index.h"

namespace pet::media {

// Animation name → relative file path (scan) or clip directory (pack), in
// the order of the library's names.
using NamePaths = std::vector<std::pair<std::string, std::string>>;
// Animation name → absolute source file. Never changed once published, so
// any thread may read it.
using SourcePaths = std::map<std::string, std::filesystem::path>;

// Name → adopted frame-sequence directory. One object per record, rebuilt
// in place on the GUI thread so every library of the record sees a rescan
// at once. `stamp` grows with every rescan started on it: a worker's result
// for an older stamp is stale. `judged` once the first result is in (at
// once when there is no generation to judge): until then a clip built for
// a converted name would be the WebM's.
struct FrameseqTable {
    std::map<std::string, std::filesystem::path> dirs;
    std::uint64_t stamp = 0;
    bool judged = false;
};

struct PriorityLists {
    std::vector<std::string> high;  // clicks, turns, drag
    std::vector<std::string> low;   // idles, moves, acts
};

struct CharacterMediaTables {
    std::optional<json::Json> manifest;
    NamePaths name_paths;
    FolderMap folder_map;
    FolderFiles folder_files;
    std::set<std::string> no_mirror;
    MoveStrides move_strides;
    MoveCurves move_curves;
    std::shared_ptr<const SourcePaths> paths = std::make_shared<const SourcePaths>();
    std::shared_ptr<FrameseqTable> frameseq = std::make_shared<FrameseqTable>();
    std::optional<CharacterIndex> pack_index;
    std::optional<std::filesystem::path> pack_root;
};

class SharedCharacterMedia {
  public:
    SharedCharacterMedia(std::string character_id, std::filesystem::path asset_dir,
                         CharacterMediaTables tables, PriorityLists priority);

    const std::string& character_id() const { return character_id_; }
    const std::filesystem::path& asset_dir() const { return asset_dir_; }
    const std::filesystem::path& key_dir() const { return key_dir_; }
    const PriorityLists& priority() const { return priority_; }

    // A copy of the tables (the frame-sequence table object itself is
    // shared, not copied).
    CharacterMediaTables tables() const;
    // Keeps the record equal to a library's latest prune, unless the
    // registry has replaced the record meanwhile: newer tables are never
    // overwritten by older ones. True when written.
    bool write_back(const CharacterMediaTables& tables);

    // The warm-owner token: claim succeeds when nobody alive holds it or the
    // caller already does.
    bool claim_warm(QObject* who);
    bool is_warm_owner(const QObject* who) const;
    void release_warm(const QObject* who);

  private:
    const std::string character_id_;
    const std::filesystem::path asset_dir_;
    const std::filesystem::path key_dir_;  // resolved once: no disk access under the lock
    const PriorityLists priority_;
    CharacterMediaTables tables_;   // under the registry lock
    QPointer<QObject> warm_owner_;  // under the registry lock
};

// The registry key's directory: absolute and resolved, unchanged when it
// cannot be resolved.
std::filesystem::path shared_media_dir_key(const std::filesystem::path& asset_dir);

// The live record for (id, asset directory), or nothing.
std::shared_ptr<SharedCharacterMedia> find_shared_media(const std::string& character_id,
                                                        const std::filesystem::path& asset_dir);
// Registers the record under its key, replacing whatever was there.
void publish_shared_media(const std::shared_ptr<SharedCharacterMedia>& record);
bool shared_media_registered(const SharedCharacterMedia& record);

}  // namespace pet::media
