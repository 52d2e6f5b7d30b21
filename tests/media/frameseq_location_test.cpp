// Where a character's frame sequences live: beside its videos when its
// folder can be written, else in the per-user cache with the same layout,
// adoption and backoff; and the real write test behind that choice.
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <grp.h>
#include <unistd.h>

#include "pet/base/cache_dir.h"
#include "pet/base/json_dialect.h"
#include "pet/media/frameseq_backoff.h"
#include "pet/media/frameseq_location.h"
#include "pet/media/frameseq_store.h"
#include "pet/media/movie_library.h"
#include "tests/media/plenty_of_disk.h"
#include "tests/media/webm_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/scoped_env.h"

namespace pet::media {
namespace {

namespace fs = std::filesystem;

constexpr int WAIT_MS = 180000;
constexpr int SKIP_EXIT = 77;

std::set<std::string> listing(const fs::path& dir) {
    std::set<std::string> names;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        names.insert(fs::relative(it->path(), dir).string());
    return names;
}

void set_tree_writable(const fs::path& dir, bool writable) {
    const fs::perms write =
        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    const fs::perm_options how = writable ? fs::perm_options::add : fs::perm_options::remove;
    std::error_code ec;
    fs::permissions(dir, fs::perms::owner_write, how, ec);
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        fs::permissions(it->path(), writable ? fs::perms::owner_write : write, how, ec);
    if (!writable)
        fs::permissions(dir, write, how, ec);
}

// Restores the real write test and forgets the decisions taken under a
// stand-in.
struct ProbeGuard {
    explicit ProbeGuard(FolderWriteProbe probe = {}) { set_folder_write_probe(std::move(probe)); }
    ~ProbeGuard() { set_folder_write_probe({}); }
};

TEST(FrameseqLocation, AWritableCharacterKeepsItsFramesBesideItsVideos) {
    ProbeGuard fresh;
    QTemporaryDir tmp;
    const fs::path character = fs::path(tmp.path().toStdString()) / "kyv";
    const fs::path videos = character / "videos";
    fs::create_directories(videos);

    EXPECT_TRUE(folder_writable(character));
    EXPECT_EQ(frameseq_root_for(videos), character / "frameseq");
    // The same folder written another way is the same decision.
    EXPECT_EQ(frameseq_root_for(character / "." / "videos"), character / "frameseq");
    // The test leaves nothing behind.
    EXPECT_EQ(listing(character), (std::set<std::string>{"videos"}));
}

// Decided once per character folder: later asks take the first answer,
// and the probe looks into "frameseq" itself when it exists.
TEST(FrameseqLocation, WritabilityIsDecidedOncePerCharacterFolder) {
    QTemporaryDir tmp;
    const fs::path base = fs::path(tmp.path().toStdString());
    pet::testing::ScopedEnv cache("XDG_CACHE_HOME", (base / "cache").string());
    fs::create_directories(base / "plain" / "videos");
    fs::create_directories(base / "converted" / "frameseq");
    fs::create_directories(base / "converted" / "videos");
    auto probed = std::make_shared<std::vector<fs::path>>();
    ProbeGuard stand_in([probed](const fs::path& dir) {
        probed->push_back(dir);
        return false;
    });

    const fs::path cached = frameseq_root_for(base / "plain" / "videos");
    EXPECT_EQ(cached, frameseq_cache_root(base / "plain" / "videos"));
    EXPECT_EQ(frameseq_root_for(base / "plain" / "videos"), cached);
    EXPECT_EQ(frameseq_root_for(base / "converted" / "videos"),
              frameseq_cache_root(base / "converted" / "videos"));
    EXPECT_EQ(*probed, (std::vector<fs::path>{base / "plain", base / "converted" / "frameseq"}));
    // The cache folder is private to the user.
    EXPECT_EQ(fs::status(cache_dir_path()).permissions() & fs::perms::all, fs::perms::owner_all);
}

// One path component per character folder under <cache>/frameseq: folders
// of the same name elsewhere never share one, and odd names stay inside.
TEST(FrameseqLocation, CacheKeysNameOneCharacterFolderEach) {
    QTemporaryDir tmp;
    const fs::path base = fs::path(tmp.path().toStdString());
    pet::testing::ScopedEnv cache("XDG_CACHE_HOME", (base / "cache").string());
    const fs::path one = base / "a" / "kyv" / "videos";
    const fs::path two = base / "b" / "kyv" / "videos";
    const fs::path odd = base / "..weird name\xe5\xae\xa0" / "videos";
    for (const fs::path& videos : {one, two, odd})
        fs::create_directories(videos);

    const std::string key_one = frameseq_character_key(one);
    EXPECT_EQ(key_one.rfind("kyv-", 0), 0U) << key_one;
    EXPECT_EQ(key_one.size(), std::string("kyv-").size() + 12);
    EXPECT_NE(key_one, frameseq_character_key(two));
    EXPECT_EQ(key_one, frameseq_character_key(base / "a" / "kyv" / "videos" / ""));
    const std::string key_odd = frameseq_character_key(odd);
    EXPECT_EQ(key_odd.find('/'), std::string::npos);
    EXPECT_NE(key_odd.front(), '.');
    EXPECT_EQ(frameseq_cache_root(one), cache_dir_path() / "frameseq" / key_one);
}

// The real test on a folder that cannot be written. Root writes anywhere,
// so a child run as root first becomes an unprivileged user.
PET_TEST_CHILD(frameseq_probe_read_only) {
    if (::geteuid() == 0) {
        const gid_t nobody_group = 65534;
        const uid_t nobody = 65534;
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody_group) != 0 || ::setuid(nobody) != 0)
            return SKIP_EXIT;
    }
    const fs::path read_only = args.at(0);
    const fs::path writable = args.at(1);
    ::setenv("XDG_CACHE_HOME", args.at(2).c_str(), 1);
    if (folder_writable(read_only))
        return 1;
    if (!folder_writable(writable))
        return 2;
    if (frameseq_root_for(read_only / "videos") != frameseq_cache_root(read_only / "videos"))
        return 3;
    if (frameseq_root_for(writable / "videos") != writable / "frameseq")
        return 4;
    if (listing(read_only) != std::set<std::string>{"videos"})
        return 5;
    return 0;
}

TEST(FrameseqLocation, TheRealWriteTestRefusesAReadOnlyFolder) {
    QTemporaryDir tmp;
    const fs::path base = fs::path(tmp.path().toStdString());
    const fs::path read_only = base / "ro";
    const fs::path writable = base / "rw";
    const fs::path cache = base / "cache";
    for (const fs::path& dir : {read_only / "videos", writable / "videos", cache})
        fs::create_directories(dir);
    fs::permissions(base, fs::perms::all);
    fs::permissions(writable, fs::perms::all);
    fs::permissions(cache, fs::perms::all);
    fs::permissions(read_only, fs::perms::owner_read | fs::perms::owner_exec |
                                   fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);

    auto child = pet::testing::ChildProcess::start(
        "frameseq_probe_read_only", {read_only.string(), writable.string(), cache.string()});
    const int code = child.wait_for(60.0);
    fs::permissions(read_only, fs::perms::owner_all, fs::perm_options::add);
    if (code == SKIP_EXIT)
        GTEST_SKIP() << "cannot drop root privileges here";
    EXPECT_EQ(code, 0);
}

// A read-only copy of a small character: its clips are converted into the
// cache, a failure is backed off there, nothing is written beside the
// videos, and a library built afterwards reads its frames from the cache.
TEST(FrameseqLocation, AReadOnlyCharacterIsConvertedIntoTheUserCache) {
    QTemporaryDir tmp;
    const fs::path base = fs::path(tmp.path().toStdString());
    pet::testing::ScopedEnv cache("XDG_CACHE_HOME", (base / "cache").string());
    const fs::path character = base / "ro-kyv";
    const fs::path videos = character / "videos";
    fs::create_directories(videos / "idle");
    fs::copy_file(testing::make_clip(testing::clip_dir(), "loc-4.webm", 4, "64x36"),
                  videos / "idle" / "stand.webm");
    std::ofstream(videos / "idle" / "torn.webm") << "not a video";
    const std::set<std::string> shipped = listing(character);

    set_tree_writable(character, false);
    // Root writes through the missing write bits: the folder is declared
    // read-only to the write test instead.
    const bool as_root = ::geteuid() == 0;
    ProbeGuard probe(as_root ? FolderWriteProbe([character](const fs::path& dir) {
        return dir != character && folder_writable(dir);
    })
                             : FolderWriteProbe());
    const fs::path root = frameseq_cache_root(videos);

    MovieLibraryOptions options;
    options.character_id = "ro-kyv";
    options.asset_dir = videos;
    options.provisioning.start_delay_ms = 0;
    options.provisioning = testing::with_plenty_of_disk(options.provisioning);
    {
        MovieLibrary library(nullptr, options);
        library.maybe_provision_frameseq();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return library.clip_kind("stand").backend == ClipBackend::FrameSeq &&
                       !library.provisioning().running();
            },
            WAIT_MS));
        const fs::path generation = library.clip_kind("stand").resource.toStdString();
        EXPECT_EQ(generation.parent_path(), root / "idle");
        EXPECT_EQ(generation, clip_out_dir(videos / "idle" / "stand.webm", videos, root));
        EXPECT_TRUE(fs::is_regular_file(generation / "meta.json"));
        EXPECT_EQ(library.clip_kind("torn").backend, ClipBackend::WebM);
        const BackoffTable backoff = read_backoff(root);
        EXPECT_GT(backoff_remaining(backoff, "idle/torn"), 0.0);
    }
    EXPECT_EQ(listing(character), shipped);
    EXPECT_FALSE(fs::exists(character / "frameseq"));

    // A library of the character built anew (no shared record left) adopts
    // from the cache at its load.
    MovieLibrary later(nullptr, options);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !later.frameseq_rescan_pending(); }, WAIT_MS));
    EXPECT_EQ(later.clip_kind("stand"),
              (ClipKind{ClipBackend::FrameSeq,
                        QString::fromStdString(
                            clip_out_dir(videos / "idle" / "stand.webm", videos, root).string())}));
    set_tree_writable(character, true);
}

}  // namespace
}  // namespace pet::media
