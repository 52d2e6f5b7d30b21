// Three pets of one small user character, restored together by the real
// program: their libraries share one provisioning round, so the
// character's clips are planned and converted once, and the frames land
// beside its videos, whose folder can be written.
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <QProcess>

#include "pet/app/pet_log_file.h"
#include "pet/base/data_dir.h"
#include "pet/media/frameseq_run.h"
#include "tests/app/program_process.h"

namespace pet::app {
namespace {
namespace fs = std::filesystem;
using pet::testing::read_file;
using testing::start_program;
using testing::wait_until;

// Starting, the conversion's delay and two tiny conversions under a
// sanitizer on a busy two-core machine.
constexpr double ROUND_BOUND_S = 240.0;
// Time for a second round to show itself: the pets' libraries are built
// within one start, and each would start its own run 5 s after it.
constexpr double SECOND_ROUND_WATCH_S = 12.0;
constexpr double QUIT_BOUND_S = 30.0;
const std::string TRIO = "trio";
const std::string ROUND_LINE = "帧序列首跑供给收尾";

// A transparent clip of the canvas size with an opaque box, VP9 with alpha.
void make_clip(const fs::path& out, int frames) {
    fs::create_directories(out.parent_path());
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-nostdin",
                            "-hide_banner",
                            "-loglevel",
                            "error",
                            "-y",
                            "-f",
                            "lavfi",
                            "-i",
                            "color=c=black:s=640x360:r=24,format=rgba,geq=r='255':g='0':b='0':"
                            "a='if(between(X,W/4,3*W/4)*between(Y,H/4,3*H/4),255,0)'",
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
                            QString::fromStdString(out.string())});
    ASSERT_TRUE(ffmpeg.waitForFinished(600'000));
    ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
}

std::size_t count_of(const std::string& text, const std::string& fragment) {
    std::size_t count = 0;
    for (std::size_t at = text.find(fragment); at != std::string::npos;
         at = text.find(fragment, at + 1)) {
        ++count;
    }
    return count;
}

std::size_t generations_in(const fs::path& root) {
    std::size_t count = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().filename() == "meta.json") {
            ++count;
        }
    }
    return count;
}

using SharedProvisioning = pet::testing::DataDirTest;

TEST_F(SharedProvisioning, ThreePetsOfOneCharacterConvertItInOneRound) {
    const fs::path character = data_dir() / "characters" / TRIO;
    ASSERT_NO_FATAL_FAILURE(make_clip(character / "videos" / "idle" / "stand.webm", 4));
    ASSERT_NO_FATAL_FAILURE(make_clip(character / "videos" / "move" / "walk.webm", 5));
    // The program rightly converts nothing on a nearly full disk.
    const std::optional<long long> free = media::disk_free_bytes(character);
    const long long needed =
        media::disk_headroom_bytes(character / "videos" / "move" / "walk.webm");
    if (free && *free < needed)
        GTEST_SKIP() << "the disk has " << *free << " bytes free; a conversion wants " << needed;
    for (int slot = 0; slot < 3; ++slot) {
        const fs::path profile = data_dir() / ("config-slot-" + std::to_string(slot) + ".json");
        data_.write_file(profile.lexically_relative(data_.root()),
                         "{\"version\": 4, \"character\": \"" + TRIO + "\"}");
    }
    data_.write_file((data_dir() / "overlay-active-pets.json").lexically_relative(data_.root()),
                     "{\"version\": 2, \"slots\": [0, 1, 2]}");

    QProcess pet;
    start_program(pet, data_, {});
    ASSERT_TRUE(pet.waitForStarted(int(ROUND_BOUND_S * 1000)));
    const fs::path log = data_dir() / pet_log_file_name(pet.processId());
    ASSERT_TRUE(wait_until(
        [&] {
            return read_file(log).find(ROUND_LINE) != std::string::npos ||
                   pet.state() == QProcess::NotRunning;
        },
        ROUND_BOUND_S))
        << read_file(log);
    ASSERT_EQ(pet.state(), QProcess::Running) << read_file(log);
    wait_until([] { return false; }, SECOND_ROUND_WATCH_S);

    const std::string text = read_file(log);
    EXPECT_EQ(count_of(text, "素材加载完成：" + TRIO), 3U) << text;
    EXPECT_EQ(count_of(text, ROUND_LINE), 1U) << text;
    EXPECT_NE(text.find(ROUND_LINE + "：新转 2 / 跳过 0 / 失败 0"), std::string::npos) << text;
    EXPECT_EQ(generations_in(character / "frameseq"), 2U);

    ::kill(static_cast<pid_t>(pet.processId()), SIGTERM);
    EXPECT_TRUE(pet.waitForFinished(int(QUIT_BOUND_S * 1000)));
    if (pet.state() != QProcess::NotRunning) {
        pet.kill();
        pet.waitForFinished(10'000);
    }
    EXPECT_EQ(pet.exitCode(), 0);
}

}  // namespace
}  // namespace pet::app
