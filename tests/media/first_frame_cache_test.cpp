#include <algorithm>

#include <gtest/gtest.h>

#include "pet/media/first_frame_registry.h"
#include "pet/media/media_file_key.h"
#include "pet/media/shared_first_frames.h"
#include "tests/support/temp_data_dir.h"

namespace pet::media {
namespace {

constexpr long long FRAME_BYTES = 640 * 360 * 4;  // 921,600
constexpr long long BUDGET = 8388608;

using Slot = std::shared_ptr<FirstFrameSlot>;

// A canvas transparent around `body`, whose pixels all differ, so that a
// part put back in the wrong place shows.
QImage frame_with_body(const QRect& body) {
    QImage frame(640, 360, QImage::Format_RGBA8888);
    frame.fill(Qt::transparent);
    for (int y = body.top(); y <= body.bottom(); ++y) {
        for (int x = body.left(); x <= body.right(); ++x) {
            frame.setPixel(x, y, qRgba(x % 256, y % 256, (x + y) % 256, 1 + (x * y) % 255));
        }
    }
    return frame;
}

QImage opaque_frame() {
    return frame_with_body(QRect(0, 0, 640, 360));
}

// Stores a first frame the way a clip does: its visible part under its
// lock, then the touch, then the evictions once the lock is released.
Slot store_frame(FirstFrameRegistry& registry, bool pinned = false,
                 const QImage& frame = opaque_frame()) {
    auto slot = std::make_shared<FirstFrameSlot>();
    slot->pinned = pinned;
    {
        std::lock_guard guard(slot->lock);
        slot->set_frame_locked(visible_part(frame));
    }
    FirstFrameRegistry::evict(registry.touch(slot, slot->bytes.load()));
    return slot;
}

bool has_frame(const Slot& slot) {
    std::lock_guard guard(slot->lock);
    return slot->has_frame_locked();
}

TEST(FirstFrameRegistry, TenthFrameEvictsTheLeastRecentlyUsed) {
    FirstFrameRegistry registry;
    registry.set_budget(BUDGET);
    std::vector<Slot> held;
    for (int i = 0; i < 9; ++i) {
        held.push_back(store_frame(registry));
    }
    EXPECT_EQ(registry.total_bytes(), 9 * FRAME_BYTES);
    // Showing frame 0 of the oldest clip makes it the most recent.
    FirstFrameRegistry::evict(registry.touch(held[0]));
    held.push_back(store_frame(registry));
    EXPECT_TRUE(has_frame(held[0]));
    EXPECT_FALSE(has_frame(held[1]));
    EXPECT_EQ(registry.total_bytes(), 9 * FRAME_BYTES);
}

TEST(FirstFrameRegistry, PinnedFramesMakeTheBudgetSoft) {
    FirstFrameRegistry registry;
    registry.set_budget(BUDGET);
    std::vector<Slot> pinned;
    for (int i = 0; i < 9; ++i) {
        pinned.push_back(store_frame(registry, true));
    }
    const Slot unpinned = store_frame(registry);
    EXPECT_FALSE(has_frame(unpinned));  // every older entry is pinned
    const Slot pinned_tenth = store_frame(registry, true);
    EXPECT_TRUE(has_frame(pinned_tenth));
    EXPECT_EQ(registry.total_bytes(), 10 * FRAME_BYTES);
}

TEST(FirstFrameRegistry, ADecisionForAClipTouchedAgainLeavesItsFrame) {
    FirstFrameRegistry registry;
    registry.set_budget(2 * FRAME_BYTES);
    const Slot a = store_frame(registry);
    const Slot b = store_frame(registry);
    auto c = std::make_shared<FirstFrameSlot>();
    {
        std::lock_guard guard(c->lock);
        c->set_frame_locked(visible_part(opaque_frame()));
    }
    const auto decided = registry.touch(c, FRAME_BYTES);
    ASSERT_EQ(decided.size(), 1u);
    EXPECT_EQ(decided[0].slot.lock(), a);
    const auto later = registry.touch(a);  // used again before the eviction ran
    FirstFrameRegistry::evict(decided);
    EXPECT_TRUE(has_frame(a));
    FirstFrameRegistry::evict(later);
    EXPECT_FALSE(has_frame(b));
}

TEST(FirstFrameRegistry, LoweringTheBudgetWaitsForTheNextTouch) {
    FirstFrameRegistry registry;
    registry.set_budget(3 * FRAME_BYTES);
    const std::vector<Slot> held = {store_frame(registry), store_frame(registry),
                                    store_frame(registry)};
    registry.set_budget(FRAME_BYTES);
    EXPECT_EQ(registry.total_bytes(), 3 * FRAME_BYTES);
    EXPECT_TRUE(has_frame(held[0]));
    FirstFrameRegistry::evict(registry.touch(held[2]));
    EXPECT_FALSE(has_frame(held[0]));
    EXPECT_FALSE(has_frame(held[1]));
    EXPECT_EQ(registry.total_bytes(), FRAME_BYTES);
    // A destroyed clip simply drops out.
    registry.unregister(held[2]);
    EXPECT_EQ(registry.total_bytes(), 0);
}

TEST(SharedFirstFrames, HardBudgetEvenForPinnedKeys) {
    SharedFirstFrames table;
    table.set_budget(FRAME_BYTES);
    table.pin("a");
    table.pin("b");
    const QImage frame = opaque_frame();
    table.put("a", frame);
    table.put("b", frame);
    EXPECT_FALSE(table.contains("a"));
    EXPECT_TRUE(table.contains("b"));
    EXPECT_EQ(table.total_bytes(), FRAME_BYTES);

    // With room for two, an unpinned key goes before the older pinned ones.
    table.set_budget(2 * FRAME_BYTES);
    table.put("a", frame);
    table.put("c", frame);
    EXPECT_TRUE(table.contains("a") && table.contains("b"));
    EXPECT_FALSE(table.contains("c"));
}

TEST(SharedFirstFrames, FilesAreSharedByVersion) {
    pet::testing::TempDataDir data;
    const auto video = data.write_file("a.webm", "one");
    SharedFirstFrames table;
    QImage frame(4, 4, QImage::Format_RGBA8888);
    frame.fill(Qt::red);
    table.share_first_frame(video, frame);
    EXPECT_TRUE(table.shared_first_frame_ready(video));
    EXPECT_EQ(table.shared_first_frame(video).size(), QSize(4, 4));
    data.write_file("a.webm", "changed");  // another size: another key
    EXPECT_FALSE(table.shared_first_frame_ready(video));
    EXPECT_TRUE(table.shared_first_frame(data.root() / "missing.webm").isNull());
}

// A character fills about a fifth of its canvas: both holders count only
// the visible part, so a budget of two whole frames holds thirty bodies.
TEST(FirstFrameBudget, CountsOnlyTheVisiblePart) {
    const QImage small_body = frame_with_body(QRect(240, 100, 160, 90));
    const long long part_bytes = 160 * 90 * 4;
    constexpr int BODIES = 30;
    ASSERT_LT(BODIES * part_bytes, 2 * FRAME_BYTES);

    FirstFrameRegistry registry;
    registry.set_budget(2 * FRAME_BYTES);
    std::vector<Slot> held;
    for (int i = 0; i < BODIES; ++i) {
        held.push_back(store_frame(registry, false, small_body));
    }
    EXPECT_EQ(registry.total_bytes(), BODIES * part_bytes);
    EXPECT_TRUE(std::all_of(held.begin(), held.end(), has_frame));

    SharedFirstFrames table;
    table.set_budget(2 * FRAME_BYTES);
    for (int i = 0; i < BODIES; ++i) {
        table.put(std::to_string(i), small_body);
    }
    EXPECT_EQ(table.total_bytes(), BODIES * part_bytes);
    for (int i = 0; i < BODIES; ++i) {
        EXPECT_TRUE(table.contains(std::to_string(i))) << i;
    }
}

// Whoever reads a first frame back whole gets the very frame that was put,
// however much of it shows.
TEST(SharedFirstFrames, ReadsBackTheWholeFrame) {
    struct Case {
        const char* name;
        QRect body;
        long long kept_bytes;
    };
    const Case cases[] = {
        {"small body", QRect(240, 100, 160, 90), 160 * 90 * 4},
        {"body in the far corner", QRect(600, 330, 40, 30), 40 * 30 * 4},
        {"nothing visible", QRect(), 4},
        {"body filling most of it", QRect(0, 0, 640, 300), FRAME_BYTES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage frame = frame_with_body(c.body);
        SharedFirstFrames table;
        table.put("clip", frame);
        EXPECT_EQ(table.total_bytes(), c.kept_bytes);
        const QImage whole = table.get("clip");
        EXPECT_EQ(whole.format(), frame.format());
        EXPECT_EQ(whole, frame);
        EXPECT_EQ(table.get_part("clip").canvas, frame.size());
    }
}

TEST(MediaFileKey, KeysAndTheirSourcePath) {
    pet::testing::TempDataDir data;
    const auto video = data.write_file("x|y.webm", "12345");
    const std::string key = media_meta_key(video);
    EXPECT_EQ(key.rfind(video.string() + "|", 0), 0u);
    EXPECT_EQ(key.substr(key.rfind('|') + 1), "5");
    EXPECT_EQ(meta_key_source_path(key), video.string());
    EXPECT_EQ(media_meta_key(data.root() / "gone.webm"), (data.root() / "gone.webm").string());
    EXPECT_EQ(meta_key_source_path("/a/b|c|12"), "/a/b|c|12");
    EXPECT_EQ(meta_key_source_path("/a/b|1|x2"), "/a/b|1|x2");
    EXPECT_EQ(meta_key_source_path("/a/b|1|2"), "/a/b");
}

}  // namespace
}  // namespace pet::media
