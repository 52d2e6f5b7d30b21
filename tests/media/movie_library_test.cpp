// The media library over real files: the built-in character, small WebM
// characters made with ffmpeg, converted frame sequences and packs.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "pet/base/file_lock.h"
#include "pet/media/catalogue.h"
#include "pet/media/frameseq_adoption.h"
#include "pet/media/frameseq_backoff.h"
#include "pet/media/frameseq_clip.h"
#include "pet/media/frameseq_run.h"
#include "pet/media/frameseq_store.h"
#include "pet/media/gif_clip.h"
#include "pet/media/install_journal.h"
#include "pet/media/library_loading.h"
#include "pet/media/media_sidecars.h"
#include "pet/media/movie_library.h"
#include "pet/media/pack_checks.h"
#include "pet/media/spawn_funnel.h"
#include "pet/media/webm_clip.h"
#include "tests/media/hash_watch.h"
#include "tests/media/pack_fixture.h"
#include "tests/media/webm_fixture.h"
#include "tests/support/broken_clips.h"
#include "tests/support/captured_log.h"

namespace pet::media {
namespace {

namespace fs = std::filesystem;

constexpr int WAIT_MS = 60000;

fs::path builtin_videos() {
    const char* root = std::getenv("PET_TEST_SOURCE_DIR");
    return fs::path(root ? root : ".") / "assets" / "characters" / std::string(DEFAULT_CHARACTER) /
           "videos";
}

MovieLibraryOptions options_for(const std::string& id, const fs::path& dir) {
    MovieLibraryOptions options;
    options.character_id = id;
    options.asset_dir = dir;
    return options;
}

// Waits for the rescan the library has running (the one of its load too).
void wait_rescan(MovieLibrary& library) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !library.frameseq_rescan_pending(); }, WAIT_MS));
}

void rescan_and_wait(MovieLibrary& library) {
    QSignalSpy applied(&library, &MovieLibrary::frameseq_rescanned);
    library.rescan_frameseq();
    ASSERT_TRUE(applied.count() > 0 || applied.wait(WAIT_MS));
}

// A small WebM character: "<tmp>/<id>/videos/<folder>/<name>.webm".
struct Character {
    QTemporaryDir tmp;
    std::string id;
    fs::path videos;
    fs::path root;

    explicit Character(std::string character_id,
                       const std::vector<std::pair<std::string, std::string>>& clips =
                           {{"idle", "stand"}, {"click", "poke"}, {"move", "walk"}})
        : id(std::move(character_id)) {
        videos = fs::path(tmp.path().toStdString()) / id / "videos";
        root = videos.parent_path() / "frameseq";
        int frames = 4;
        for (const auto& [folder, name] : clips)
            add(folder, name, frames++);
    }
    fs::path add(const std::string& folder, const std::string& name, int frames) {
        fs::create_directories(videos / folder);
        const fs::path made = testing::make_clip(
            testing::clip_dir(), "lib-" + std::to_string(frames) + ".webm", frames, "64x36");
        const fs::path target = videos / folder / (name + ".webm");
        fs::copy_file(made, target, fs::copy_options::overwrite_existing);
        return target;
    }
    fs::path video(const std::string& folder, const std::string& name) const {
        return videos / folder / (name + ".webm");
    }
    // Converts the clip; returns its new generation directory.
    fs::path convert(const std::string& folder, const std::string& name) const {
        const fs::path source = video(folder, name);
        const fs::path target = clip_out_dir(source, videos, root);
        const auto [published, error] = convert_clip(source, target);
        EXPECT_TRUE(published) << error;
        return target;
    }
};

// Source frame indices of one play, and the errors it reported.
struct Play {
    std::vector<int> frames;
    int errors = 0;
    bool finished = false;
};

Play play_once(Clip& clip) {
    Play play;
    QObject guard;
    QObject::connect(&clip, &Clip::frameChanged, &guard,
                     [&](int index) { play.frames.push_back(index); });
    QObject::connect(&clip, &Clip::errorOccurred, &guard, [&] { ++play.errors; });
    QSignalSpy finished(&clip, &Clip::finished);
    EXPECT_TRUE(clip.start());
    play.finished = finished.wait(WAIT_MS);
    return play;
}

std::vector<int> zero_to(int count) {
    std::vector<int> indices(count);
    for (int i = 0; i < count; ++i)
        indices[i] = i;
    return indices;
}

std::vector<std::string> folder_of(const FolderFiles& files, const std::string& folder) {
    for (const auto& [name, members] : files)
        if (name == folder)
            return members;
    return {};
}

TEST(MovieLibrary, BuiltinCharacterListsItsAnimationsCategoriesStridesAndCurves) {
    // A copy of its videos and manifest: a program run from the build tree
    // converts the source tree's character beside its videos, which would
    // make the clips below frame sequences.
    QTemporaryDir tmp;
    const fs::path videos = fs::path(tmp.path().toStdString()) / "videos";
    fs::copy(builtin_videos(), videos, fs::copy_options::recursive);
    fs::copy_file(builtin_videos().parent_path() / "manifest.json",
                  videos.parent_path() / "manifest.json");
    MovieLibrary library(nullptr, options_for(std::string(DEFAULT_CHARACTER), videos));
    wait_rescan(library);

    std::set<std::string> expected;
    for (const AnimFile& anim : anim_files())
        expected.insert(anim.name);
    const std::vector<std::string> names = library.names();
    EXPECT_EQ(names.size(), EXPECTED_ANIM_COUNT);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected);

    const Categories categories = library.categories();
    EXPECT_EQ(categories.idle, std::string(IDLE));
    EXPECT_EQ(categories.drag, std::string(DRAG));
    EXPECT_EQ(std::set<std::string>(categories.clicks.begin(), categories.clicks.end()),
              std::set<std::string>(CLICKS.begin(), CLICKS.end()));
    EXPECT_EQ(categories.acts.size(), EXPECTED_ACT_COUNT);

    EXPECT_EQ(library.move_strides().at("螃蟹走路"), 64.0);
    EXPECT_EQ(library.move_strides().at("漂浮踏步"), 88.0);
    const std::vector<double>& curve = library.move_curves().at("螃蟹走路");
    EXPECT_EQ(curve.front(), 0.0);
    EXPECT_EQ(curve.back(), 1.0);
    EXPECT_EQ(library.no_mirror(), (std::set<std::string>{"原地小憩沉眠", "写代码"}));
    EXPECT_EQ(library.geometry_root(), videos);

    // Construction created exactly the interaction clips, pinned.
    const std::map<std::string, Clip*> created = library.movies();
    EXPECT_EQ(created.size(), library.priority().high.size());
    for (const std::string& name : library.priority().high) {
        ASSERT_EQ(created.count(name), 1u) << name;
        EXPECT_TRUE(created.at(name)->ffr_pinned()) << name;
        EXPECT_NE(dynamic_cast<WebMClip*>(created.at(name)), nullptr) << name;
    }
    EXPECT_EQ(library.clip_path(std::string(IDLE)).value_or(fs::path()).filename(),
              fs::path(std::string(IDLE) + ".webm"));
}

TEST(MovieLibrary, MissingAssetsCarryTheirMessages) {
    QTemporaryDir tmp;
    const fs::path base = tmp.path().toStdString();
    fs::create_directories(base / "empty");
    testing::write_text(base / "broken" / "character.json", "{\"schema\": 1}");
    struct Case {
        fs::path dir;
        std::string message;
    };
    const std::vector<Case> cases = {
        {base / "nowhere",
         "角色素材目录不存在: " + (base / "nowhere").string() + "（character_id=ghost）"},
        {base / "empty", "角色素材目录中没有 webm/gif 文件: " + (base / "empty").string()},
        {base / "broken",
         "角色包索引非法（" + (base / "broken" / "character.json").string() + "）: "},
    };
    for (const Case& c : cases) {
        try {
            MovieLibrary library(nullptr, options_for("ghost", c.dir));
            ADD_FAILURE() << "loaded " << c.dir;
        } catch (const MissingAssetsError& error) {
            EXPECT_EQ(std::string(error.what()).rfind(c.message, 0), 0u) << error.what();
        }
    }
    EXPECT_TRUE(MovieLibrary::live_libraries().empty());
}

// Files no player can take never become names; a character made of nothing
// else is missing, so that its pet falls back to the built-in one.
TEST(MovieLibrary, UnplayableFilesAreLeftOutAndOnlySuchFilesAreMissingAssets) {
    const fs::path good = testing::make_clip(testing::clip_dir(), "lib-full-4.webm", 4, "640x360");
    Character character("mixed", {{"idle", "stand"}});
    // A link that stays inside the character's folder is as good as its target.
    fs::create_directories(character.videos / "click");
    fs::create_symlink("../idle/stand.webm", character.videos / "click" / "inner-link.webm");
    Character broken("broken", {});
    for (const pet::testing::BrokenClip kind : pet::testing::every_broken_clip()) {
        const std::string name = pet::testing::broken_clip_name(kind);
        pet::testing::write_broken_clip(kind, good, character.videos / "random" / (name + ".webm"));
        pet::testing::write_broken_clip(kind, good, broken.videos / "idle" / (name + ".webm"));
    }
    testing::write_text(broken.videos / "idle" / "text.gif", "GIF? no\n");

    pet::testing::CapturedLog log;
    MovieLibrary library(nullptr, options_for(character.id, character.videos));
    EXPECT_EQ(library.names(), (std::vector<std::string>{"inner-link", "stand"}));
    EXPECT_EQ(log.count_containing("角色素材文件无法播放，已跳过: "), 7);
    EXPECT_EQ(log.count_containing("huge.webm（视频帧尺寸过大: 10000x10000）"), 1);
    EXPECT_EQ(log.count_containing("link-to-file.webm（链接指向角色目录之外或无法解析）"), 1);
    EXPECT_EQ(log.count_containing("truncated.webm（没有完整的帧（文件不完整？））"), 1);

    try {
        MovieLibrary none(nullptr, options_for(broken.id, broken.videos));
        ADD_FAILURE() << "loaded a character without one playable clip";
    } catch (const MissingAssetsError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "角色素材目录中没有 webm/gif 文件: " + broken.videos.string());
    }
}

TEST(MovieLibrary, DuplicateNamesBrokenSidecarsAndGifSources) {
    Character character("dupes", {{"idle", "same"}, {"click", "poke"}, {"random", "same"}});
    testing::write_text(character.videos / TEXT_CLIPS_NAME, "[\"poke\"]");
    testing::write_text(character.videos / MOVE_STRIDES_NAME, "{not json");
    fs::copy_file(testing::make_clip(testing::clip_dir(), "lib-4.webm", 4, "64x36"),
                  character.videos / "top.webm");
    MovieLibraryOptions options = options_for(character.id, character.videos);
    options.prewarm_policy = " MINIMAL\t";
    MovieLibrary library(nullptr, options);
    EXPECT_EQ(library.prewarm_policy(), "minimal");

    // One name, first position, the later file and folder, listed in both.
    EXPECT_EQ(library.names(), (std::vector<std::string>{"poke", "same", "top"}));
    EXPECT_EQ(library.clip_path("same"), character.video("random", "same"));
    EXPECT_EQ(library.folder_map().at("same"), "random");
    EXPECT_EQ(folder_of(library.folder_files(), "idle"), std::vector<std::string>{"same"});
    EXPECT_EQ(folder_of(library.folder_files(), "random"), std::vector<std::string>{"same"});
    EXPECT_EQ(library.folder_map().at("top"), "");
    EXPECT_TRUE(library.no_mirror().empty());
    EXPECT_TRUE(library.move_strides().empty());
    EXPECT_EQ(library.clip_kind("top").backend, ClipBackend::WebM);
    EXPECT_THROW(library.movie("absent"), MissingAnimationError);
}

// A stopped clip keeps its first frame on display until the next clip is
// made: then the library frees it (the sprite paints from its own copy).
TEST(MovieLibrary, IdleFramesAreReleasedBeforeEachNewClip) {
    Character character("trimmed", {{"idle", "walk"}});
    // First frames are decoded at the product's frame size.
    fs::copy_file(testing::make_clip(testing::clip_dir(), "lib-full-4.webm", 4, "640x360"),
                  character.video("idle", "stand"));
    MovieLibrary library(nullptr, options_for(character.id, character.videos));
    auto* stand = qobject_cast<WebMClip*>(library.movie("stand"));
    ASSERT_NE(stand, nullptr);
    stand->warm_first_frame();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            stand->jumpToFrame(0);
            return !stand->currentImage().isNull();
        },
        WAIT_MS));
    library.movie("stand");  // cached: nothing made, nothing freed
    EXPECT_FALSE(stand->currentImage().isNull());
    library.movie("walk");
    EXPECT_TRUE(stand->currentImage().isNull());
}

TEST(MediaSidecars, StridesAndCurvesInOnePass) {
    const json::Json document = json::parse(R"({
        "_comment": "ignored",
        "plain": 40,
        "flag": true,
        "full": {"stride": 64.5, "curve": [0, 0.25, 0.25, 1]},
        "bad_curve": {"stride": 30, "curve": [0, 0.6, 0.4, 1]},
        "open_end": {"curve": [0, 0.5]},
        "bool_stride": {"stride": false, "curve": [0.0, 1.0]},
        "short": {"curve": [1]}
    })");
    const MoveSidecar sidecar = move_sidecar_from(document);
    EXPECT_EQ(sidecar.strides, (MoveStrides{{"plain", 40.0}, {"full", 64.5}, {"bad_curve", 30.0}}));
    EXPECT_EQ(sidecar.curves,
              (MoveCurves{{"full", {0, 0.25, 0.25, 1}}, {"bool_stride", {0.0, 1.0}}}));
    EXPECT_TRUE(move_sidecar_from(json::parse("[1, 2]")).strides.empty());
    EXPECT_EQ(no_mirror_from(json::parse(R"({"no_mirror": ["a", 3]})")),
              (std::set<std::string>{"a", "3"}));
    EXPECT_TRUE(no_mirror_from(json::parse(R"({"no_mirror": "a"})")).empty());
}

// The sprite's bind (allow_swap) moves to a new frame sequence; every other
// caller keeps the clip it may be playing. A sibling library adopts the
// record (no scan, no hash) and sees the first one's rescans.
TEST(MovieLibrary, ConversionIsServedOnTheNextBindAndSharedWithSiblings) {
    Character character("converted");
    MovieLibrary first(nullptr, options_for(character.id, character.videos));
    wait_rescan(first);

    const LibraryCounters before_sibling = library_counters();
    MovieLibrary second(nullptr, options_for(character.id, character.videos));
    const LibraryCounters after_sibling = library_counters();
    EXPECT_EQ(after_sibling.folder_scans, before_sibling.folder_scans);
    EXPECT_EQ(after_sibling.generation_scans, before_sibling.generation_scans);
    EXPECT_EQ(after_sibling.source_hashes, before_sibling.source_hashes);
    EXPECT_FALSE(second.frameseq_rescan_pending());
    EXPECT_EQ(second.names(), first.names());
    EXPECT_EQ(second.shared_media(), first.shared_media());

    Clip* webm = first.movie("walk");
    ASSERT_NE(dynamic_cast<WebMClip*>(webm), nullptr);
    const fs::path generation = character.convert("move", "walk");

    auto hashes = std::make_unique<testing::HashWatch>();
    first.rescan_frameseq();
    // Hashing happens on a worker: nothing has changed when the call returns.
    EXPECT_TRUE(first.frameseq_rescan_pending());
    EXPECT_EQ(first.clip_kind("walk").backend, ClipBackend::WebM);
    wait_rescan(first);
    EXPECT_EQ(hashes->chunks(character.video("move", "walk")), 1);
    EXPECT_EQ(hashes->on_gui_thread(), 0);
    hashes.reset();
    EXPECT_EQ(first.clip_kind("walk"),
              (ClipKind{ClipBackend::FrameSeq, QString::fromStdString(generation.string())}));
    EXPECT_EQ(second.clip_kind("walk").backend, ClipBackend::FrameSeq);

    EXPECT_EQ(first.movie("walk"), webm);
    const SpawnCounts spawned = spawn_counts();
    QPointer<Clip> retired(webm);
    Clip* swapped = first.movie("walk", true);
    auto* frames = dynamic_cast<FrameSeqClip*>(swapped);
    ASSERT_NE(frames, nullptr);
    EXPECT_EQ(first.movie("walk", true), swapped);
    ASSERT_TRUE(QTest::qWaitFor([&] { return retired.isNull(); }, WAIT_MS));

    const Play play = play_once(*frames);
    EXPECT_TRUE(play.finished);
    EXPECT_EQ(play.frames, zero_to(6));
    EXPECT_EQ(play.errors, 0);
    EXPECT_EQ(spawn_counts().ff_spawn_dec, spawned.ff_spawn_dec);
    // The fixture's box is opaque, its surroundings stay transparent.
    const QImage image = clip_current_image(*frames);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(qAlpha(image.pixel(1, 1)), 0);
    EXPECT_EQ(qAlpha(image.pixel(image.width() / 2, image.height() / 2)), 255);

    EXPECT_NE(dynamic_cast<FrameSeqClip*>(second.movie("walk", true)), nullptr);
}

// A generation with an undecodable frame is played to its end once, then
// recorded as bad: no later rescan adopts it, while a reconversion of new
// content is adopted normally.
TEST(MovieLibrary, BadGenerationFallsBackToWebmUntilANewGenerationExists) {
    Character character("corrupt");
    const fs::path generation = character.convert("move", "walk");
    const long long frame_count = frames_on_disk(generation);
    ASSERT_EQ(frame_count, 6);
    std::ofstream(generation / frame_file_name(3), std::ios::trunc) << "not a webp";

    MovieLibrary library(nullptr, options_for(character.id, character.videos));
    wait_rescan(library);
    ASSERT_EQ(library.clip_kind("walk").backend, ClipBackend::FrameSeq);
    auto* frames = dynamic_cast<FrameSeqClip*>(library.movie("walk", true));
    ASSERT_NE(frames, nullptr);
    QSignalSpy bad(frames, &FrameSeqClip::generation_bad);
    const Play play = play_once(*frames);
    EXPECT_TRUE(play.finished);
    EXPECT_EQ(play.errors, 1);
    EXPECT_EQ(bad.count(), 1);

    rescan_and_wait(library);
    EXPECT_EQ(library.clip_kind("walk").backend, ClipBackend::WebM);
    EXPECT_NE(dynamic_cast<WebMClip*>(library.movie("walk", true)), nullptr);
    const std::string key =
        backoff_key(character.video("move", "walk"), character.videos, character.root);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return read_backoff(character.root).contains(key); }, WAIT_MS));
    EXPECT_EQ(read_backoff(character.root)[key].value("bad_generation", ""),
              generation.lexically_relative(character.root).generic_string());
    // Counted as a failed conversion: rebuilt once its backoff has passed.
    EXPECT_GT(backoff_remaining(read_backoff(character.root), key), 0.0);

    character.add("move", "walk", 7);
    const fs::path renewed = character.convert("move", "walk");
    ASSERT_NE(renewed, generation);
    rescan_and_wait(library);
    EXPECT_EQ(library.clip_kind("walk"),
              (ClipKind{ClipBackend::FrameSeq, QString::fromStdString(renewed.string())}));
    auto* replay = dynamic_cast<FrameSeqClip*>(library.movie("walk", true));
    ASSERT_NE(replay, nullptr);
    EXPECT_EQ(replay->directory(), renewed);
}

// A later process knows the bad generation from the backoff alone; the mark
// is written under the conversion lock, and waits for it only so long.
TEST(FrameseqAdoption, BackoffMarkAloneKeepsAGenerationOut) {
    Character character("marked");
    const fs::path generation = character.convert("idle", "stand");
    const fs::path video = character.video("idle", "stand");
    const SourcePaths sources{{"stand", video}};
    EXPECT_EQ(adopt_source_generations(sources, character.videos, character.root),
              (AdoptedDirs{{"stand", generation}}));

    {
        FileLock held = FileLock::try_once(character.root / LOCK_NAME);
        ASSERT_TRUE(held.held());
        EXPECT_FALSE(
            record_bad_generation(video, character.videos, character.root, generation, 0.3));
    }
    ASSERT_TRUE(record_bad_generation(video, character.videos, character.root, generation, 30.0));
    EXPECT_FALSE(generation_noted_bad(generation));
    EXPECT_TRUE(adopt_source_generations(sources, character.videos, character.root).empty());
}

// Both libraries share one map: the result of a rescan that a sibling's
// newer rescan superseded is dropped, never applied over the newer one.
TEST(MovieLibrary, SupersededRescanResultIsDropped) {
    Character character("superseded");
    character.convert("click", "poke");
    MovieLibrary first(nullptr, options_for(character.id, character.videos));
    wait_rescan(first);
    MovieLibrary second(nullptr, options_for(character.id, character.videos));

    QSignalSpy first_applied(&first, &MovieLibrary::frameseq_rescanned);
    QSignalSpy second_applied(&second, &MovieLibrary::frameseq_rescanned);
    first.rescan_frameseq();
    second.rescan_frameseq();
    ASSERT_TRUE(second_applied.wait(WAIT_MS));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !first.frameseq_rescan_pending(); }, WAIT_MS));
    EXPECT_EQ(first_applied.count(), 0);
    EXPECT_EQ(second_applied.count(), 1);
    EXPECT_EQ(first.clip_kind("poke").backend, ClipBackend::FrameSeq);
}

// The interaction clips are built (and warmed) as what serves them: for a
// converted character that is known only once the first rescan is in, for
// the founder of the map and for a sibling built before that. Their first
// frames then start no decoder. One converted later is swapped at the bind
// and stays pinned.
TEST(MovieLibrary, InteractionClipsAreBuiltAsTheirFrameSequencesOnceTheMapIsJudged) {
    Character character("judged", {{"idle", "stand"}, {"click", "poke"}, {"turn", "look"}});
    character.convert("click", "poke");
    character.convert("turn", "look");
    const SpawnCounts before = spawn_counts();
    MovieLibrary founder(nullptr, options_for(character.id, character.videos));
    founder.schedule_high_priority_warm();
    MovieLibrary sibling(nullptr, options_for(character.id, character.videos));
    sibling.schedule_high_priority_warm();
    EXPECT_FALSE(sibling.frameseq_judged());
    wait_rescan(founder);
    EXPECT_TRUE(sibling.frameseq_judged());
    for (MovieLibrary* library : {&founder, &sibling}) {
        const std::map<std::string, Clip*> built = library->movies();
        for (const char* name : {"poke", "look"}) {
            ASSERT_EQ(built.count(name), 1u) << name;
            Clip* clip = built.at(name);
            EXPECT_NE(dynamic_cast<FrameSeqClip*>(clip), nullptr) << name;
            EXPECT_TRUE(clip->ffr_pinned()) << name;
            if (library == &sibling) {
                continue;  // the warm owner warms
            }
            // Warmed, or a decoder was started for it.
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    return !clip_current_image(*clip).isNull() ||
                           spawn_counts().ff_spawn_dec != before.ff_spawn_dec;
                },
                WAIT_MS))
                << name;
        }
    }
    EXPECT_EQ(spawn_counts().ff_spawn_dec, before.ff_spawn_dec);
    EXPECT_EQ(spawn_counts().ff_spawn_probe, before.ff_spawn_probe);

    Character later("judged-later");
    MovieLibrary library(nullptr, options_for(later.id, later.videos));
    EXPECT_TRUE(library.frameseq_judged());  // no generation to judge
    ASSERT_NE(dynamic_cast<WebMClip*>(library.movies().at("poke")), nullptr);
    later.convert("click", "poke");
    rescan_and_wait(library);
    EXPECT_NE(dynamic_cast<WebMClip*>(library.movie("poke")), nullptr);
    Clip* swapped = library.movie("poke", true);
    EXPECT_NE(dynamic_cast<FrameSeqClip*>(swapped), nullptr);
    EXPECT_TRUE(swapped->ffr_pinned());
}

// The record lives as long as a library uses it; its warm-owner token
// follows the libraries' lives.
TEST(MovieLibrary, SharedRecordAndWarmTokenFollowTheLibraries) {
    Character character("token");
    auto first =
        std::make_unique<MovieLibrary>(nullptr, options_for(character.id, character.videos));
    auto second =
        std::make_unique<MovieLibrary>(nullptr, options_for(character.id, character.videos));
    std::shared_ptr<SharedCharacterMedia> record = first->shared_media();
    EXPECT_TRUE(record->claim_warm(second.get()));
    EXPECT_TRUE(record->claim_warm(second.get()));
    EXPECT_FALSE(record->claim_warm(first.get()));
    second.reset();
    EXPECT_TRUE(record->claim_warm(first.get()));
    EXPECT_TRUE(record->is_warm_owner(first.get()));
    wait_rescan(*first);
    first.reset();
    const std::weak_ptr<SharedCharacterMedia> gone = std::exchange(record, nullptr);
    EXPECT_TRUE(gone.expired());

    const long long scans = library_counters().folder_scans;
    MovieLibrary again(nullptr, options_for(character.id, character.videos));
    EXPECT_EQ(library_counters().folder_scans, scans + 1);
}

// The character folder holding a pack, as a legacy "videos" asset folder
// would see it.
struct PackCharacter {
    QTemporaryDir tmp;
    fs::path folder;

    explicit PackCharacter(std::vector<testing::FixtureClip> clips) {
        folder = fs::path(tmp.path().toStdString()) / "packcat";
        testing::write_pack(folder, clips);
    }
};

TEST(MovieLibrary, PackIndexIsFoundBesideAVideosFolderOnly) {
    PackCharacter pack(testing::core_clips());
    std::vector<std::string> core;
    for (const testing::FixtureClip& clip : testing::core_clips())
        core.push_back(clip.name);

    MovieLibrary library(nullptr, options_for("packcat", pack.folder / "videos"));
    EXPECT_FALSE(library.frameseq_rescan_pending());
    EXPECT_EQ(library.names(), core);
    EXPECT_EQ(library.geometry_root(), pack.folder);
    EXPECT_EQ(library.clip_path(core.front()), std::nullopt);
    EXPECT_NE(dynamic_cast<FrameSeqClip*>(library.movie(core.front())), nullptr);

    fs::create_directories(pack.folder / "clips-elsewhere");
    EXPECT_THROW(MovieLibrary(nullptr, options_for("packcat", pack.folder / "clips-elsewhere")),
                 MissingAssetsError);
}

TEST(MovieLibrary, PackExtrasRefusedByAdmissionAreNotPlayable) {
    std::vector<testing::FixtureClip> clips = testing::core_clips();
    clips.push_back({"extra-wave", "random", 2, "extra"});
    const std::string extra_dir_name = "c" + std::to_string(clips.size() - 1);
    {
        // As packed, the extra clip is admitted and playable.
        PackCharacter pack(clips);
        MovieLibrary library(nullptr, options_for("packcat", pack.folder));
        const std::vector<std::string> names = library.names();
        EXPECT_EQ(std::count(names.begin(), names.end(), "extra-wave"), 1);
        EXPECT_EQ(library.folder_map().count("extra-wave"), 1u);
        EXPECT_NE(dynamic_cast<FrameSeqClip*>(library.movie("extra-wave")), nullptr);
    }
    PackCharacter pack(clips);
    // The extra clip claims another encoder chain.
    const fs::path extra_dir = pack.folder / "clips" / extra_dir_name;
    json::Json meta = read_meta(extra_dir).value();
    meta["encoder"] = "something else";
    testing::write_text(extra_dir / META_NAME, meta.dump());

    MovieLibrary library(nullptr, options_for("packcat", pack.folder));
    const std::vector<std::string> names = library.names();
    EXPECT_EQ(names.size(), testing::core_clips().size());
    EXPECT_EQ(std::count(names.begin(), names.end(), "extra-wave"), 0);
    EXPECT_EQ(library.folder_map().count("extra-wave"), 0u);
    const Categories categories = library.categories();
    EXPECT_EQ(std::count(categories.acts.begin(), categories.acts.end(), "extra-wave"), 0);
    try {
        library.movie("extra-wave");
        ADD_FAILURE() << "extra clip served";
    } catch (const MissingAnimationError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "clip 未安装或帧序列不可用: 'extra-wave'（character_id=packcat）");
    }
}

// An interrupted install in the pack folder is recovered before the index
// is used: a merge means the index changed on disk and is read again; a
// failing recovery is a warning and the library loads what is there.
TEST(MovieLibrary, PackInstallRecoveryRunsFirstAndAMergeRereadsTheIndex) {
    std::vector<testing::FixtureClip> clips = testing::core_clips();
    clips.push_back({"extra-wave", "random", 2, "extra"});
    PackCharacter pack(clips);
    const fs::path index_path = pack.folder / INDEX_NAME;
    std::ifstream in(index_path);
    const json::Json index = json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
    json::Json core_only = index;
    core_only["clips"].erase(core_only["clips"].size() - 1);
    testing::write_text(index_path, core_only.dump());
    testing::write_text(pack.folder / JOURNAL_NAME, "{}");

    struct Case {
        bool throws;
        std::size_t names;
    };
    for (const Case c : {Case{false, clips.size()}, Case{true, clips.size() - 1}}) {
        testing::write_text(index_path, core_only.dump());
        std::vector<fs::path> recovered;
        const InstallRecoveryHook previous =
            set_install_recovery([&](const fs::path& dir, double) -> InstallRecovery {
                recovered.push_back(dir);
                if (c.throws)
                    throw std::runtime_error("disk trouble");
                testing::write_text(index_path, index.dump());
                InstallRecovery report;
                report.journal = true;
                report.merged = 1;
                return report;
            });
        pet::testing::CapturedLog log;
        MovieLibrary library(nullptr, options_for("packcat", pack.folder));
        set_install_recovery(previous);
        EXPECT_EQ(recovered, std::vector<fs::path>{pack.folder});
        EXPECT_EQ(library.names().size(), c.names) << c.throws;
        EXPECT_EQ(log.count_containing("启动期安装事务收口失败（按未收口继续）"), c.throws ? 1 : 0);
    }
}

}  // namespace
}  // namespace pet::media
