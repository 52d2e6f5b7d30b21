// Which frame-sequence directory, if any, serves each animation of a
// library: the current generation of a source video, or an admitted pack
// clip directory. Only directory names, meta.json files and frame counts
// are read; no frame is opened.
//
// A generation whose frames a clip could not decode is bad: it is never
// adopted again (the WebM serves instead) until a new generation replaces
// it. The mark lives in this process and in the conversion backoff, so a
// later start does not pick the generation up again either; there it also
// counts as a failed conversion, after whose backoff the clip is built
// again.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "pet/media/frameseq_location.h"
#include "pet/media/pack_index.h"
#include "pet/media/shared_character_media.h"

namespace pet::media {

using AdoptedDirs = std::map<std::string, std::filesystem::path>;

// Hashes each source that has a generation directory, nothing else: meant
// for a worker thread. `cancel` is asked between sources.
AdoptedDirs adopt_source_generations(const SourcePaths& sources,
                                     const std::filesystem::path& videos_dir,
                                     const std::filesystem::path& root,
                                     const std::function<bool()>& cancel = {});

// Index clips not in `adopted` whose directory exists and passes admission;
// refusals are logged. Cheap enough for the GUI thread.
AdoptedDirs adopt_pack_clips(const CharacterIndex& index, const std::filesystem::path& pack_root,
                             const AdoptedDirs& adopted);

// The process's own mark, effective at once, for any thread.
void note_bad_generation(const std::filesystem::path& generation);
bool generation_noted_bad(const std::filesystem::path& generation);

// Generations the backoff of `root` records as bad, in key form.
std::set<std::filesystem::path> bad_generations_in_backoff(const std::filesystem::path& root);

// Writes the mark into the video's backoff entry ("bad_generation", the
// generation's path below the root), counting one failure, under the
// provisioning lock of the root, which a conversion run holds for as long
// as it may rewrite the file. Blocks until the lock is had, `cancel` says
// stop, or `wait_s` has passed. True when written.
bool record_bad_generation(const std::filesystem::path& video,
                           const std::filesystem::path& videos_dir,
                           const std::filesystem::path& root,
                           const std::filesystem::path& generation, double wait_s,
                           const std::function<bool()>& cancel = {});

}  // namespace pet::media
