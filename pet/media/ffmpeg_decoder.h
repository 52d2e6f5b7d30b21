// One FFmpeg decode child that writes raw RGBA frames on its standard
// output: first the stream header (frame rate, duration, frame size, which
// FFmpeg prints on standard error), then one frame at a time.
//
// Both pipes are read by the same poll loop, so neither can fill up and
// stall the child. Every wait wakes at least every 20 ms to ask the caller's
// stop predicate, so a stop ends a read even when the child ignores the
// terminate that was meant to end it.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>

#include "pet/media/catalogue.h"
#include "pet/platform/spawned_process.h"

namespace pet::media {

// Frames of other sizes than the canvas are read whole and then dropped;
// beyond this one frame alone would cost hundreds of megabytes, so such a
// video is refused before its first frame.
inline constexpr long long MAX_FRAME_PIXELS = 4096LL * 4096LL;

struct StreamHeader {
    double fps = 0.0;       // 0 when not given
    double duration = 0.0;  // seconds; 0 when not given
    int width = 0;          // 0 when not given
    int height = 0;
};

// "-c:v libvpx-vp9" keeps the alpha channel (the native decoder drops it);
// one decoding thread per child.
std::vector<std::string> ffmpeg_input_params();
// The output options that keep the filter and encoder on the main thread.
std::vector<std::string> single_thread_output_params();
// The input options of a looping decoder at playback speed `speed`.
std::vector<std::string> looping_input_params(double speed);
// "1.0", "1.5": a decimal with at least one digit after the point.
std::string readrate_text(double rate);
std::vector<std::string> decode_command(const std::filesystem::path& ffmpeg,
                                        const std::filesystem::path& video,
                                        const std::vector<std::string>& input_options);
// The header as FFmpeg prints it on standard error.
StreamHeader parse_stream_header(const std::string& text);

class FfmpegDecoder {
  public:
    using StopFn = std::function<bool()>;
    static constexpr int DEFAULT_FRAME_BYTES = FRAME_BYTES;

    // Starts the child through the spawn funnel, so the capture scope of the
    // calling thread sees it at once. Throws platform::SpawnError.
    // `abandoned` (may be empty) drops the start while it still waits for
    // the spawner; the constructor then throws platform::SpawnError.
    FfmpegDecoder(const std::filesystem::path& ffmpeg, const std::filesystem::path& video,
                  const std::vector<std::string>& input_options, StopFn abandoned = {});
    ~FfmpegDecoder();
    FfmpegDecoder(const FfmpegDecoder&) = delete;
    FfmpegDecoder& operator=(const FfmpegDecoder&) = delete;

    const std::shared_ptr<platform::SpawnedProcess>& process() const { return process_; }

    // Reads until the header is complete (or the streams end, or `stopped`).
    StreamHeader read_header(const StopFn& stopped);
    // The next whole frame of the header's size (640×360×4 when the header
    // named none); nothing at the end of the stream or once `stopped`.
    std::optional<QByteArray> next_frame(const StopFn& stopped);
    // Closes the pipes (the process itself is ended by its owner).
    void close();
    // The last line FFmpeg printed before the header was complete (where it
    // names a missing or unreadable input); empty when none.
    const std::string& last_message() const { return last_message_; }

  private:
    // One poll round: moves what is available on both pipes; false when
    // standard output has ended.
    bool pump(char* out, std::size_t out_room, std::size_t& out_got, int timeout_ms);
    void drain_stderr_chunk();

    std::shared_ptr<platform::SpawnedProcess> process_;
    std::string header_text_;
    std::string last_message_;
    bool header_done_ = false;
    bool stderr_open_ = true;
    bool stdout_open_ = true;
    int frame_bytes_ = DEFAULT_FRAME_BYTES;
    QByteArray early_;  // standard output read before the header was complete
};

}  // namespace pet::media
