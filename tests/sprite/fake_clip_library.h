// A clip library for sprite tests: fake clips that show given images and
// count what the sprite asks of them, served through media::ClipLibrary.
//
//   FakeClipLibrary library;
//   library.add("idle", {fake_body_image()});
//   PetSprite sprite(&library);
//   sprite.bind_clip("idle");
//   library.clip("idle")->show_frame(0);
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "pet/media/catalogue.h"
#include "pet/media/clip.h"
#include "pet/media/clip_library.h"

namespace pet::testing {

// A canvas-sized frame: transparent except `body`, filled with `colour`.
inline QImage fake_body_image(const QRect& body = QRect(220, 90, 200, 240),
                              const QColor& colour = QColor(200, 40, 40, 255),
                              const QSize& canvas = QSize(media::CANVAS_W, media::CANVAS_H)) {
    QImage image(canvas, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.fillRect(body, colour);
    return image;
}

// Writes a manifest with `body_box` (x1, y1, x2, y2 in 640×360 canvas
// pixels) into `dir` and returns `dir`: a geometry root for FakeClipLibrary.
// Use a fresh directory per box: body boxes are cached per root.
inline std::filesystem::path write_body_box_root(const std::filesystem::path& dir, int x1, int y1,
                                                 int x2, int y2) {
    std::filesystem::create_directories(dir);
    std::ofstream out(dir / "manifest.json");
    out << "{\"body_box\": [" << x1 << ", " << y1 << ", " << x2 << ", " << y2 << "]}";
    return dir;
}

class FakeClip : public media::Clip {
  public:
    explicit FakeClip(std::vector<QImage> frames, QObject* parent = nullptr)
        : media::Clip(parent), frames_(std::move(frames)) {}
    // As every clip kind: a prewarm worker may still be inside a virtual
    // call, so the leases end before this part of the object goes.
    ~FakeClip() override { end_leases(); }

    // --- what the test does --------------------------------------------------
    // Makes `index` current and emits frameChanged, as a decoder would.
    void show_frame(int index) {
        current_ = index;
        has_frame_ = true;
        emit frameChanged(index);
    }
    // Ends the current play.
    void finish() { emit finished(); }
    void set_frames(std::vector<QImage> frames) { frames_ = std::move(frames); }
    // A frame count without images (frames past the images show nothing).
    void set_frame_count(int count) { frame_count_ = count; }
    // Makes `index` current without a signal: a reader ahead of the paint.
    void set_current_frame(int index) { current_ = index; }
    // What start() answers.
    void set_start_result(bool accepted) { start_result_ = accepted; }
    // Behave like a frame sequence (its first frame is cheap to load).
    void set_frame_sequence(bool value) { frame_sequence_ = value; }
    // The source file, as a WebM clip has one.
    void set_path(const QString& path) { path_ = path; }

    // --- what the sprite did ---------------------------------------------------
    int starts = 0;
    int stops = 0;
    int pauses = 0;
    int resumes = 0;
    std::vector<int> jumps;
    std::vector<double> speeds;
    std::optional<double> recycle_minutes;
    bool paused = false;
    bool running = false;
    // Worker threads call warm_first_frame.
    std::atomic<int> first_frame_warms{0};
    mutable int image_reads = 0;

    // --- media::Clip -------------------------------------------------------------
    bool start() override {
        ++starts;
        running = start_result_;
        return start_result_;
    }
    void stop() override {
        ++stops;
        running = false;
    }
    bool jumpToFrame(int index) override {
        jumps.push_back(index);
        running = false;
        if (frame_sequence_) {
            current_ = index;
            has_frame_ = true;
        }
        return true;
    }
    int frameCount() const override {
        if (frame_count_ > 0) {
            return frame_count_;
        }
        return std::max<int>(1, static_cast<int>(frames_.size()));
    }
    double duration() const override { return frameCount() * media::FRAME_MS / 1000.0; }
    int currentFrameNumber() const override { return current_; }
    QPixmap currentPixmap() const override { return QPixmap::fromImage(currentImage()); }
    QImage currentImage() const override {
        ++image_reads;
        if (!has_frame_ || current_ < 0 || current_ >= static_cast<int>(frames_.size())) {
            return {};
        }
        return frames_[static_cast<std::size_t>(current_)];
    }
    void pause() override {
        ++pauses;
        paused = true;
    }
    void resume() override {
        ++resumes;
        paused = false;
    }
    void set_playback_speed(double speed) override {
        speeds.push_back(speed);
        media::Clip::set_playback_speed(speed);
    }
    void set_recycle_minutes(double minutes) override { recycle_minutes = minutes; }
    bool is_running() const override { return running; }
    std::optional<QString> path() const override {
        return path_.isEmpty() ? std::nullopt : std::optional<QString>(path_);
    }
    bool first_frame_warm_trivial() const override { return frame_sequence_; }
    bool frames_repeat() const override { return frame_sequence_; }
    // The pixels' own key stands in for a frame file's path.
    QString current_frame_identity() const override {
        if (!frame_sequence_ || !has_frame_ || current_ < 0 ||
            current_ >= static_cast<int>(frames_.size())) {
            return {};
        }
        return QString::number(frames_[static_cast<std::size_t>(current_)].cacheKey());
    }
    // What the sprite answers when the clip asks whether to decode a frame.
    std::optional<bool> kept_elsewhere(int index) const {
        if (!kept_elsewhere_) {
            return std::nullopt;
        }
        return kept_elsewhere_(
            QString::number(frames_.at(static_cast<std::size_t>(index)).cacheKey()));
    }
    void warm_first_frame() override { ++first_frame_warms; }

  private:
    std::vector<QImage> frames_;
    int current_ = 0;
    bool has_frame_ = false;
    bool start_result_ = true;
    bool frame_sequence_ = false;
    int frame_count_ = 0;
    QString path_;
};

class FakeClipLibrary : public media::ClipLibrary {
  public:
    explicit FakeClipLibrary(std::string character_id = "fake",
                             std::optional<std::filesystem::path> geometry_root = std::nullopt)
        : character_id_(std::move(character_id)), geometry_root_(std::move(geometry_root)) {}

    // A clip named `name` showing `frames`, owned by the library.
    FakeClip* add(const std::string& name, std::vector<QImage> frames) {
        auto* clip = new FakeClip(std::move(frames), this);
        clips_[name] = clip;
        names_.push_back(name);
        return clip;
    }
    FakeClip* clip(const std::string& name) const {
        const auto found = clips_.find(name);
        return found == clips_.end() ? nullptr : found->second;
    }
    void set_no_mirror(std::set<std::string> names) { no_mirror_ = std::move(names); }
    void set_character_id(std::string id) { character_id_ = std::move(id); }
    // A planned duration for `name`; names without one use their clip's.
    void set_duration(const std::string& name, double seconds) { durations_[name] = seconds; }
    void set_manifest(std::optional<json::Json> manifest) { manifest_ = std::move(manifest); }
    // Sorts names into pools by folder, as a scanned character's layout does.
    void set_folder(const std::string& name, const std::string& folder) {
        folder_map_[name] = folder;
        for (auto& [existing, members] : folder_files_) {
            if (existing == folder) {
                members.push_back(name);
                return;
            }
        }
        folder_files_.push_back({folder, {name}});
    }
    void set_stride(const std::string& name, double px) { strides_[name] = px; }
    void set_curve(const std::string& name, std::vector<double> curve) {
        curves_[name] = std::move(curve);
    }
    void bump_playable_stamp() { ++stamp_; }
    void set_warm_allowed(bool allowed) { warm_allowed_ = allowed; }

    // Every movie() call: the name and whether it allowed a swap.
    std::vector<std::pair<std::string, bool>> lookups;

    media::Clip* movie(const std::string& name, bool allow_swap = false) override {
        lookups.emplace_back(name, allow_swap);
        FakeClip* found = clip(name);
        if (!found) {
            throw media::MissingAnimationError("no clip " + name);
        }
        return found;
    }
    std::vector<std::string> names() const override { return names_; }
    std::string character_id() const override { return character_id_; }
    std::optional<std::filesystem::path> geometry_root() const override { return geometry_root_; }
    const std::set<std::string>& no_mirror() const override { return no_mirror_; }
    const std::optional<json::Json>& manifest() const override { return manifest_; }
    const media::FolderMap& folder_map() const override { return folder_map_; }
    const media::FolderFiles& folder_files() const override { return folder_files_; }
    std::uint64_t playable_stamp() const override { return stamp_; }
    int frames(const std::string& name) override { return movie(name)->frameCount(); }
    double duration(const std::string& name) override {
        const auto found = durations_.find(name);
        return found != durations_.end() ? found->second : movie(name)->duration();
    }
    const std::map<std::string, double>& move_strides() const override { return strides_; }
    const std::map<std::string, std::vector<double>>& move_curves() const override {
        return curves_;
    }
    bool warm_allowed() const override { return warm_allowed_; }

  private:
    std::string character_id_;
    std::optional<std::filesystem::path> geometry_root_;
    std::map<std::string, FakeClip*> clips_;
    std::vector<std::string> names_;
    std::set<std::string> no_mirror_;
    std::map<std::string, double> durations_;
    std::optional<json::Json> manifest_;
    media::FolderMap folder_map_;
    media::FolderFiles folder_files_;
    std::uint64_t stamp_ = 0;
    std::map<std::string, double> strides_;
    std::map<std::string, std::vector<double>> curves_;
    bool warm_allowed_ = true;
};

}  // namespace pet::testing
