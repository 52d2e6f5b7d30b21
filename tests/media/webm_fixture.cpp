#include "tests/media/webm_fixture.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include <gtest/gtest.h>
#include <QProcess>

#include <unistd.h>

#include "pet/media/meta_cache.h"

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

namespace {

// Removes the folder when the process's statics are torn down; a child
// process that re-executes the tests makes and removes its own.
class ClipFolder {
  public:
    ClipFolder() {
        std::string pattern = (fs::temp_directory_path() / "pet-webm-clips-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = pattern;
        // The process's metadata cache binds its file at first use, while
        // each test has a cache folder of its own that goes with the test:
        // bound here, later tests never save into (and so re-create) an
        // earlier test's deleted folder.
        const char* previous = std::getenv("XDG_CACHE_HOME");
        const std::string kept = previous != nullptr ? previous : "";
        ::setenv("XDG_CACHE_HOME", (path_ / "cache").c_str(), 1);
        (void)MetaFileCache::instance();
        if (previous != nullptr) {
            ::setenv("XDG_CACHE_HOME", kept.c_str(), 1);
        } else {
            ::unsetenv("XDG_CACHE_HOME");
        }
    }
    ~ClipFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

}  // namespace

fs::path clip_dir() {
    static const ClipFolder folder;
    return folder.path();
}

}  // namespace pet::media::testing
