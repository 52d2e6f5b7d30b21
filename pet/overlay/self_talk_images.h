// The pictures of self-talk, decoded off the GUI thread: one loader thread
// fills a cache shared by every pet, decoding each picture at the size it
// is drawn, so that showing a picture never reads or decodes a file on the
// GUI thread. The thread is started on first use and stopped and joined at
// quit.
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace pet {
class NamedThread;
}

namespace pet::overlay {

// The longer side of the bubble's picture box.
inline constexpr int SELF_TALK_IMAGE_BOX_EDGE = 220;
inline constexpr double SELF_TALK_IMAGE_QUIT_JOIN_S = 2.0;

// The edge a picture is decoded to fit: the box edge times the picture
// factor (0.5..3.0) times the pixel ratio (at least 1) with 10 % slack,
// rounded up.
int self_talk_image_cache_edge(double image_scale, double device_pixel_ratio = 1.0);

// The folder a pet's pictures come from, empty for none. A folder the user
// chose by absolute path and later deleted gives none (never the built-in
// pictures); a relative one is looked up beside the program's data, else
// the built-in pictures are used.
QString resolve_self_talk_image_dir(const QString& raw, const std::filesystem::path& app_root,
                                    const std::filesystem::path& builtin_dir);

// One picture fitted into an edge × edge square, aspect kept; a null image
// when it cannot be decoded. Decoded at that size, never larger.
QImage decode_self_talk_image(const QString& path, int edge);

class SelfTalkImageLoader {
  public:
    SelfTalkImageLoader();
    // Joins within the quit bound.
    ~SelfTalkImageLoader();
    SelfTalkImageLoader(const SelfTalkImageLoader&) = delete;
    SelfTalkImageLoader& operator=(const SelfTalkImageLoader&) = delete;

    // The decoded picture, when the loader has it.
    std::optional<QImage> cached(const QString& path) const;
    // Queues the paths not yet decoded at `edge`; a new edge empties the
    // cache first. A new generation stops the batches still queued or
    // running before their next picture.
    void warm(const QStringList& paths, int edge, bool new_generation);
    // Keeps only these paths in the cache.
    void retain(const QStringList& paths);
    // Stops the running batches before their next picture.
    void cancel();
    // Stops the thread and joins it within `bound_s`; true when it ended.
    // Nothing is loaded afterwards.
    bool shutdown(double bound_s = SELF_TALK_IMAGE_QUIT_JOIN_S);
    // Batches queued or being decoded.
    bool idle() const;

  private:
    struct Shared;
    struct Batch {
        QStringList paths;
        int edge = 0;
        unsigned long long generation = 0;
    };
    static void run(const std::shared_ptr<Shared>& shared);

    std::shared_ptr<Shared> shared_;
    std::unique_ptr<NamedThread> thread_;
};

}  // namespace pet::overlay
