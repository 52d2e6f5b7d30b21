// The committed clips and sidecars of the built-in character: every
// animation is a transparent VP9 clip in its folder, the body box and the
// move strides are usable, and the looping clips have no seam.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QByteArray>

#include "pet/base/json_dialect.h"
#include "pet/media/catalogue.h"
#include "pet/media/categories.h"
#include "pet/media/character_manifest.h"
#include "pet/media/ffmpeg_locator.h"
#include "pet/platform/process_spawner.h"

namespace pet::media {
namespace {

namespace fs = std::filesystem;

constexpr qsizetype FRAME_BYTES = qsizetype{CANVAS_W} * CANVAS_H * 4;

fs::path character_dir() {
    const char* root = std::getenv("PET_TEST_SOURCE_DIR");
    return fs::path(root ? root : ".") / "assets" / "characters" / std::string(DEFAULT_CHARACTER);
}

fs::path videos_dir() {
    return character_dir() / "videos";
}

// The folder each built-in animation ships in.
std::string folder_of(const std::string& name) {
    if (name == IDLE) {
        return "idle";
    }
    if (name == TURN) {
        return "turn";
    }
    if (name == DRAG) {
        return "drag";
    }
    if (std::find(MOVES.begin(), MOVES.end(), name) != MOVES.end()) {
        return "move";
    }
    if (std::find(CLICKS.begin(), CLICKS.end(), name) != CLICKS.end()) {
        return "click";
    }
    return "random";
}

fs::path clip_path(const AnimFile& anim) {
    return videos_dir() / folder_of(anim.name) / anim.file;
}

struct Command {
    const char* program;  // "ffmpeg" or "ffprobe"
    std::vector<std::string> args;
};

std::string describe(const Command& command) {
    std::string text = command.program;
    for (const std::string& arg : command.args) {
        text += " " + arg;
    }
    return text;
}

// Runs the commands (argument lists, no shell) a few at a time, each FFmpeg
// on one thread, and returns their standard outputs in order: starting
// FFmpeg dominates the cost, and a few at once overlap the starts without
// crowding a machine whose every core is busy already.
std::vector<QByteArray> run_all(const std::vector<Command>& commands) {
    constexpr size_t PARALLEL = 3;
    // Only a child that hangs meets this: the outputs are read as they come.
    constexpr double HANG_S = 600.0;
    constexpr std::size_t MAX_OUTPUT_BYTES = std::size_t{512} << 20;
    std::vector<QByteArray> outputs(commands.size());
    std::vector<std::shared_ptr<platform::SpawnedProcess>> procs(commands.size());
    auto finish = [&](size_t i) {
        const std::optional<std::string> out = procs[i]->read_stdout(HANG_S, MAX_OUTPUT_BYTES);
        EXPECT_TRUE(out.has_value()) << describe(commands[i]);
        EXPECT_EQ(procs[i]->wait_for(HANG_S), 0) << describe(commands[i]);
        outputs[i] = QByteArray::fromStdString(out.value_or(""));
        procs[i].reset();
    };
    for (size_t i = 0; i < commands.size(); ++i) {
        if (i >= PARALLEL) {
            finish(i - PARALLEL);
        }
        const std::optional<fs::path> program = find_executable(commands[i].program, nullptr).path;
        if (!program) {
            ADD_FAILURE() << "no " << commands[i].program;
            return outputs;
        }
        std::vector<std::string> argv = {program->string()};
        argv.insert(argv.end(), commands[i].args.begin(), commands[i].args.end());
        procs[i] = platform::spawn_process(argv, {true, false});
    }
    for (size_t i = commands.size() > PARALLEL ? commands.size() - PARALLEL : 0;
         i < commands.size(); ++i) {
        finish(i);
    }
    return outputs;
}

Command probe_command(const fs::path& clip) {
    return {"ffprobe",
            {"-v", "error", "-select_streams", "v:0", "-count_packets", "-show_entries",
             "stream=codec_name,width,height,nb_read_packets:stream_tags=alpha_mode", "-of", "json",
             clip.string()}};
}

json::Json probe_result(const QByteArray& out) {
    const json::Json doc = json::Json::parse(out.toStdString(), nullptr, false);
    if (!doc.is_object() || !doc.contains("streams") || doc["streams"].empty()) {
        return json::Json::object();
    }
    return doc["streams"][0];
}

// Decodes with the libvpx decoder (the native one drops alpha) on one
// thread to straight RGBA. `count` 0 decodes the whole clip.
Command decode_command(const fs::path& clip, int count) {
    std::vector<std::string> args = {"-nostdin", "-v",         "error", "-threads",   "1",
                                     "-c:v",     "libvpx-vp9", "-i",    clip.string()};
    if (count > 0) {
        args.insert(args.end(), {"-frames:v", std::to_string(count)});
    }
    args.insert(args.end(), {"-threads", "1", "-f", "rawvideo", "-pix_fmt", "rgba", "-"});
    return {"ffmpeg", args};
}

int alpha_at(const QByteArray& frame, int x, int y) {
    return static_cast<unsigned char>(frame[(qsizetype{y} * CANVAS_W + x) * 4 + 3]);
}

json::Json read_json(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return json::parse(text.str());
}

BodyBox body_box() {
    const auto box = character_body_box(DEFAULT_CHARACTER, videos_dir());
    return box.value_or(BodyBox{});
}

TEST(BuiltinCharacterAssets, EveryAnimationIsATransparentVp9ClipInItsFolder) {
    const BodyBox box = body_box();
    ASSERT_LT(box.x1, box.x2);
    const int cx = (box.x1 + box.x2) / 2, cy = (box.y1 + box.y2) / 2;
    std::uintmax_t total_bytes = 0;
    std::vector<Command> commands;
    for (const AnimFile& anim : anim_files()) {
        const fs::path clip = clip_path(anim);
        ASSERT_TRUE(fs::is_regular_file(clip)) << clip;
        total_bytes += fs::file_size(clip);
        commands.push_back(probe_command(clip));
        commands.push_back(decode_command(clip, 1));
    }
    EXPECT_LT(total_bytes, 15u * 1024 * 1024);
    const std::vector<QByteArray> outputs = run_all(commands);
    for (size_t i = 0; i < anim_files().size(); ++i) {
        SCOPED_TRACE(anim_files()[i].name);
        const json::Json stream = probe_result(outputs[2 * i]);
        EXPECT_EQ(stream.value("codec_name", ""), "vp9");
        EXPECT_EQ(stream.value("width", 0), CANVAS_W);
        EXPECT_EQ(stream.value("height", 0), CANVAS_H);
        EXPECT_EQ(stream.value("tags", json::Json::object()).value("alpha_mode", ""), "1");
        // 24 frames per second, 1.5 to 4 seconds.
        const int frames = std::stoi(stream.value("nb_read_packets", "0"));
        EXPECT_GE(frames, 36);
        EXPECT_LE(frames, 96);

        const QByteArray& frame = outputs[2 * i + 1];
        ASSERT_EQ(frame.size(), FRAME_BYTES);
        for (const auto& [x, y] : {std::pair{0, 0},
                                   {CANVAS_W - 1, 0},
                                   {0, CANVAS_H - 1},
                                   {CANVAS_W - 1, CANVAS_H - 1}}) {
            EXPECT_EQ(alpha_at(frame, x, y), 0) << "corner " << x << "," << y;
        }
        // The middle of the body box is solid character, not a soft edge.
        for (int dy = -3; dy <= 3; ++dy) {
            for (int dx = -3; dx <= 3; ++dx) {
                ASSERT_EQ(alpha_at(frame, cx + dx, cy + dy), 255)
                    << "at " << cx + dx << "," << cy + dy;
            }
        }
    }
}

TEST(BuiltinCharacterAssets, ManifestGivesNameAndABodyBoxStandingOnTheFeetLine) {
    const auto manifest = load_character_manifest(DEFAULT_CHARACTER, videos_dir());
    ASSERT_TRUE(manifest.has_value());
    EXPECT_EQ(manifest->value("name", ""), std::string(DEFAULT_CHARACTER));

    const auto box = character_body_box(DEFAULT_CHARACTER, videos_dir());
    ASSERT_TRUE(box.has_value()) << "body_box missing or invalid";
    EXPECT_EQ(box->y2, static_cast<int>(FEET_Y));
    // A box around a small character, not the whole canvas.
    EXPECT_GT(box->x1, 0);
    EXPECT_LT(box->x2, CANVAS_W);
    EXPECT_GT(box->y1, 0);
    EXPECT_LT(box->x2 - box->x1, CANVAS_W / 2);
}

TEST(BuiltinCharacterAssets, FolderLayoutGivesTheBuiltInPools) {
    std::vector<std::string> names;
    FolderMap folder_map;
    FolderFiles folder_files;
    for (const char* folder : {"idle", "turn", "move", "click", "drag", "random"}) {
        std::vector<std::string> in_folder;
        for (const AnimFile& anim : anim_files()) {
            if (fs::is_regular_file(videos_dir() / folder / anim.file)) {
                in_folder.push_back(anim.name);
                names.push_back(anim.name);
                folder_map[anim.name] = folder;
            }
        }
        folder_files.emplace_back(folder, in_folder);
    }
    const Categories c = build_categories(names, std::nullopt, folder_map, folder_files);
    EXPECT_EQ(c.idle, std::string(IDLE));
    EXPECT_EQ(c.turn, std::string(TURN));
    EXPECT_EQ(c.drag, std::string(DRAG));
    EXPECT_EQ(c.moves, std::vector<std::string>(MOVES.begin(), MOVES.end()));
    EXPECT_EQ(c.clicks, std::vector<std::string>(CLICKS.begin(), CLICKS.end()));
    EXPECT_EQ(c.acts, act_names());
}

// The loader's acceptance rule for a progress curve.
bool valid_curve(const json::Json& curve) {
    if (!curve.is_array() || curve.size() < 2) {
        return false;
    }
    double previous = 0;
    for (const auto& v : curve) {
        if (!v.is_number() || v.is_boolean()) {
            return false;
        }
        const double x = v.get<double>();
        if (x < 0 || x > 1 || x < previous) {
            return false;
        }
        previous = x;
    }
    return curve.front().get<double>() == 0.0 && curve.back().get<double>() == 1.0;
}

TEST(BuiltinCharacterAssets, EveryMoveHasAStrideAndAProgressCurvePerFrame) {
    const json::Json strides = read_json(videos_dir() / "move_strides.json");
    ASSERT_TRUE(strides.is_object());
    for (const auto move : MOVES) {
        const std::string name(move);
        SCOPED_TRACE(name);
        ASSERT_TRUE(strides.contains(name));
        const json::Json& entry = strides[name];
        ASSERT_TRUE(entry.is_object());
        ASSERT_TRUE(entry["stride"].is_number());
        EXPECT_GT(entry["stride"].get<double>(), 0);
        EXPECT_TRUE(valid_curve(entry["curve"]));
        // One entry per source frame of the loop.
        const json::Json stream =
            probe_result(run_all({probe_command(videos_dir() / "move" / (name + ".webm"))})[0]);
        EXPECT_EQ(entry["curve"].size(), std::stoul(stream.value("nb_read_packets", "0")));
    }
    // The three gaits are three different speeds and rhythms.
    EXPECT_NE(strides[std::string(MOVES[0])]["curve"], strides[std::string(MOVES[1])]["curve"]);
    EXPECT_NE(strides[std::string(MOVES[1])]["curve"], strides[std::string(MOVES[2])]["curve"]);

    const json::Json text = read_json(videos_dir() / "text_clips.json");
    ASSERT_TRUE(text.is_object());
    ASSERT_TRUE(text["no_mirror"].is_array());
    for (const auto& name : text["no_mirror"]) {
        const auto& all = anim_files();
        EXPECT_TRUE(std::any_of(all.begin(), all.end(), [&](const AnimFile& a) {
            return a.name == name;
        })) << name;
    }
}

// Share of pixels that visibly change between two RGBA frames; small codec
// noise stays under the threshold.
double changed_share(const char* a, const char* b) {
    constexpr int THRESHOLD = 24;
    qsizetype changed = 0;
    for (qsizetype i = 0; i < FRAME_BYTES; i += 4) {
        for (int c = 0; c < 4; ++c) {
            if (std::abs(static_cast<unsigned char>(a[i + c]) -
                         static_cast<unsigned char>(b[i + c])) > THRESHOLD) {
                ++changed;
                break;
            }
        }
    }
    return static_cast<double>(changed) / (FRAME_BYTES / 4);
}

TEST(BuiltinCharacterAssets, LoopingClipsRunOnWithoutASeam) {
    std::vector<std::string> loops = {std::string(IDLE), std::string(TURN), std::string(DRAG)};
    loops.insert(loops.end(), MOVES.begin(), MOVES.end());
    std::vector<Command> commands;
    for (const std::string& name : loops) {
        commands.push_back(decode_command(videos_dir() / folder_of(name) / (name + ".webm"), 0));
    }
    const std::vector<QByteArray> decoded = run_all(commands);
    for (size_t k = 0; k < loops.size(); ++k) {
        SCOPED_TRACE(loops[k]);
        const QByteArray& all = decoded[k];
        const qsizetype count = all.size() / FRAME_BYTES;
        ASSERT_GE(count, 36);
        std::vector<double> steps;
        for (qsizetype i = 0; i + 1 < count; ++i) {
            steps.push_back(changed_share(all.constData() + i * FRAME_BYTES,
                                          all.constData() + (i + 1) * FRAME_BYTES));
        }
        const double seam =
            changed_share(all.constData() + (count - 1) * FRAME_BYTES, all.constData());
        std::nth_element(steps.begin(), steps.begin() + steps.size() / 2, steps.end());
        const double typical = steps[steps.size() / 2];
        EXPECT_LE(seam, typical) << "last-to-first " << seam << ", median step " << typical;
    }
}

}  // namespace
}  // namespace pet::media
