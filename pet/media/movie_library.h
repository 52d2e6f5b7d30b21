// The one object through which a pet gets its animations: one character
// from one asset directory. It loads the animation set (a pack index, or
// the WebM and GIF files found by a scan) and the sidecars, decides which
// player serves each name (a frame sequence when one is adopted, else the
// GIF or WebM source), creates clips lazily as its children and keeps them.
//
// Libraries of the same character and directory share one read-only media
// record: the second and later pets read, scan and hash nothing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QPointer>
#include <QString>

#include "pet/media/categories.h"
#include "pet/media/clip_library.h"
#include "pet/media/frameseq_orchestration.h"
#include "pet/media/library_warming.h"
#include "pet/media/shared_character_media.h"

namespace pet::media {

enum class ClipBackend { FrameSeq, Gif, WebM };

// Which player serves a name, and over what (directory or source file).
struct ClipKind {
    ClipBackend backend = ClipBackend::WebM;
    QString resource;
    bool operator==(const ClipKind&) const = default;
};

struct MovieLibraryOptions {
    std::optional<std::string> character_id;         // else the default character
    std::optional<std::filesystem::path> asset_dir;  // else resolved
    std::string prewarm_policy = "balanced";         // "full", "balanced" or "minimal"
    bool prewarm_enabled = true;
    WarmTiming warm_timing;
    ProvisionSettings provisioning;
};

class MovieLibrary : public ClipLibrary {
    Q_OBJECT

  public:
    // Throws MissingAssetsError when the character has nothing to load.
    explicit MovieLibrary(QObject* parent = nullptr, MovieLibraryOptions options = {});
    ~MovieLibrary() override;

    Clip* movie(const std::string& name, bool allow_swap = false) override;
    std::vector<std::string> names() const override;
    std::string character_id() const override { return character_id_; }
    std::optional<std::filesystem::path> geometry_root() const override { return geometry_root_; }
    const std::set<std::string>& no_mirror() const override { return tables_.no_mirror; }

    int frames(const std::string& name) override;
    double duration(const std::string& name) override;
    // Any thread: reads a map that never changes. Nothing for animations
    // served only by a frame sequence.
    std::optional<std::filesystem::path> clip_path(const std::string& name) const;
    std::map<std::string, Clip*> movies() const;
    ClipKind clip_kind(const std::string& name) const;

    // Rebuilds the frame-sequence map. Sources are judged on a worker (their
    // hashing never blocks the GUI thread) and the result applied here,
    // followed by frameseq_rescanned; pack clips are judged at once.
    void rescan_frameseq();
    bool frameseq_rescan_pending() const { return rescans_running_ > 0; }
    // The first rescan's result is in: clips built from now on are served
    // by the frame sequences that exist.
    bool frameseq_judged() const { return tables_.frameseq->judged; }

    const std::filesystem::path& asset_dir() const { return asset_dir_; }
    const std::string& prewarm_policy() const { return prewarm_policy_; }
    bool prewarm_enabled() const { return warming_->prewarm_enabled(); }
    // Any thread: the user's switch, and no pause for a hidden pet.
    bool warm_allowed() const override { return warming_->warm_allowed(); }
    const std::optional<json::Json>& manifest() const override { return tables_.manifest; }
    const FolderMap& folder_map() const override { return tables_.folder_map; }
    const FolderFiles& folder_files() const override { return tables_.folder_files; }
    const MoveStrides& move_strides() const override { return tables_.move_strides; }
    const MoveCurves& move_curves() const override { return tables_.move_curves; }
    const std::optional<CharacterIndex>& pack_index() const { return tables_.pack_index; }
    // Grows whenever the playable set is recomputed.
    std::uint64_t playable_stamp() const override { return playable_stamp_; }
    const PriorityLists& priority() const { return priority_; }
    Categories categories() const;
    const std::shared_ptr<SharedCharacterMedia>& shared_media() const { return shared_; }

    bool has_source_files() const { return !tables_.paths->empty(); }
    std::size_t frameseq_dir_count() const { return tables_.frameseq->dirs.size(); }
    // The frame-sequence map; libraries of one media record share it.
    const FrameseqTable* frameseq_table() const { return tables_.frameseq.get(); }

    // --- background warming (GUI thread unless said) ----------------------
    // Waits for the frame-sequence map when that is still being judged: the
    // interaction clips are built and warmed as what will play them, not as
    // WebM clips whose first frames would each cost a decoder.
    void schedule_high_priority_warm();
    void schedule_low_priority_warm() { warming_->schedule_low_priority_warm(); }
    // `visible` false: a paused library stays paused until resume_warm.
    void set_prewarm_enabled(bool enabled, std::optional<bool> visible = std::nullopt) {
        warming_->set_prewarm_enabled(enabled, visible);
    }
    void pause_warm() { warming_->pause_warm(); }
    void resume_warm() { warming_->resume_warm(); }
    bool claim_shared_warm() { return warming_->claim_shared_warm(); }
    // Any thread. The token is the warm generation; a release with a token
    // from before a pause is ignored.
    std::uint64_t begin_interaction() { return warming_->begin_interaction(); }
    void end_interaction(std::optional<std::uint64_t> token = std::nullopt) {
        warming_->end_interaction(token);
    }
    // Throws MissingAnimationError like movie().
    void warm_predicted(const std::string& name) { warming_->warm_predicted(name); }
    // Bytes freed.
    std::size_t release_idle_frames() { return warming_->release_idle_frames(); }
    // Logoff or system shutdown: no conversion starts, every clip stops.
    void stop_all_clips();
    // Closes the library for good; repeatable.
    void shutdown();
    const LibraryWarming& warming() const { return *warming_; }

    // --- frame-sequence provisioning (GUI thread) -------------------------
    void maybe_provision_frameseq() { provisioning_->maybe_provision(); }
    // Leaves the character's provisioning round. False only when this was
    // its last library and the run outlived the wait (it was handed to the
    // orphan set).
    bool cancel_frameseq_provision(int timeout_ms = PROVISION_CANCEL_WAIT_MS) {
        return provisioning_->cancel(timeout_ms);
    }
    const FrameseqProvisioning& provisioning() const { return *provisioning_; }

    // Libraries alive now, in creation order.
    static std::vector<QPointer<MovieLibrary>> live_libraries();

  signals:
    // A rescan's result has been applied (also the one started at load).
    void frameseq_rescanned();
    // A low-priority warm batch has ended (delivered on the GUI thread).
    void low_warm_batch_finished();

  private:
    void adopt_or_load();
    void register_high_priority();
    // The first rescan result of the shared map is in (GUI thread).
    void on_frameseq_judged();
    void judge_frameseq_table();
    void prune_to_playable();
    void apply_source_adoption(std::uint64_t stamp,
                               const std::map<std::string, std::filesystem::path>& adopted);
    void finish_rescan(std::map<std::string, std::filesystem::path> adopted);
    Clip* create_clip(const std::string& name, const ClipKind& kind);
    void retire_clip(Clip* clip, const ClipKind& kind);
    void on_generation_bad(const std::string& name, const QString& directory);

    std::string character_id_;
    std::string prewarm_policy_;
    std::filesystem::path asset_dir_;
    std::optional<std::filesystem::path> geometry_root_;
    CharacterMediaTables tables_;
    PriorityLists priority_;
    std::shared_ptr<SharedCharacterMedia> shared_;
    std::uint64_t playable_stamp_ = 0;
    int rescans_running_ = 0;  // started, result not yet back
    bool built_ = false;
    bool high_registered_ = false;
    bool high_warm_wanted_ = false;
    std::map<std::string, QPointer<Clip>> clips_;
    std::map<std::string, ClipKind> clip_kinds_;
    std::unique_ptr<LibraryWarming> warming_;
    std::unique_ptr<FrameseqProvisioning> provisioning_;
};

}  // namespace pet::media
