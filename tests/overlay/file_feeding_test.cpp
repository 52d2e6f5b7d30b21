#include "pet/overlay/file_feeding.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include <filesystem>
#include <string>
#include <vector>

#include "pet/base/json_state_files.h"
#include "tests/overlay/overlay_fixture.h"
#include "tests/support/process_events_until.h"

namespace pet::overlay {
namespace {

namespace fs = std::filesystem;
using sprite::PetSprite;
using testing::FakeClock;
using testing::RecordingWindow;

const QRect BODY(100, 100, 200, 100);

void write_bytes(const QString& path, int size) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(QByteArray(size, 'x'));
}

class FirstPick final : public RandomSource {
  public:
    int randint(int lo, int) override { return lo; }
    std::size_t pick_index(std::size_t) override { return 0; }
};

struct FeedingFixture : ::testing::Test {
    FeedingFixture() {
        sprite = &sprites.add(QPointF(0, 0), testing::canvas_with({{BODY, Qt::red}}));
        window.add_sprite(sprite);
        window.grab();  // the hit mask is the frame last painted
        root = QDir(dir.path());
    }

    QString path(const QString& name) const { return root.filePath(name); }

    // Three files (10, 20, 30 bytes) and a folder of two (40, 50).
    QStringList three_files_and_a_folder() {
        write_bytes(path("a.txt"), 10);
        write_bytes(path("b.txt"), 20);
        write_bytes(path("c.txt"), 30);
        root.mkpath("box");
        write_bytes(path("box/d.txt"), 40);
        write_bytes(path("box/e.txt"), 50);
        return {path("a.txt"), path("b.txt"), path("c.txt"), path("box")};
    }

    std::unique_ptr<SpriteFeeding> feeding() {
        SpriteFeeding::Hooks hooks;
        hooks.animate = [this](PetSprite& fed) { animated.push_back(&fed); };
        hooks.bubble = [this](const FeedingResult& result, PetSprite*) {
            texts.push_back(feeding_bubble_text(result));
        };
        hooks.offer = [this](const QStringList& paths) { offered = paths; };
        return std::make_unique<SpriteFeeding>(window, stats_path(), std::move(hooks));
    }

    fs::path stats_path() const {
        return fs::path(path("data").toStdString()) / FEED_STATS_FILE_NAME;
    }

    QTemporaryDir dir;
    QDir root;
    FakeClock clock;
    TickDriver driver{nullptr, testing::quiet_driver_options(clock)};
    testing::SpriteSet sprites;
    RecordingWindow window{&driver};
    PetSprite* sprite = nullptr;
    std::vector<PetSprite*> animated;
    QStringList texts;
    QStringList offered;
};

TEST_F(FeedingFixture, ADropOfThreeFilesAndAFolderIsTakenAsACopyAndCountsFourItems) {
    const QStringList paths = three_files_and_a_folder();
    auto feed = feeding();
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& p : paths) {
        urls.append(QUrl::fromLocalFile(p));
    }
    urls.append(QUrl("https://example.com/page"));
    data.setUrls(urls);

    // The file manager proposes a move; the pet takes a copy.
    QDragMoveEvent over(QPoint(150, 150), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                        Qt::NoModifier);
    over.setDropAction(Qt::MoveAction);
    feed->handle_drag(&over);
    EXPECT_TRUE(over.isAccepted());
    EXPECT_EQ(over.dropAction(), Qt::CopyAction);
    QDropEvent drop(QPointF(150, 150), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                    Qt::NoModifier);
    drop.setDropAction(Qt::MoveAction);
    ASSERT_TRUE(feed->handle_drop(&drop));
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(drop.dropAction(), Qt::CopyAction);

    ASSERT_TRUE(testing::process_events_until([&] { return !texts.isEmpty(); }, 10000));
    const json::Json stats = load_feeding_stats(stats_path());
    EXPECT_EQ(stats["item_count"], 4);
    EXPECT_EQ(stats["file_count"], 3);
    EXPECT_EQ(stats["folder_count"], 1);
    EXPECT_EQ(stats["total_bytes"], 150);
    EXPECT_EQ(stats["feed_count"], 1);
    ASSERT_EQ(stats["history"].size(), 1u);
    EXPECT_EQ(animated, std::vector<PetSprite*>{sprite});
    EXPECT_EQ(
        texts.front(),
        "啊呜～吃掉 3 个文件、1 个文件夹（150 B），累计吃掉 3 个文件、1 个文件夹，共 150 B！");
    EXPECT_EQ(offered, paths);
    // Nothing dropped was touched.
    for (const QString& p : paths) {
        EXPECT_TRUE(QFileInfo::exists(p)) << p.toStdString();
    }
}

TEST_F(FeedingFixture, DropsOffThePetOrWithoutFilesAreRefused) {
    three_files_and_a_folder();
    auto feed = feeding();
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(path("a.txt"))});
    QMimeData link;
    link.setUrls({QUrl("https://example.com/a.txt")});
    struct Case {
        const char* name;
        QMimeData* data;
        QPointF at;
        Qt::DropActions actions;
    };
    const std::vector<Case> cases = {
        {"transparent pixel", &files, QPointF(20, 20), Qt::CopyAction},
        {"web link", &link, QPointF(150, 150), Qt::CopyAction},
        {"move only", &files, QPointF(150, 150), Qt::MoveAction},
    };
    for (const Case& c : cases) {
        QDropEvent drop(c.at, c.actions, c.data, Qt::LeftButton, Qt::NoModifier);
        EXPECT_FALSE(feed->handle_drop(&drop)) << c.name;
        EXPECT_FALSE(drop.isAccepted()) << c.name;
    }
    EXPECT_EQ(feed->pending(), 0);
    EXPECT_FALSE(fs::exists(stats_path()));
}

TEST_F(FeedingFixture, TheScanFollowsNoLinkAndStopsAtItsBudget) {
    root.mkpath("loop/inner");
    write_bytes(path("loop/one.txt"), 7);
    write_bytes(path("loop/inner/two.txt"), 8);
    fs::create_directory_symlink(path("loop").toStdString(), path("loop/inner/back").toStdString());
    fs::create_symlink(path("loop/one.txt").toStdString(), path("loop/alias.txt").toStdString());
    const FeedingMeasure looped = measure_paths({path("loop")});
    EXPECT_EQ(looped.folders, 1);
    EXPECT_EQ(looped.scanned, 2);
    EXPECT_EQ(looped.bytes, 15);
    EXPECT_FALSE(looped.truncated);

    root.mkpath("big");
    for (int i = 0; i < 12; ++i) {
        write_bytes(path(QStringLiteral("big/%1.txt").arg(i)), 1);
    }
    write_bytes(path("after.txt"), 100);
    const FeedingMeasure budget = measure_paths({path("big"), path("after.txt")}, 10);
    EXPECT_TRUE(budget.truncated);
    EXPECT_EQ(budget.scanned, 10);
    EXPECT_EQ(budget.files, 0) << "a path after the spent budget was measured";

    // The time budget, on a clock that jumps past it.
    double now = 0.0;
    const FeedingMeasure slow = measure_paths({path("big")}, int(SCAN_FILE_LIMIT), 2.0, [&] {
        now += 0.5;
        return now;
    });
    EXPECT_TRUE(slow.truncated);
    EXPECT_LT(slow.scanned, 12);
}

TEST_F(FeedingFixture, ALateResultAfterShutdownShowsNothing) {
    const QStringList paths = three_files_and_a_folder();
    auto feed = feeding();
    ASSERT_TRUE(feed->eat_paths(paths, sprite));
    EXPECT_TRUE(feed->shutdown());
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(texts.isEmpty());
    EXPECT_TRUE(animated.empty());
    EXPECT_FALSE(feed->eat_paths(paths, sprite));
}

TEST(FileFeedingRules, HistoryKeepsFiftyAndBrokenStatsRestartFromZero) {
    QTemporaryDir dir;
    const fs::path file = fs::path(dir.path().toStdString()) / FEED_STATS_FILE_NAME;
    atomic_write_text(file, "{broken");
    EXPECT_EQ(load_feeding_stats(file), default_feeding_stats());
    FeedingMeasure one;
    one.files = 1;
    one.bytes = 5;
    json::Json stats;
    for (int i = 0; i < 51; ++i) {
        stats = record_feeding(file, one);
    }
    EXPECT_EQ(stats["feed_count"], 51);
    EXPECT_EQ(stats["total_bytes"], 255);
    EXPECT_EQ(load_feeding_stats(file)["history"].size(), 50u);
}

TEST(FileFeedingRules, EatingAnimationAndTexts) {
    FirstPick pick;
    EXPECT_EQ(pick_eating_animation({"跳", "大口吃零食", "吃Token"}, pick), "吃Token");
    EXPECT_EQ(pick_eating_animation({"跳", "啃骨头"}, pick), "啃骨头");
    EXPECT_EQ(pick_eating_animation({"跳"}, pick), "跳");
    EXPECT_FALSE(pick_eating_animation({}, pick));

    EXPECT_EQ(feeding_size_text(1023), "1023 B");
    EXPECT_EQ(feeding_size_text(1536), "1.5 KB");
    EXPECT_EQ(feeding_size_text(3LL * 1024 * 1024 * 1024), "3.0 GB");
    FeedingResult air;
    air.stats = default_feeding_stats();
    air.measure.truncated = true;
    air.measure.scanned = 20000;
    EXPECT_EQ(feeding_bubble_text(air),
              "啊呜～吃掉 空气（0 B），累计吃掉 0 个文件、0 个文件夹，共 0 B！"
              "（目录过大，只统计了前 20000 项）");
}

}  // namespace
}  // namespace pet::overlay
