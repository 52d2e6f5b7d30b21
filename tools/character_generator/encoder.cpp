#include "encoder.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace chargen {

QString encode_animation(const AnimationSpec& spec, const QString& out_path,
                         const EncodeOptions& options) {
    QDir().mkpath(QFileInfo(out_path).absolutePath());
    const QString tmp = out_path + QStringLiteral(".part.webm");
    const QStringList args = {
        "-hide_banner",
        "-loglevel",
        "error",
        "-y",
        "-f",
        "rawvideo",
        "-pix_fmt",
        "rgba",
        "-s",
        QString("%1x%2").arg(CANVAS_W).arg(CANVAS_H),
        "-r",
        QString::number(FPS),
        "-i",
        "-",
        "-c:v",
        "libvpx-vp9",
        "-pix_fmt",
        "yuva420p",
        "-b:v",
        "0",
        "-crf",
        QString::number(options.crf),
        "-auto-alt-ref",
        "0",
        "-deadline",
        "good",
        "-cpu-used",
        "2",
        "-row-mt",
        "1",
        "-threads",
        "2",
        "-g",
        QString::number(spec.frames),
        "-an",
        "-metadata",
        "title=" + spec.name,
        // The muxer takes a fixed date so that regenerating unchanged art
        // produces identical files.
        "-fflags",
        "+bitexact",
        "-flags:v",
        "+bitexact",
        tmp,
    };
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ffmpeg.start(options.ffmpeg, args);
    if (!ffmpeg.waitForStarted(10000)) {
        return QStringLiteral("ffmpeg did not start: ") + ffmpeg.errorString();
    }
    for (int i = 0; i < spec.frames; ++i) {
        // Straight (not premultiplied) RGBA, as the rawvideo input expects.
        const QImage frame = render_frame(spec, i).convertToFormat(QImage::Format_RGBA8888);
        const char* data = reinterpret_cast<const char*>(frame.constBits());
        qint64 left = frame.sizeInBytes();
        while (left > 0) {
            const qint64 n = ffmpeg.write(data, left);
            if (n < 0) {
                ffmpeg.kill();
                ffmpeg.waitForFinished();
                return QStringLiteral("writing to ffmpeg failed");
            }
            data += n;
            left -= n;
            ffmpeg.waitForBytesWritten(-1);
        }
    }
    ffmpeg.closeWriteChannel();
    if (!ffmpeg.waitForFinished(600000) || ffmpeg.exitStatus() != QProcess::NormalExit ||
        ffmpeg.exitCode() != 0) {
        QFile::remove(tmp);
        return QStringLiteral("ffmpeg failed for ") + spec.name;
    }
    QFile::remove(out_path);
    if (!QFile::rename(tmp, out_path)) {
        return QStringLiteral("cannot move the clip into place: ") + out_path;
    }
    return {};
}

}  // namespace chargen
