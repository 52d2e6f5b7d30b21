#include <climits>

#include <gtest/gtest.h>

#include "pet/media/frameseq_backoff.h"
#include "pet/media/frameseq_retire.h"
#include "pet/media/frameseq_store.h"
#include "pet/media/pack_checks.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_data_dir.h"

namespace pet::media {
namespace {
namespace fs = std::filesystem;
using json::Json;
using pet::testing::read_file;

const std::string ABC_SHA = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// A character's videos and frame-sequence root inside a temporary folder.
class FrameSeqTest : public pet::testing::DataDirTest {
  protected:
    fs::path videos() const { return data_.root() / "videos"; }
    fs::path root() const { return data_.root() / "frameseq"; }

    fs::path video(const std::string& relative, const std::string& bytes) const {
        return data_.write_file(fs::path("videos") / relative, bytes);
    }

    // A complete generation of `video` under `dir_name` (its own name when
    // empty) with `frames` frame files.
    fs::path generation(const fs::path& video, int frames, std::string dir_name = {}) const {
        const std::string identity = *source_sha256(video);
        fs::path dir = clip_out_dir(video, videos(), root(), identity);
        if (!dir_name.empty())
            dir = dir.parent_path() / dir_name;
        fs::create_directories(dir);
        for (int i = 1; i <= frames; ++i)
            data_.write_file(dir.lexically_relative(data_.root()) / frame_file_name(i), "w");
        data_.write_file(dir.lexically_relative(data_.root()) / "meta.json",
                         meta_text(24.0, video.filename().string(), frames, identity));
        return dir;
    }
};

TEST(FrameSeqNames, GenerationNamesAndStamps) {
    struct Case {
        std::string name;
        std::optional<std::string> stamp;
    };
    const Case cases[] = {
        {"wave.gba7816bf8f01", "ba7816bf8f01"},   {"wave.gBA7816BF8F01", "ba7816bf8f01"},
        {"a.g.b.g0123456789ab", "0123456789ab"},  {".g0123456789ab", std::nullopt},
        {"wave.g0123456789ab.tmp", std::nullopt}, {"wave.g0123456789ab.replacing", std::nullopt},
        {"wave.g0123456789a", std::nullopt},      {"wave.g0123456789abc", std::nullopt},
        {"wave.g0123456789ag", std::nullopt},     {"wave", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stamp_from_name(c.name), c.stamp) << c.name;
    EXPECT_EQ(stamp_of("BA7816BF8F01CFEA"), "ba7816bf8f01");
}

TEST_F(FrameSeqTest, IdentityAndDirectoriesOfAClip) {
    const fs::path low = video("events/balance/low.webm", "abc");
    EXPECT_EQ(source_sha256(low), ABC_SHA);
    EXPECT_EQ(source_sha256(videos() / "missing.webm"), std::nullopt);
    EXPECT_EQ(clip_base_dir(low, videos(), root()), root() / "events/balance/low");
    EXPECT_EQ(clip_out_dir(low, videos(), root()), root() / "events/balance/low.gba7816bf8f01");
    // Without an identity the base directory, which is never adopted.
    const fs::path gone = videos() / "idle/gone.webm";
    EXPECT_EQ(clip_out_dir(gone, videos(), root()), root() / "idle/gone");
    // A video from elsewhere still gets a directory inside the root.
    EXPECT_EQ(clip_base_dir("/elsewhere/x/wave.webm", videos(), root()), root() / "wave");
    EXPECT_EQ(clip_base_dir(videos() / "../../evil.webm", videos(), root()), root() / "evil");
}

TEST(FrameSeqAdoption, RulesInTheirOrder) {
    const std::string id = ABC_SHA;
    const std::string name = "wave.gba7816bf8f01";
    auto meta = [&](Json frames, std::string sha = ABC_SHA, Json encoder = ENCODER_DESC) {
        Json m = Json::object();
        m["source_sha256"] = sha;
        m["frames"] = frames;
        m["encoder"] = encoder;
        return std::optional<Json>(m);
    };
    std::string upper = ABC_SHA;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    struct Case {
        const char* what;
        AdoptionInput in;
        long long on_disk;
        Adoption expected;
    };
    const Case cases[] = {
        {"current", {name, meta(240), id}, 240, Adoption::Current},
        {"upper-case stamp in the name", {"wave.gBA7816BF8F01", meta(2), id}, 2, Adoption::Current},
        {"upper-case identity in meta", {name, meta(2, upper), id}, 2, Adoption::Current},
        {"build directory", {name + ".tmp", meta(2), id}, 2, Adoption::NotGenerationName},
        {"no meta", {name, std::nullopt, id}, 2, Adoption::NoMeta},
        {"meta not an object", {name, Json::array(), id}, 2, Adoption::NoMeta},
        {"identity too short", {name, meta(2, ABC_SHA.substr(1)), id}, 2, Adoption::BadIdentity},
        {"identity not hex",
         {name, meta(2, "z" + ABC_SHA.substr(1)), id},
         2,
         Adoption::BadIdentity},
        {"stamp of another content",
         {"wave.g000000000000", meta(2), id},
         2,
         Adoption::StampMismatch},
        {"video changed",
         {name, meta(2), "ba7816bf8f01" + std::string(52, '0')},
         2,
         Adoption::OtherSource},
        {"frames true", {name, meta(true), id}, 1, Adoption::BadFrameCount},
        {"frames 0", {name, meta(0), id}, 0, Adoption::BadFrameCount},
        {"frames as text", {name, meta("240"), id}, 240, Adoption::BadFrameCount},
        {"frames as float", {name, meta(2.0), id}, 2, Adoption::BadFrameCount},
        {"a frame missing", {name, meta(240), id}, 239, Adoption::FrameCountMismatch},
        {"earlier encoder",
         {name, meta(2, ABC_SHA, "libwebp lossless"), id},
         2,
         Adoption::OtherEncoder},
        {"no encoder", {name, meta(2, ABC_SHA, nullptr), id}, 2, Adoption::OtherEncoder},
    };
    for (const Case& c : cases) {
        bool listed = false;
        const Adoption got = judge_generation(c.in, [&] {
            listed = true;
            return c.on_disk;
        });
        EXPECT_EQ(got, c.expected) << c.what;
        // The directory is only listed once identity and count are sound.
        const bool reaches_listing = c.expected == Adoption::Current ||
                                     c.expected == Adoption::FrameCountMismatch ||
                                     c.expected == Adoption::OtherEncoder;
        EXPECT_EQ(listed, reaches_listing) << c.what;
    }
}

TEST_F(FrameSeqTest, CurrentGenerationOnDisk) {
    const fs::path wave = video("idle/wave.webm", "abc");
    // Upper-case stamp in the directory name is found.
    const fs::path dir = generation(wave, 3, "wave.gBA7816BF8F01");
    EXPECT_EQ(current_generation(wave, videos(), root()), dir);
    // A frame being rewritten does not count; a missing one makes it stale.
    data_.write_file(dir.lexically_relative(data_.root()) / "f_0004.webp.part", "p");
    EXPECT_EQ(frames_on_disk(dir), 3);
    fs::remove(dir / "f_0003.webp");
    EXPECT_EQ(current_generation(wave, videos(), root()), std::nullopt);
    EXPECT_EQ(identity_and_frames_meta(dir, ABC_SHA), std::nullopt);
    // The video changed: the old generation is not its current one.
    const fs::path talk = video("idle/talk.webm", "abc");
    generation(talk, 1);
    video("idle/talk.webm", "abd");
    EXPECT_EQ(current_generation(talk, videos(), root()), std::nullopt);
    // An unstamped legacy copy is only reported, never adopted.
    data_.write_file("frameseq/idle/talk/f_0001.webp", "w");
    EXPECT_EQ(legacy_frames_dir(talk, videos(), root()), root() / "idle/talk");
    EXPECT_EQ(legacy_frames_dir(wave, videos(), root()), std::nullopt);
}

TEST_F(FrameSeqTest, MetaTextExactFormAndRoundTrip) {
    const std::string text = meta_text(29.97, "挥手.webm", 240, ABC_SHA);
    EXPECT_EQ(text,
              "{\n \"fps\": 29.97,\n \"source\": \"挥手.webm\",\n \"frames\": 240,\n"
              " \"encoder\": \"libwebp lossless (bgra straight, unblend-white-v6)\",\n"
              " \"unblend\": \"white-v6\",\n \"source_sha256\": \"" +
                  ABC_SHA + "\"\n}");
    EXPECT_NE(meta_text(24, "a.webm", 1, ABC_SHA).find("\"fps\": 24.0,"), std::string::npos);
    data_.write_file("g/meta.json", text);
    const std::optional<Json> meta = read_meta(data_.root() / "g");
    ASSERT_TRUE(meta);
    EXPECT_EQ(json::dump(*meta), json::dump(json::parse(text)));
    EXPECT_EQ((*meta)["source"], "挥手.webm");
    data_.write_file("h/meta.json", "[1]");
    EXPECT_EQ(read_meta(data_.root() / "h"), std::nullopt);
    data_.write_file("i/meta.json", "{");
    EXPECT_EQ(read_meta(data_.root() / "i"), std::nullopt);
}

TEST_F(FrameSeqTest, ScanFindsGenerationsAtAnyDepthOnly) {
    const fs::path low = video("events/balance/low.webm", "abc");
    const fs::path dir = generation(low, 1);
    fs::create_directories(root() / "idle/wave.g0123456789ab.tmp/x.g0123456789ab");
    fs::create_directories(root() / "idle/wave.g0123456789ab.replacing");
    // A link named like a generation is neither recorded nor followed.
    fs::create_directories(data_.root() / "outside/y.g0123456789ab");
    fs::create_directory_symlink(data_.root() / "outside", root() / "idle/lnk.g0123456789ab");
    const GenerationMap map = scan_generations(root());
    // The build directory is entered like a folder; what lies inside is its own clip.
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at(root() / "events/balance/low"), std::vector<fs::path>{dir});
    EXPECT_TRUE(map.count(root() / "idle/wave.g0123456789ab.tmp/x"));
    EXPECT_TRUE(scan_generations(data_.root() / "none").empty());
}

TEST_F(FrameSeqTest, PlanSkipsCurrentClipsAndKeepsSupplyOrder) {
    const fs::path r = video("random/r.webm", "1");
    const fs::path e = video("events/balance/low.webm", "2");
    const fs::path c = video("click/c.webm", "3");
    // Plain string order: upper case sorts first.
    const fs::path t = video("Turn/t.webm", "4");
    const fs::path m = video("move/m.webm", "5");
    const fs::path i = video("idle/b.webm", "6");
    const fs::path done = video("idle/a.webm", "7");
    video("top.webm", "8");
    video("other/o.webm", "9");
    video("idle/notes.txt", "x");
    generation(done, 2);
    const fs::path stale = video("idle/c.webm", "10");
    generation(stale, 2);
    video("idle/c.webm", "11");

    std::vector<fs::path> order;
    for (const PlannedClip& clip : plan_clips(videos(), root())) {
        order.push_back(clip.video);
        EXPECT_EQ(clip.out_dir, clip_out_dir(clip.video, videos(), root()));
    }
    EXPECT_EQ(order, (std::vector<fs::path>{i, stale, m, t, c, e, r}));
    EXPECT_EQ(supply_priority(t, videos()), std::make_pair(2, std::string("Turn/t.webm")));
    EXPECT_EQ(hot_webms(videos()), (std::vector<fs::path>{t, c, done, i, stale, m}));
}

TEST_F(FrameSeqTest, MigrationQuotaIsPerRootAndProcess) {
    fs::create_directories(root());
    const fs::path other = data_.root() / "other/frameseq";
    EXPECT_FALSE(claim_migration_slot(other, 0));
    EXPECT_TRUE(claim_migration_slot(root()));
    // The same root spelled another way shares the quota.
    EXPECT_FALSE(claim_migration_slot(data_.root() / "videos/../frameseq"));
    EXPECT_FALSE(claim_migration_slot(root()));
    EXPECT_TRUE(claim_migration_slot(root(), 2));
    EXPECT_TRUE(claim_migration_slot(other));
    EXPECT_FALSE(claim_migration_slot(other, -3));
}

TEST_F(FrameSeqTest, RetirementMarkers) {
    const fs::path dir = root() / "idle/wave.g0123456789ab";
    fs::create_directories(dir);
    EXPECT_EQ(retired_age_s(dir), std::nullopt);
    EXPECT_TRUE(mark_retired(dir, 1000.5));
    EXPECT_EQ(read_file(retired_marker(dir)),
              "{\"generation\":\"wave.g0123456789ab\",\"retired\":1000.5}");
    EXPECT_FALSE(mark_retired(dir, 2000.0));  // the first time stays
    const auto written = fs::last_write_time(retired_marker(dir));
    const double at =
        std::chrono::duration<double>(std::chrono::file_clock::to_sys(written).time_since_epoch())
            .count();
    EXPECT_NEAR(*retired_age_s(dir, at + 90.0), 90.0, 1e-3);
    EXPECT_EQ(retired_age_s(dir, at - 90.0), 0.0);
    EXPECT_TRUE(clear_retired(dir));
    EXPECT_FALSE(clear_retired(dir));
}

TEST_F(FrameSeqTest, SweepDeletesOnlyOldRetiredGenerationsNobodyUses) {
    const fs::path wave = video("idle/wave.webm", "old");
    const fs::path old = generation(wave, 2);
    video("idle/wave.webm", "abc");
    const fs::path keep = generation(wave, 2);
    const fs::path hop = video("move/hop.webm", "hop1");
    const fs::path live = generation(hop, 1);
    video("move/hop.webm", "hop2");
    const fs::path back = video("click/back.webm", "back");
    const fs::path returned = generation(back, 1);
    protect_generations({live});
    const double later = 1e10;  // far past any grace

    EXPECT_TRUE(retire_superseded(wave, videos(), root(), keep).empty());
    EXPECT_TRUE(fs::exists(retired_marker(old)));
    EXPECT_FALSE(fs::exists(retired_marker(keep)));
    mark_retired(live);
    mark_retired(returned);  // its video went back to this content
    EXPECT_EQ(stale_current_markers(videos(), root()), std::vector<fs::path>{returned});
    EXPECT_TRUE(pending_retirements(videos(), root()).empty());  // within the grace

    EXPECT_EQ(sweep_retired(videos(), root(), RETIRED_GRACE_S, later), std::vector<fs::path>{old});
    EXPECT_FALSE(fs::exists(old));
    EXPECT_FALSE(fs::exists(retired_marker(old)));
    EXPECT_TRUE(fs::exists(returned));
    EXPECT_FALSE(fs::exists(retired_marker(returned)));
    EXPECT_TRUE(fs::exists(live));
    EXPECT_TRUE(fs::exists(retired_marker(live)));
    EXPECT_TRUE(fs::exists(keep));
}

TEST_F(FrameSeqTest, SweepStopsBetweenTwoRemovals) {
    const fs::path wave = video("idle/wave.webm", "old");
    const fs::path old = generation(wave, 4);  // four frames and meta.json
    video("idle/wave.webm", "new");
    fs::create_directories(data_.root() / "outside");
    data_.write_file("outside/keep.txt", "k");
    fs::create_directory_symlink(data_.root() / "outside", old / "link");
    mark_retired(old);
    const double later = 1e10;

    // The sweep asks before each entry (and while it hashes the videos):
    // a stop that comes once one entry is gone ends it before the next.
    const auto entries_left = [&] {
        long long left = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(old))
            ++left;
        return left;
    };
    const auto stop_after_one = [&] { return entries_left() < 6; };
    EXPECT_TRUE(sweep_retired(videos(), root(), RETIRED_GRACE_S, later, stop_after_one).empty());
    EXPECT_EQ(entries_left(), 5);
    EXPECT_TRUE(fs::exists(retired_marker(old)));

    EXPECT_EQ(sweep_retired(videos(), root(), RETIRED_GRACE_S, later), std::vector<fs::path>{old});
    EXPECT_FALSE(fs::exists(old));
    // The link was taken away, not followed.
    EXPECT_EQ(read_file(data_.root() / "outside/keep.txt"), "k");
}

TEST_F(FrameSeqTest, FailuresBackOffByTheTable) {
    BackoffTable table = read_backoff(root());
    const fs::path wave = video("events/balance/low.webm", "abc");
    const std::string key = backoff_key(wave, videos(), root());
    EXPECT_EQ(key, "events/balance/low");
    const double now = 1'700'000'000.0;
    const double expected[] = {300, 600, 1200, 2400, 4800, 9600, 19200, 21600, 21600};
    for (double delay : expected)
        EXPECT_EQ(note_failure(table, key, "  转换失败\n", now), delay);
    EXPECT_EQ(table[key]["failures"], 9);
    EXPECT_EQ(table[key]["retry_after"], now + 21600);
    EXPECT_EQ(table[key]["error"], "转换失败");
    EXPECT_EQ(backoff_remaining(table, key, now + 600), 21000);
    EXPECT_EQ(backoff_remaining(table, key, now + 30000), 0);
    EXPECT_EQ(backoff_remaining(table, "idle/other", now), 0);

    note_failure(table, "idle/x", std::string(130, 'e') + "尾", now);
    EXPECT_EQ(table["idle/x"]["error"], std::string(120, 'e'));
    table["idle/x"]["failures"] = "two";  // an invalid count starts over
    EXPECT_EQ(note_failure(table, "idle/x", "e", now), 300);

    fs::create_directories(root());
    ASSERT_TRUE(write_backoff(root(), table));
    EXPECT_FALSE(fs::exists(root() / ".backoff.json.tmp"));
    EXPECT_EQ(read_backoff(root()), table);
    EXPECT_EQ(json::parse(read_file(root() / ".backoff.json"))["version"], 1);

    EXPECT_TRUE(note_success(table, key));
    EXPECT_FALSE(note_success(table, key));
    EXPECT_TRUE(note_success(table, "idle/x"));
    ASSERT_TRUE(write_backoff(root(), table));
    EXPECT_FALSE(fs::exists(root() / ".backoff.json"));
    EXPECT_TRUE(write_backoff(root(), table));

    data_.write_file("frameseq/.backoff.json", "[]");
    EXPECT_EQ(read_backoff(root()), Json::object());
    data_.write_file("frameseq/.backoff.json",
                     R"({"version": 1, "clips": {"a": 3, "b": {"failures": 1}}})");
    EXPECT_EQ(read_backoff(root()), Json::parse(R"({"b": {"failures": 1}})"));
}

TEST_F(FrameSeqTest, BackoffWriteDoesNotFollowAPlantedLink) {
    fs::create_directories(root());
    data_.write_file("victim.txt", "v");
    fs::create_symlink(data_.root() / "victim.txt", root() / ".backoff.json.tmp");
    BackoffTable table = Json::object();
    note_failure(table, "idle/a", "e", 1.0);
    ASSERT_TRUE(write_backoff(root(), table));
    EXPECT_EQ(read_file(data_.root() / "victim.txt"), "v");
    EXPECT_EQ(read_backoff(root()), table);
}

TEST(FrameSeqSwitches, LockRetryDelaysAndDisableSwitch) {
    const std::pair<int, long long> delays[] = {{0, 4000},  {1, 4000},     {2, 8000},
                                                {3, 16000}, {4, 32000},    {5, 60000},
                                                {6, 60000}, {1000, 60000}, {-5, 4000}};
    for (const auto& [attempt, ms] : delays)
        EXPECT_EQ(lock_retry_delay_ms(attempt), ms) << attempt;
    EXPECT_EQ(lock_retry_delay_ms(INT_MAX, 0), 0);
    EXPECT_EQ(lock_retry_delay_ms(INT_MAX, 3, LLONG_MAX), 3LL << 61);

    const std::pair<std::optional<std::string>, bool> values[] = {
        {" 0 ", true}, {"0", true}, {"false", false}, {"", false}, {std::nullopt, false}};
    for (const auto& [value, disabled] : values) {
        pet::testing::ScopedEnv env("PET_FRAMESEQ", value);
        EXPECT_EQ(provision_disabled(), disabled) << value.value_or("(unset)");
    }
}

}  // namespace
}  // namespace pet::media
