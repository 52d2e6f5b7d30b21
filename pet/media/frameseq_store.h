// Where converted frame sequences live and when one may be played.
//
// Beside a character's "videos" directory lies "frameseq". Each clip has
// generation directories "<base>.g<12 hex>", named after the SHA-256 of the
// video they were made from, so a changed video can never be served frames
// of its old content. Everything here is a plain function over paths that
// never throws for file trouble; only the sweep (frameseq_retire.h) deletes.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pet/base/json_dialect.h"

namespace pet::media {

// Fingerprint of the un-blend pipeline, written to meta.json; adoption
// does not read it.
inline constexpr const char* UNBLEND_MARK = "white-v6";

inline constexpr int GEN_STAMP_HEX = 12;
inline constexpr std::string_view GEN_INFIX = ".g";
inline constexpr std::string_view TMP_SUFFIX = ".tmp";
inline constexpr std::string_view REPLACE_SUFFIX = ".replacing";
inline constexpr std::string_view RETIRED_MARK_SUFFIX = ".retired";
inline constexpr std::string_view FRAME_PART_SUFFIX = ".part";
inline constexpr std::string_view BACKOFF_NAME = ".backoff.json";
inline constexpr std::string_view LOCK_NAME = ".converting.lock";
inline constexpr std::string_view META_NAME = "meta.json";
inline constexpr std::string_view ENV_DISABLE = "PET_FRAMESEQ";

inline constexpr double RETIRED_GRACE_S = 86400.0;
inline constexpr int MIGRATION_CLIPS_PER_ROUND = 1;
inline constexpr int PROVISION_LOCK_RETRY_LIMIT = 8;
inline constexpr long long PROVISION_LOCK_RETRY_DELAY_MS = 4000;
inline constexpr long long PROVISION_LOCK_RETRY_MAX_DELAY_MS = 60000;
inline constexpr int PROVISION_DELAY_MS = 5000;

// First path components below the videos directory, in lower case.
inline const std::vector<std::string> HOT_FOLDERS = {"idle", "move", "turn", "click", "drag"};
inline const std::vector<std::string> LOSSY_FOLDERS = {"random", "events"};
inline const std::vector<std::string> SUPPLY_FOLDERS = {"idle", "move",   "turn",  "click",
                                                        "drag", "random", "events"};

// True when PET_FRAMESEQ, trimmed, is "0".
bool provision_disabled();

// Delay before lock retry number `attempt` (from 1): base doubling up to max.
long long lock_retry_delay_ms(int attempt, long long base_ms = PROVISION_LOCK_RETRY_DELAY_MS,
                              long long max_ms = PROVISION_LOCK_RETRY_MAX_DELAY_MS);

// Asked between steps of long work; true once the work is to stop.
using CancelPredicate = std::function<bool()>;

// SHA-256 of the whole file as 64 lower-case hex digits; nothing when it
// cannot be read, or when `cancel` said stop (asked before every chunk, so
// that a quit never waits for a whole video to be read). Computed afresh
// each call: a copy that keeps size and time stamp must still change the
// identity.
std::optional<std::string> source_sha256(const std::filesystem::path& video,
                                         const CancelPredicate& cancel = {});

// Sees every chunk a source hash has read (the video, the bytes read so
// far), on the hashing thread: tests check with it where and how far
// hashing goes. Returns the previous observer; an empty one removes it.
using SourceHashObserver =
    std::function<void(const std::filesystem::path& video, long long bytes_read)>;
SourceHashObserver set_source_hash_observer(SourceHashObserver observer);
std::string stamp_of(std::string_view identity);
// The lower-case stamp of a generation name, nothing for any other name.
std::optional<std::string> stamp_from_name(std::string_view name);

// The video's path below the videos dir, extension removed, under the root.
std::filesystem::path clip_base_dir(const std::filesystem::path& video,
                                    const std::filesystem::path& videos_dir,
                                    const std::filesystem::path& root);
// The generation directory for `identity` (computed when not given); the
// base directory, never adopted, when the video cannot be hashed.
std::filesystem::path clip_out_dir(const std::filesystem::path& video,
                                   const std::filesystem::path& videos_dir,
                                   const std::filesystem::path& root,
                                   std::optional<std::string> identity = std::nullopt);

// Every ".webm" at any depth below the given first-level folders, sorted.
std::vector<std::filesystem::path> hot_webms(const std::filesystem::path& videos_dir,
                                             const std::vector<std::string>& folders = HOT_FOLDERS);

// Clip base directory -> its generation directories, newest first.
using GenerationMap = std::map<std::filesystem::path, std::vector<std::filesystem::path>>;
GenerationMap scan_generations(const std::filesystem::path& root);

std::optional<json::Json> read_meta(const std::filesystem::path& dir);
// The exact text of a generation's meta.json (one-space indent, keys in
// their fixed order, non-ASCII as itself).
std::string meta_text(double fps, const std::string& source, long long frames,
                      const std::string& identity);
long long frames_on_disk(const std::filesystem::path& dir);

// The first adoption rule a generation fails, in the order they are tested.
enum class Adoption {
    Current,
    NotGenerationName,
    NoMeta,
    BadIdentity,
    StampMismatch,
    OtherSource,
    BadFrameCount,
    FrameCountMismatch,
    OtherEncoder,
};

// The rules over plain values. `count_frames` is only called once the rules
// before the frame count hold, so a failing meta costs no listing.
struct AdoptionInput {
    std::string name;
    std::optional<json::Json> meta;
    std::string identity;
};
Adoption judge_generation(const AdoptionInput& in, const std::function<long long()>& count_frames);

// Identity and frame count (every rule but the encoder's): the parsed meta
// when they hold, so that the encoder can be looked at without a reread.
std::optional<json::Json> identity_and_frames_meta(const std::filesystem::path& dir,
                                                   const std::string& identity);
Adoption adoption_of(const std::filesystem::path& dir, const std::string& identity);

// The video's current generation; `identity` saves hashing the video again
// when the caller has it.
std::optional<std::filesystem::path> current_generation(
    const std::filesystem::path& video, const std::filesystem::path& videos_dir,
    const std::filesystem::path& root, const std::optional<std::string>& identity = std::nullopt);
std::optional<std::filesystem::path> legacy_frames_dir(const std::filesystem::path& video,
                                                       const std::filesystem::path& videos_dir,
                                                       const std::filesystem::path& root);

// (group, relative path): idle 0, move 1, other folders 2, events 3, random 4.
std::pair<int, std::string> supply_priority(const std::filesystem::path& video,
                                            const std::filesystem::path& videos_dir);

struct PlannedClip {
    std::filesystem::path video;
    std::filesystem::path out_dir;
    // The video's identity as the plan hashed it; empty when unreadable.
    std::string identity;
    // Its current generation has frames that do not decode: built again
    // in its place.
    bool rebuild_bad = false;
};
// The clips to convert, in supply order: those without a current
// generation, and those whose current generation is one of
// `bad_generations` (in key form). Each video is hashed once. Once `cancel`
// says stop, what was planned so far comes back: a caller that cancelled
// must not take it for the whole plan.
std::vector<PlannedClip> plan_clips(const std::filesystem::path& videos_dir,
                                    const std::filesystem::path& root,
                                    const std::vector<std::string>& folders = SUPPLY_FOLDERS,
                                    const CancelPredicate& cancel = {},
                                    const std::set<std::filesystem::path>& bad_generations = {});

// Migration quota shared by every library of the process with the same root.
std::string migration_slot_key(const std::filesystem::path& root);
bool claim_migration_slot(const std::filesystem::path& root, int limit = MIGRATION_CLIPS_PER_ROUND);

// Generations adopted by any library of this process; the set only grows.
void protect_generations(const std::vector<std::filesystem::path>& dirs);
std::shared_ptr<const std::set<std::filesystem::path>> live_generations();
// The form in which generation paths are compared: absolute, normalised,
// stamp in lower case.
std::filesystem::path generation_key_path(const std::filesystem::path& dir);

}  // namespace pet::media
