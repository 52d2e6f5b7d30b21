#include "tests/media/webm_fixture.h"

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <system_error>

#include <gtest/gtest.h>

#include <unistd.h>

#include "pet/media/ffmpeg_locator.h"
#include "pet/media/meta_cache.h"
#include "pet/platform/process_spawner.h"

namespace pet::media::testing {

namespace fs = std::filesystem;

fs::path make_clip(const fs::path& dir, const std::string& name, int frames,
                   const std::string& size) {
    const fs::path out = dir / name;
    if (fs::exists(out)) {
        return out;
    }
    const std::string source = "color=c=black:s=" + size +
                               ":r=24,format=rgba,geq=r='255':g='0':b='0':"
                               "a='if(between(X,W/4,3*W/4)*between(Y,H/4,3*H/4),255,0)'";
    const std::optional<fs::path> ffmpeg = find_executable("ffmpeg", nullptr).path;
    if (!ffmpeg) {
        ADD_FAILURE() << "no ffmpeg";
        return out;
    }
    // Through the spawner, as the program starts its children. The bound
    // only catches a child that hangs: a loaded machine is slow, not stuck.
    const auto child = platform::spawn_process({ffmpeg->string(),
                                                "-nostdin",
                                                "-hide_banner",
                                                "-loglevel",
                                                "error",
                                                "-y",
                                                "-f",
                                                "lavfi",
                                                "-i",
                                                source,
                                                "-frames:v",
                                                std::to_string(frames),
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
                                                out.string()},
                                               {false, false});
    EXPECT_EQ(child->wait_for(600.0), 0) << "ffmpeg could not make " << out;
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
