#include "pet/media/movie_library.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <utility>

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include "pet/base/handoff_marks.h"
#include "pet/base/logging.h"
#include "pet/base/named_thread.h"
#include "pet/base/text_chars.h"
#include "pet/media/catalogue.h"
#include "pet/media/character_discovery.h"
#include "pet/media/character_manifest.h"
#include "pet/media/frameseq_adoption.h"
#include "pet/media/frameseq_clip.h"
#include "pet/media/frameseq_location.h"
#include "pet/media/frameseq_store.h"
#include "pet/media/gif_clip.h"
#include "pet/media/library_loading.h"
#include "pet/media/media_workers.h"
#include "pet/media/shared_first_frames.h"
#include "pet/media/webm_clip.h"

namespace fs = std::filesystem;

namespace pet::media {

namespace {

// A conversion run may keep the backoff's lock for its whole round; the
// mark of a bad generation waits that long rather than being lost.
constexpr double BAD_GENERATION_LOCK_WAIT_S = 600.0;

std::mutex& live_lock() {
    static std::mutex lock;
    return lock;
}

std::vector<MovieLibrary*>& live_set() {
    static std::vector<MovieLibrary*> libraries;
    return libraries;
}

std::string clean_policy(const std::string& policy) {
    const QString cleaned = QString::fromStdString(text::trimmed(policy)).toLower();
    return cleaned == "full" || cleaned == "minimal" ? cleaned.toStdString() : "balanced";
}

// "<id>/videos/" names the same directory as "<id>/videos", and only the
// latter is recognised as a legacy videos folder.
fs::path without_trailing_separator(const fs::path& dir) {
    fs::path normal = dir.lexically_normal();
    return normal.has_filename() || !normal.has_parent_path() ? normal : normal.parent_path();
}

void append_unique(std::vector<std::string>& list, const std::vector<std::string>& names,
                   const std::vector<std::string>& excluded = {}) {
    for (const std::string& name : names)
        if (std::find(list.begin(), list.end(), name) == list.end() &&
            std::find(excluded.begin(), excluded.end(), name) == excluded.end())
            list.push_back(name);
}

PriorityLists priority_of(const Categories& categories) {
    PriorityLists lists;
    append_unique(lists.high, categories.clicks);
    append_unique(lists.high, categories.turns);
    if (categories.drag)
        append_unique(lists.high, {*categories.drag});
    append_unique(lists.low, categories.idles, lists.high);
    append_unique(lists.low, categories.moves, lists.high);
    append_unique(lists.low, categories.acts, lists.high);
    return lists;
}

const char* end_of_life_name(ClipBackend backend) {
    switch (backend) {
        case ClipBackend::FrameSeq:
            return "close";
        case ClipBackend::WebM:
            return "cleanup";
        case ClipBackend::Gif:
            break;
    }
    return "stop";
}

void reap_frameseq_later() {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        log::debug("帧序列钉表回收排期失败");
        return;
    }
    // Zero delay: runs once the event loop has turned, after the library's
    // child clips are really gone.
    QTimer::singleShot(0, app, [] {
        try {
            FrameSeqClip::reap_retired_objects();
        } catch (...) {
            log::debug("帧序列钉表回收失败");
        }
    });
}

}  // namespace

MovieLibrary::MovieLibrary(QObject* parent, MovieLibraryOptions options)
    : ClipLibrary(parent),
      character_id_(options.character_id.value_or(std::string(DEFAULT_CHARACTER))),
      prewarm_policy_(clean_policy(options.prewarm_policy)) {
    {
        std::lock_guard guard(live_lock());
        live_set().push_back(this);
    }
    try {
        if (options.asset_dir) {
            asset_dir_ = without_trailing_separator(*options.asset_dir);
        } else {
            recover_pending_installs(character_id_, "安装事务收口失败: ");
            asset_dir_ = resolve_character_video_dir(character_id_);
        }
        tables_.manifest = load_character_manifest(character_id_, asset_dir_);
        warming_ = std::make_unique<LibraryWarming>(*this, options.prewarm_enabled,
                                                    std::move(options.warm_timing));
        provisioning_ =
            std::make_unique<FrameseqProvisioning>(*this, std::move(options.provisioning));
        connect(this, &MovieLibrary::low_warm_batch_finished, this,
                [this] { warming_->on_low_batch_finished(); });
        adopt_or_load();
        geometry_root_ = tables_.pack_root ? *tables_.pack_root : asset_dir_;
        built_ = true;
        if (tables_.frameseq->judged)
            register_high_priority();
    } catch (...) {
        std::lock_guard guard(live_lock());
        std::erase(live_set(), this);
        throw;
    }
}

MovieLibrary::~MovieLibrary() {
    {
        std::lock_guard guard(live_lock());
        std::erase(live_set(), this);
    }
    // The first judgement of a shared map must not leave with this library:
    // its siblings would wait for it for good.
    if (rescans_running_ > 0 && !tables_.frameseq->judged) {
        for (const QPointer<MovieLibrary>& other : live_libraries()) {
            if (other && other->tables_.frameseq == tables_.frameseq) {
                QTimer::singleShot(0, other.data(), [other] {
                    if (other)
                        other->rescan_frameseq();
                });
                break;
            }
        }
    }
    shutdown();
    if (shared_)
        shared_->release_warm(this);
    reap_frameseq_later();
}

void MovieLibrary::stop_all_clips() {
    // First, so that no conversion starts while the session ends.
    cancel_frameseq_provision();
    for (const auto& [name, clip] : movies()) {
        try {
            clip->stop();
        } catch (...) {
            log::debug("会话结束时停止 clip 失败");
        }
    }
}

void MovieLibrary::shutdown() {
    if (warming_->shut_down())
        return;
    warming_->begin_shutdown();
    cancel_frameseq_provision();
    for (const auto& [name, clip] : movies()) {
        try {
            clip->end_of_life();
        } catch (...) {
            log::debug("素材库关闭时收口 clip 失败");
        }
    }
}

std::vector<QPointer<MovieLibrary>> MovieLibrary::live_libraries() {
    std::lock_guard guard(live_lock());
    return {live_set().begin(), live_set().end()};
}

void MovieLibrary::adopt_or_load() {
    if ((shared_ = find_shared_media(character_id_, asset_dir_))) {
        tables_ = shared_->tables();
        priority_ = shared_->priority();
        return;
    }
    tables_.no_mirror = read_no_mirror(asset_dir_);
    MoveSidecar moves = read_move_sidecar(asset_dir_);
    tables_.move_strides = std::move(moves.strides);
    tables_.move_curves = std::move(moves.curves);
    LoadedAnimations loaded = load_animation_set(character_id_, asset_dir_);
    tables_.name_paths = std::move(loaded.name_paths);
    tables_.folder_map = std::move(loaded.folder_map);
    tables_.folder_files = std::move(loaded.folder_files);
    tables_.paths = std::make_shared<const SourcePaths>(std::move(loaded.paths));
    tables_.pack_index = std::move(loaded.pack_index);
    tables_.pack_root = std::move(loaded.pack_root);
    // Only directory names are read here; hashing the sources is the rescan
    // worker's.
    if (scan_generations(frameseq_root_for(asset_dir_)).empty())
        tables_.frameseq->judged = true;
    rescan_frameseq();
    prune_to_playable();
    priority_ = priority_of(categories());
    shared_ = std::make_shared<SharedCharacterMedia>(character_id_, asset_dir_, tables_, priority_);
    publish_shared_media(shared_);
}

void MovieLibrary::register_high_priority() {
    high_registered_ = true;
    for (const std::string& name : priority_.high) {
        try {
            movie(name);
        } catch (const MissingAnimationError&) {
        }
    }
}

void MovieLibrary::schedule_high_priority_warm() {
    if (!high_registered_) {
        high_warm_wanted_ = true;
        return;
    }
    warming_->schedule_high_priority_warm();
}

void MovieLibrary::on_frameseq_judged() {
    if (!built_ || high_registered_)
        return;
    register_high_priority();
    if (std::exchange(high_warm_wanted_, false))
        warming_->schedule_high_priority_warm();
}

void MovieLibrary::judge_frameseq_table() {
    if (tables_.frameseq->judged)
        return;
    tables_.frameseq->judged = true;
    for (const QPointer<MovieLibrary>& library : live_libraries())
        if (library && library->tables_.frameseq == tables_.frameseq)
            library->on_frameseq_judged();
}

std::vector<std::string> MovieLibrary::names() const {
    std::vector<std::string> playable;
    playable.reserve(tables_.name_paths.size());
    for (const auto& [name, relative] : tables_.name_paths)
        if (tables_.frameseq->dirs.count(name) != 0 || tables_.paths->count(name) != 0)
            playable.push_back(name);
    return playable;
}

Categories MovieLibrary::categories() const {
    return build_categories(names(), tables_.manifest, tables_.folder_map, tables_.folder_files);
}

void MovieLibrary::prune_to_playable() {
    const std::vector<std::string> playable_list = names();
    const std::set<std::string> playable(playable_list.begin(), playable_list.end());
    FolderFiles kept;
    for (auto& [folder, members] : tables_.folder_files) {
        std::vector<std::string> left;
        std::copy_if(members.begin(), members.end(), std::back_inserter(left),
                     [&](const std::string& name) { return playable.count(name) != 0; });
        if (!left.empty())
            kept.emplace_back(folder, std::move(left));
    }
    tables_.folder_files = std::move(kept);
    std::erase_if(tables_.folder_map,
                  [&](const auto& entry) { return playable.count(entry.first) == 0; });
    ++playable_stamp_;
    if (shared_)
        shared_->write_back(tables_);
}

std::optional<fs::path> MovieLibrary::clip_path(const std::string& name) const {
    const auto found = tables_.paths->find(name);
    if (found == tables_.paths->end())
        return std::nullopt;
    return found->second;
}

ClipKind MovieLibrary::clip_kind(const std::string& name) const {
    if (const auto dir = tables_.frameseq->dirs.find(name); dir != tables_.frameseq->dirs.end())
        return {ClipBackend::FrameSeq, QString::fromStdString(dir->second.string())};
    if (const std::optional<fs::path> source = clip_path(name)) {
        const bool gif = has_extension(*source, ".gif");
        return {gif ? ClipBackend::Gif : ClipBackend::WebM,
                QString::fromStdString(source->string())};
    }
    return {ClipBackend::WebM, QString()};
}

Clip* MovieLibrary::movie(const std::string& name, bool allow_swap) {
    const ClipKind kind = clip_kind(name);
    auto cached = clips_.find(name);
    if (cached != clips_.end() && cached->second.isNull()) {
        clips_.erase(cached);
        clip_kinds_.erase(name);
        cached = clips_.end();
    }
    if (cached != clips_.end() && allow_swap && clip_kinds_[name] != kind) {
        retire_clip(cached->second, clip_kinds_[name]);
        clips_.erase(cached);
        clip_kinds_.erase(name);
        cached = clips_.end();
    }
    if (cached != clips_.end())
        return cached->second;
    return create_clip(name, kind);
}

Clip* MovieLibrary::create_clip(const std::string& name, const ClipKind& kind) {
    if (kind.resource.isEmpty())
        throw MissingAnimationError("clip 未安装或帧序列不可用: '" + name +
                                    "'（character_id=" + character_id_ + "）");
    try {
        warming_->release_idle_frames();
    } catch (...) {
        log::debug("切换动画时回收残留帧失败");
    }
    const fs::path resource = kind.resource.toStdString();
    Clip* clip = nullptr;
    switch (kind.backend) {
        case ClipBackend::FrameSeq: {
            auto* frames = new FrameSeqClip(resource, this);
            connect(frames, &FrameSeqClip::generation_bad, this,
                    [this, name](const QString& directory) { on_generation_bad(name, directory); });
            clip = frames;
            break;
        }
        case ClipBackend::Gif:
            clip = new GifClip(resource, this);
            break;
        case ClipBackend::WebM:
            clip = new WebMClip(resource, this);
            break;
    }
    // Kept across first-frame evictions, also after a swap of backend: a
    // sibling library built seconds later still finds the frames its
    // clicks, drags and turns need.
    if (std::find(priority_.high.begin(), priority_.high.end(), name) != priority_.high.end()) {
        clip->set_ffr_pinned(true);
        if (const std::optional<fs::path> source = clip_path(name))
            SharedFirstFrames::instance().pin_shared_first_frame(*source);
    }
    clips_[name] = clip;
    clip_kinds_[name] = kind;
    return clip;
}

void MovieLibrary::retire_clip(Clip* clip, const ClipKind& kind) {
    try {
        clip->end_of_life();
    } catch (...) {
        char text[128];
        std::snprintf(text, sizeof text, "退役旧 clip 时 %s() 失败",
                      end_of_life_name(kind.backend));
        log::debug(text);
    }
    clip->deleteLater();
}

std::map<std::string, Clip*> MovieLibrary::movies() const {
    std::map<std::string, Clip*> created;
    for (const auto& [name, clip] : clips_)
        if (clip)
            created[name] = clip;
    return created;
}

int MovieLibrary::frames(const std::string& name) {
    return movie(name)->frameCount();
}

double MovieLibrary::duration(const std::string& name) {
    return movie(name)->duration();
}

void MovieLibrary::rescan_frameseq() {
    const std::shared_ptr<FrameseqTable> table = tables_.frameseq;
    const std::uint64_t stamp = ++table->stamp;
    if (tables_.paths->empty()) {
        // A pack (or nothing) hashes no source: judged here, so that a pack
        // library has its names as soon as it is built.
        finish_rescan({});
        return;
    }
    ++rescans_running_;
    auto stop = std::make_shared<WorkerStop>();
    auto thread = std::make_shared<NamedThread>("pet-frameseq-scan");
    // The worker owns copies of all it reads; the library may be gone when
    // it ends, and then the result is dropped on the GUI thread.
    QPointer<MovieLibrary> self(this);
    try {
        thread->start([self, stop, stamp, paths = tables_.paths, videos_dir = asset_dir_,
                       root = frameseq_root_for(asset_dir_)] {
            AdoptedDirs adopted;
            try {
                adopted = adopt_source_generations(*paths, videos_dir, root,
                                                   [stop] { return stop->requested(); });
            } catch (...) {
                log::debug("帧序列重扫失败");
            }
            stop->touch([&] {
                if (QCoreApplication* app = QCoreApplication::instance())
                    QMetaObject::invokeMethod(
                        app, handed_over([self, stamp, adopted = std::move(adopted)] {
                            if (self)
                                self->apply_source_adoption(stamp, adopted);
                        }),
                        Qt::QueuedConnection);
            });
        });
    } catch (const std::exception& error) {
        --rescans_running_;
        log::warning(std::string("帧序列重扫线程启动失败: ") + error.what());
        judge_frameseq_table();  // the sources serve
        return;
    }
    MediaWorkers::instance().enlist(thread, [stop] { stop->request(); });
}

void MovieLibrary::apply_source_adoption(std::uint64_t stamp, const AdoptedDirs& adopted) {
    --rescans_running_;
    // A newer rescan of the shared map has started since: its result wins.
    if (stamp != tables_.frameseq->stamp)
        return;
    finish_rescan(adopted);
}

void MovieLibrary::finish_rescan(AdoptedDirs adopted) {
    // A clip may have found a generation bad while the worker judged it.
    std::erase_if(adopted, [](const auto& entry) { return generation_noted_bad(entry.second); });
    if (tables_.pack_index && tables_.pack_root)
        adopted.merge(adopt_pack_clips(*tables_.pack_index, *tables_.pack_root, adopted));
    // In place: every library of the record sees the new map at once.
    tables_.frameseq->dirs = std::move(adopted);
    if (!tables_.frameseq->dirs.empty()) {
        std::vector<fs::path> in_use;
        for (const auto& [name, dir] : tables_.frameseq->dirs)
            in_use.push_back(dir);
        protect_generations(in_use);
    }
    prune_to_playable();
    emit frameseq_rescanned();
    judge_frameseq_table();
}

void MovieLibrary::on_generation_bad(const std::string& name, const QString& directory) {
    const fs::path generation = directory.toStdString();
    log::warning("帧序列代际含无法解码的帧，改回原片播放: " + generation.string());
    note_bad_generation(generation);
    const fs::path key = generation_key_path(generation);
    std::erase_if(tables_.frameseq->dirs,
                  [&](const auto& entry) { return generation_key_path(entry.second) == key; });
    prune_to_playable();
    const std::optional<fs::path> video = clip_path(name);
    if (!video)
        return;
    auto stop = std::make_shared<WorkerStop>();
    auto thread = std::make_shared<NamedThread>("pet-frameseq-bad");
    try {
        thread->start([stop, video = *video, videos_dir = asset_dir_,
                       root = frameseq_root_for(asset_dir_), generation] {
            if (!record_bad_generation(video, videos_dir, root, generation,
                                       BAD_GENERATION_LOCK_WAIT_S,
                                       [stop] { return stop->requested(); }))
                stop->touch(
                    [&] { log::warning("帧序列坏代际未能记入退避表: " + generation.string()); });
        });
    } catch (const std::exception& error) {
        log::warning(std::string("帧序列坏代际记录线程启动失败: ") + error.what());
        return;
    }
    MediaWorkers::instance().enlist(thread, [stop] { stop->request(); });
}

}  // namespace pet::media
