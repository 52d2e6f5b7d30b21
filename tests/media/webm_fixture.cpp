#include "tests/media/webm_fixture.h"

#include <gtest/gtest.h>
#include <QProcess>

#include <unistd.h>

namespace pet::media::testing {

namespace fs = std::filesystem;

fs::path make_clip(const fs::path& dir, const std::string& name, int frames,
                   const std::string& size) {
    const fs::path out = dir / name;
    if (fs::exists(out)) {
        return out;
    }
    const QString source = QString(
                               "color=c=black:s=%1:r=24,format=rgba,geq=r='255':g='0':b='0':"
                               "a='if(between(X,W/4,3*W/4)*between(Y,H/4,3*H/4),255,0)'")
                               .arg(QString::fromStdString(size));
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-hide_banner",
                            "-loglevel",
                            "error",
                            "-y",
                            "-f",
                            "lavfi",
                            "-i",
                            source,
                            "-frames:v",
                            QString::number(frames),
                            "-c:v",
                            "libvpx-vp9",
                            "-pix_fmt",
                            "yuva420p",
                            "-deadline",
                            "realtime",
                            "-cpu-used",
                            "8",
                            "-auto-alt-ref",
                            "0",
                            QString::fromStdString(out.string())});
    EXPECT_TRUE(ffmpeg.waitForFinished(60000));
    EXPECT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
    return out;
}

fs::path clip_dir() {
    static const fs::path dir = [] {
        char pattern[] = "/tmp/pet-webm-clips-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        return fs::path(made ? made : "/tmp");
    }();
    return dir;
}

}  // namespace pet::media::testing
