// Converting one WebM clip into a lossless WebP frame sequence, in two
// stages. Stage one: an FFmpeg child decodes the clip and writes every frame
// losslessly as PNG ("f_0001.png" onward) into a build directory. Stage two:
// each frame goes through the white un-blend chain (frame_unblend.h) and is
// written as lossless WebP ("f_0001.webp") in its place. Un-blending needs
// the exact decoded pixels, which is why stage one is always lossless.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pet/media/ffmpeg_decoder.h"
#include "pet/media/frame_unblend.h"

namespace pet::platform {
class SpawnedProcess;
}

namespace pet::media {

inline constexpr bool WEBP_LOSSLESS = true;
inline constexpr bool WEBP_EXACT = true;
// Stage two's effort. Lossless at any effort gives the same pixels; what
// effort buys is a smaller file. Method 1 at quality 0 writes files within
// a few per cent of method 2 at the default quality 75, which decode as
// fast, for well under half the encoder's processor time (method 0 is
// cheaper still, but its files are twice the size and take twice as long
// to decode on every frame a pet plays).
inline constexpr int WEBP_METHOD = 1;
inline constexpr float WEBP_QUALITY = 0.0F;
inline constexpr double DEFAULT_FPS = 24.0;
// Stage one's frame files.
inline constexpr const char* STAGE_ONE_SUFFIX = ".png";

// The FFmpeg executable of WebM playback; nothing when it cannot be found or
// the session is ending.
std::optional<std::filesystem::path> ffmpeg_exe();

// FFmpeg's stream information of the clip, read before the first frame;
// zeros on any failure.
StreamHeader probe_stream_header(const std::filesystem::path& video);
// The header's frame rate, 24.0 when it gives none.
double fps_or_default(const StreamHeader& header);
// probe_stream_header's frame rate, 24.0 on any failure.
double probe_fps(const std::filesystem::path& video);

// The stage-one command line.
std::vector<std::string> ffmpeg_argv(const std::filesystem::path& ffmpeg,
                                     const std::filesystem::path& video,
                                     const std::filesystem::path& build_dir);

// When stage one counts as stuck. The child is watched, never timed: a busy
// machine may slow it down as much as it likes, and a conversion that goes
// on writing frames is never ended. It is ended only when it has written no
// new frame while it either spent `stall_cpu_seconds` of processor time (it
// spins) or used no processor time at all for `stall_idle_seconds` (it waits
// for something that does not come). A starved child still gets some
// processor time, so it counts as neither.
struct ConvertBound {
    double stall_cpu_seconds = 60.0;
    double stall_idle_seconds = 60.0;
};

enum class ConvertStatus {
    Done,
    Unavailable,  // no FFmpeg, or the session is ending
    SpawnFailed,
    Failed,   // the child exited with an error
    Stalled,  // the child stopped making progress and was ended
};

struct ConvertResult {
    ConvertStatus status = ConvertStatus::Failed;
    std::string error;  // the child's last words or the reason, at most 300 characters
    bool ok() const { return status == ConvertStatus::Done; }
};

// Given the stage-one child right after it starts and nothing once it has
// ended, so that a canceller can end it early.
using ChildCallback = std::function<void(std::shared_ptr<platform::SpawnedProcess>)>;

// Stage one with the given executable, run below normal priority; in the
// background, the child runs in the idle scheduling and I/O classes too.
ConvertResult convert_to_frames(const std::filesystem::path& ffmpeg,
                                const std::filesystem::path& video,
                                const std::filesystem::path& build_dir,
                                const ConvertBound& bound = {}, const ChildCallback& on_child = {},
                                bool background = false);
// The same with the process's FFmpeg.
ConvertResult convert_to_frames(const std::filesystem::path& video,
                                const std::filesystem::path& build_dir,
                                const ConvertBound& bound = {});

struct UnblendOutcome {
    int reencoded = 0;
    int skipped = 0;
    bool interrupted = false;
    std::string problem;  // empty unless the stage could not run at all
    bool operator==(const UnblendOutcome&) const = default;
};

// Stage two over every "f_*.png" of the directory, in name order, each
// replaced by its "f_*.webp". A frame that fails is skipped (its stage-one
// file stays); the session-end gate and `cancelled` are asked before each
// frame.
UnblendOutcome unblend_frames_in_place(const std::filesystem::path& build_dir,
                                       const std::function<bool()>& cancelled = {});

// Lossless WebP with exact colour under transparent pixels, at stage two's
// effort.
std::optional<std::string> encode_frame_webp(const RgbaImage& frame);
std::optional<RgbaImage> decode_frame_webp(const std::string& bytes);
// An 8-bit PNG as straight RGBA, as stage one writes it.
std::optional<RgbaImage> decode_frame_png(const std::string& bytes);

// Trimmed, at most 300 characters.
std::string err_text(const std::string& text);

}  // namespace pet::media
