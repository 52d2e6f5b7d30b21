#include "pet/media/ffmpeg_decoder.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include <poll.h>
#include <unistd.h>

#include <QRegularExpression>
#include <QString>

#include "pet/base/text_chars.h"
#include "pet/media/spawn_funnel.h"

namespace pet::media {
namespace fs = std::filesystem;

namespace {

constexpr int POLL_SLICE_MS = 20;
constexpr std::size_t HEADER_TEXT_MAX = 256 * 1024;

fs::path absolute_path(const fs::path& path) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    return ec ? path : absolute.lexically_normal();
}

// Reads what one descriptor has; 0 at its end, -1 when nothing yet.
ssize_t read_some(int fd, char* buffer, std::size_t room) {
    while (true) {
        const ssize_t n = ::read(fd, buffer, room);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return -1;
        }
        return n < 0 ? 0 : n;  // a read error ends the stream like its end
    }
}

// The last line with text, trimmed and cut to a readable length.
std::string last_line(const std::string& text) {
    constexpr qsizetype MAX_CHARS = 300;
    const QString trimmed =
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed();
    const qsizetype cut = trimmed.lastIndexOf(QLatin1Char('\n'));
    const QString line = (cut < 0 ? trimmed : trimmed.mid(cut + 1)).trimmed();
    return text::left_chars(line, MAX_CHARS).toStdString();
}

}  // namespace

std::vector<std::string> ffmpeg_input_params() {
    return {"-c:v", "libvpx-vp9", "-threads", "1"};
}

std::vector<std::string> single_thread_output_params() {
    // Left to itself FFmpeg gives the pixel-format filter and the encoder a
    // thread per processor: for one 640x360 stream that is some forty idle
    // threads, their arenas (about 15 MB a child) and a fifth more CPU time
    // spent handing slices around.
    return {"-filter_threads", "1", "-threads", "1"};
}

std::string readrate_text(double rate) {
    QString text = QString::number(rate, 'f', 6);
    while (text.endsWith('0') && !text.endsWith(".0")) {
        text.chop(1);
    }
    return text.toStdString();
}

std::vector<std::string> looping_input_params(double speed) {
    std::vector<std::string> options = ffmpeg_input_params();
    const double rate = std::isfinite(speed) ? std::max(1.0, speed) : 1.0;
    for (const char* option : {"-stream_loop", "-1", "-readrate"}) {
        options.emplace_back(option);
    }
    options.push_back(readrate_text(rate));
    return options;
}

std::vector<std::string> decode_command(const fs::path& ffmpeg, const fs::path& video,
                                        const std::vector<std::string>& input_options) {
    std::vector<std::string> argv = {ffmpeg.string(), "-hide_banner", "-nostdin", "-nostats"};
    argv.insert(argv.end(), input_options.begin(), input_options.end());
    // An absolute path can never be taken for an option or a protocol.
    argv.insert(argv.end(), {"-i", absolute_path(video).string(), "-map", "0:v:0", "-an", "-sn"});
    const std::vector<std::string> one_thread = single_thread_output_params();
    argv.insert(argv.end(), one_thread.begin(), one_thread.end());
    argv.insert(argv.end(), {"-f", "rawvideo", "-pix_fmt", "rgba", "pipe:1"});
    return argv;
}

StreamHeader parse_stream_header(const std::string& text) {
    StreamHeader header;
    QString input = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // Only the input's section: the output section repeats rate and size.
    for (const char* end_mark : {"Stream mapping:", "Output #"}) {
        const qsizetype at = input.indexOf(QLatin1String(end_mark));
        if (at >= 0) {
            input.truncate(at);
        }
    }
    static const QRegularExpression duration_re(
        QStringLiteral(R"(Duration:\s*(\d+):(\d+):(\d+(?:\.\d+)?))"));
    if (const auto m = duration_re.match(input); m.hasMatch()) {
        header.duration = m.captured(1).toDouble() * 3600.0 + m.captured(2).toDouble() * 60.0 +
                          m.captured(3).toDouble();
    }
    static const QRegularExpression video_re(
        QStringLiteral(R"(Stream #\d+:\d+[^\n]*?: Video:([^\n]*))"));
    const auto video = video_re.match(input);
    if (!video.hasMatch()) {
        return header;
    }
    const QString line = video.captured(1);
    static const QRegularExpression size_re(
        QStringLiteral(R"((?:^|[ ,])(\d{1,5})x(\d{1,5})(?=[ ,\[]|$))"));
    if (const auto m = size_re.match(line); m.hasMatch()) {
        header.width = m.captured(1).toInt();
        header.height = m.captured(2).toInt();
    }
    static const QRegularExpression fps_re(QStringLiteral(R"((\d+(?:\.\d+)?)(k?) fps)"));
    if (const auto m = fps_re.match(line); m.hasMatch()) {
        header.fps = m.captured(1).toDouble() * (m.captured(2).isEmpty() ? 1.0 : 1000.0);
    }
    return header;
}

FfmpegDecoder::FfmpegDecoder(const fs::path& ffmpeg, const fs::path& video,
                             const std::vector<std::string>& input_options, StopFn abandoned) {
    platform::SpawnOptions options;
    options.capture_stdout = true;
    options.capture_stderr = true;
    options.abandoned = std::move(abandoned);
    process_ = spawn_child(decode_command(ffmpeg, video, input_options), options);
    stdout_open_ = process_->stdout_fd() >= 0;
    stderr_open_ = process_->stderr_fd() >= 0;
}

FfmpegDecoder::~FfmpegDecoder() {
    close();
}

void FfmpegDecoder::close() {
    if (process_) {
        process_->close_pipes();
    }
    stdout_open_ = false;
    stderr_open_ = false;
}

void FfmpegDecoder::drain_stderr_chunk() {
    char buffer[8192];
    const ssize_t n = read_some(process_->stderr_fd(), buffer, sizeof buffer);
    if (n == 0) {
        stderr_open_ = false;
    } else if (n > 0 && !header_done_ && header_text_.size() < HEADER_TEXT_MAX) {
        header_text_.append(buffer, static_cast<std::size_t>(n));
    }
}

bool FfmpegDecoder::pump(char* out, std::size_t out_room, std::size_t& out_got, int timeout_ms) {
    if (!stdout_open_) {
        return false;
    }
    pollfd fds[2];
    nfds_t count = 0;
    fds[count++] = pollfd{process_->stdout_fd(), POLLIN, 0};
    if (stderr_open_) {
        fds[count++] = pollfd{process_->stderr_fd(), POLLIN, 0};
    }
    const int ready = ::poll(fds, count, timeout_ms);
    if (ready < 0) {
        if (errno == EINTR) {
            return true;
        }
        stdout_open_ = false;
        return false;
    }
    if (count > 1 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
        drain_stderr_chunk();
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        const ssize_t n = read_some(process_->stdout_fd(), out + out_got, out_room - out_got);
        if (n == 0) {
            stdout_open_ = false;
            return false;
        }
        if (n > 0) {
            out_got += static_cast<std::size_t>(n);
        }
    }
    return true;
}

StreamHeader FfmpegDecoder::read_header(const StopFn& stopped) {
    char buffer[65536];
    while (!header_done_) {
        if (stopped && stopped()) {
            break;
        }
        if (header_text_.find("Output #") != std::string::npos || !early_.isEmpty() ||
            !stderr_open_) {
            header_done_ = true;
            break;
        }
        std::size_t got = 0;
        const bool open = pump(buffer, sizeof buffer, got, POLL_SLICE_MS);
        if (got > 0) {
            early_.append(buffer, static_cast<qsizetype>(got));
        }
        if (!open) {
            header_done_ = true;
        }
    }
    header_done_ = true;
    const StreamHeader header = parse_stream_header(header_text_);
    if (header.width > 0 && header.height > 0) {
        if (static_cast<long long>(header.width) * header.height > MAX_FRAME_PIXELS) {
            throw std::runtime_error("视频帧尺寸过大: " + std::to_string(header.width) + "x" +
                                     std::to_string(header.height));
        }
        frame_bytes_ = header.width * header.height * 4;
    }
    last_message_ = last_line(header_text_);
    header_text_.clear();
    header_text_.shrink_to_fit();
    return header;
}

std::optional<QByteArray> FfmpegDecoder::next_frame(const StopFn& stopped) {
    if (!header_done_) {
        read_header(stopped);
    }
    QByteArray frame(frame_bytes_, Qt::Uninitialized);
    std::size_t got = 0;
    if (!early_.isEmpty()) {
        got = std::min<std::size_t>(static_cast<std::size_t>(early_.size()),
                                    static_cast<std::size_t>(frame_bytes_));
        std::memcpy(frame.data(), early_.constData(), got);
        early_.remove(0, static_cast<qsizetype>(got));
    }
    const auto room = static_cast<std::size_t>(frame_bytes_);
    while (got < room) {
        if (stopped && stopped()) {
            return std::nullopt;
        }
        if (!pump(frame.data(), room, got, POLL_SLICE_MS)) {
            return std::nullopt;  // a partial frame at the end is dropped
        }
    }
    return frame;
}

}  // namespace pet::media
