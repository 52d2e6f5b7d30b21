#include <atomic>
#include <future>
#include <map>
#include <mutex>

#include <gtest/gtest.h>
#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtCore/QThreadPool>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include "pet/menu/animation_grouping.h"
#include "pet/menu/animation_icon_cache.h"
#include "pet/menu/animation_submenus.h"
#include "pet/menu/context_menu_pipeline.h"
#include "pet/menu/menu_entries.h"
#include "tests/menu/recording_menu_host.h"
#include "tests/support/captured_log.h"
#include "tests/support/process_events_until.h"

namespace pet::menu {
namespace {

using testing::entry_named;
using testing::entry_texts;
using testing::RecordingMenuHost;

template <typename Done>
bool wait_until(Done done, int bound_ms = 20000) {
    return pet::testing::process_events_until(done, bound_ms);
}

QStringList numbered(const QString& stem, int count) {
    QStringList names;
    for (int i = 0; i < count; ++i) {
        names << stem + QString::number(i);
    }
    return names;
}

using Families = std::vector<AnimationFamily>;

AnimationFamily family(const QString& title, const QStringList& members) {
    return {title, members};
}

QStringList single_letters(int count) {
    QStringList names;
    for (int i = 0; i < count; ++i) {
        names << QString(QChar('a' + i));
    }
    return names;
}

TEST(AnimationGrouping, FamiliesByPrefixOrDashLargestFirstAndTheRestLast) {
    QStringList mixed = {"吃西瓜",   "原地踏步",  "吃饺子",   "吃Token", "吃10号", "余额-钱袋满溢",
                         "余额查询", "余额-空空", "原地转圈", "原地跳",  "独一个", "双A"};
    mixed << "双B" << numbered("x", 4) << numbered("原地蹲", 2) << "吃11号"
          << "z"
          << "w"
          << "v"
          << "u";
    ASSERT_EQ(mixed.size(), 24);
    const Families families = group_animation_entries(mixed);
    ASSERT_EQ(families.size(), 5u);
    EXPECT_EQ(families[0], family("吃", {"吃西瓜", "吃饺子", "吃Token", "吃10号", "吃11号"}));
    EXPECT_EQ(families[1],
              family("原地", {"原地踏步", "原地转圈", "原地跳", "原地蹲0", "原地蹲1"}));
    EXPECT_EQ(families[2], family("x", {"x0", "x1", "x2", "x3"}));
    EXPECT_EQ(families[3], family("余额", {"余额-钱袋满溢", "余额查询", "余额-空空"}));
    EXPECT_EQ(families[4], family("更多", {"独一个", "双A", "双B", "z", "w", "v", "u"}));

    const struct {
        const char* name;
        QStringList names;
    } flat[] = {
        {"23 names", numbered("吃", 12) + numbered("跑", 11)},
        {"one family and nothing else", numbered("abc", 30)},
        {"nothing but the rest", single_letters(24)},
    };
    for (const auto& c : flat) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(group_animation_entries(c.names).empty());
    }
    // A family key stops at four characters; "更多" is refused as a dash
    // key, so those names fall back to their common prefix.
    const Families long_prefix = group_animation_entries(
        numbered("abcdefg", 20) + QStringList{"更多-a", "更多-b", "更多-c", "q"});
    ASSERT_EQ(long_prefix.size(), 3u);
    EXPECT_EQ(long_prefix[0].first, "abcd");
    EXPECT_EQ(long_prefix[1], family("更多-", {"更多-a", "更多-b", "更多-c"}));
    EXPECT_EQ(long_prefix[2], family("更多", {"q"}));
}

// A thumbnail source over the real cache whose decoder fails on every
// third name and records how many decodes ran at once.
struct FakeThumbnails {
    explicit FakeThumbnails(QStringList names_in) : names(std::move(names_in)) {
        source = make_animation_icon_source(
            [this] { return library; },
            [this](const AnimationLibraryRef&, const QString& name) {
                const int now = ++running;
                int seen = max_running.load();
                while (now > seen && !max_running.compare_exchange_weak(seen, now)) {
                }
                {
                    std::lock_guard guard(lock);
                    ++decodes[name];
                }
                QThread::msleep(5);
                --running;
                if (names.indexOf(name) % 3 == 2) {
                    throw std::runtime_error("broken clip");
                }
                QImage image(8, 8, QImage::Format_ARGB32);
                image.fill(Qt::red);
                return image;
            },
            cache);
    }
    int decodes_of(const QString& name) {
        std::lock_guard guard(lock);
        return decodes[name];
    }

    QStringList names;
    AnimationLibraryRef library = std::make_shared<int>(1);
    std::shared_ptr<AnimationIconCache> cache = std::make_shared<AnimationIconCache>();
    std::shared_ptr<const AnimationIconSource> source;
    std::atomic<int> running{0};
    std::atomic<int> max_running{0};
    std::mutex lock;
    std::map<QString, int> decodes;
};

bool shows_thumbnail(QAction* action) {
    const QImage image = action->icon().pixmap(16, 16).toImage();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > 200 && c.red() > 200 && c.green() < 60) {
                return true;
            }
        }
    }
    return false;
}

TEST(AnimationSubmenus, EveryLeafGetsItsThumbnailOrKeepsThePlaceholder) {
    pet::testing::CapturedLog log;
    RecordingMenuHost host;
    host.idle_names = numbered("idle", 10);
    FakeThumbnails thumbnails(host.idle_names);
    host.animation_icons = thumbnails.source;
    QMenu root;
    build_animation_categories(&root, host, false, true);
    QMenu* idle = entry_named(&root, "待机")->menu();
    ASSERT_NE(idle, nullptr);
    EXPECT_TRUE(idle->actions().isEmpty()) << "leaves are made on the first show";

    emit idle->aboutToShow();
    ASSERT_EQ(entry_texts(idle), host.idle_names);
    const auto good = [&](int i) { return i % 3 != 2; };
    ASSERT_TRUE(wait_until([&] {
        for (int i = 0; i < 10; ++i) {
            if (good(i) && !shows_thumbnail(idle->actions()[i])) {
                return false;
            }
        }
        // A failed decode is counted before its log line is written.
        return thumbnails.decodes_of("idle8") == 1 &&
               log.count_containing("菜单动画缩略图解码失败（同类已记过）") == 2;
    }));
    QApplication::processEvents();
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(shows_thumbnail(idle->actions()[i]), good(i));
        EXPECT_FALSE(idle->actions()[i]->icon().isNull());
        EXPECT_EQ(thumbnails.decodes_of(host.idle_names[i]), 1);
    }
    EXPECT_LE(thumbnails.max_running.load(), ANIMATION_ICON_THREADS);
    // Two pool threads may finish out of order, so any broken clip can be
    // the one that gets the warning.
    EXPECT_EQ(log.count_containing("菜单动画缩略图解码失败：动画=idle"), 1);
    EXPECT_EQ(
        log.count_containing("（std::runtime_error: broken clip）；本菜单内后续失败只记 debug"), 1);
    EXPECT_EQ(log.count_containing("菜单动画缩略图解码失败（同类已记过）"), 2);

    // Opening again decodes nothing twice.
    emit idle->aboutToShow();
    QApplication::processEvents(QEventLoop::AllEvents, 200);
    EXPECT_EQ(thumbnails.decodes_of("idle2"), 1);
    EXPECT_EQ(idle->actions().size(), 10);

    // The next tree takes the cached thumbnails at once, without a pool.
    QMenu next_root;
    build_animation_categories(&next_root, host, true, true);
    QMenu* again = entry_named(&next_root, "待机")->menu();
    emit again->aboutToShow();
    EXPECT_TRUE(shows_thumbnail(again->actions()[0]));
    EXPECT_EQ(again->findChildren<QThreadPool*>().size(), 1) << "failed names load again";
    for (QMenu* tree : {&root, &next_root}) {
        for (QThreadPool* pool : drop_queued_icon_jobs(tree)) {
            pool->waitForDone();
        }
    }
}

TEST(AnimationSubmenus, ThumbnailsArrivingWhileShownAppearOnceHidden) {
    RecordingMenuHost host;
    host.idle_names = {"a", "b"};  // neither fails
    FakeThumbnails thumbnails(host.idle_names);
    host.animation_icons = thumbnails.source;
    QMenu root;
    build_animation_categories(&root, host, false, true);
    QMenu* idle = entry_named(&root, "待机")->menu();
    idle->popup(QPoint(40, 40));
    ASSERT_TRUE(wait_until([&] { return idle->isVisible() && thumbnails.cache->size() == 2; }));
    QApplication::processEvents(QEventLoop::AllEvents, 200);
    // A new icon could change the rows' geometry under the pointer.
    EXPECT_FALSE(shows_thumbnail(idle->actions()[0]));
    idle->hide();
    EXPECT_TRUE(wait_until([&] {
        return shows_thumbnail(idle->actions()[0]) && shows_thumbnail(idle->actions()[1]);
    }));
}

TEST(AnimationSubmenus, ReleasingATreeNeverWaitsForAStuckDecode) {
    std::promise<void> unblock;
    std::shared_future<void> unblocked = unblock.get_future().share();
    std::atomic<int> started{0};
    auto source = std::make_shared<AnimationIconSource>();
    source->animation_icon_image = [&, unblocked](const QString&) {
        ++started;
        unblocked.wait();
        return QImage();
    };
    RecordingMenuHost host;
    host.idle_names = numbered("idle", 5);
    host.animation_icons = source;
    auto root = std::make_unique<QMenu>();
    build_animation_categories(root.get(), host, false, true);
    emit entry_named(root.get(), "待机")->menu()->aboutToShow();
    ASSERT_TRUE(wait_until([&] { return started == ANIMATION_ICON_THREADS; }));

    // The release waits for the stuck decodes without holding the event
    // loop up, then lets the tree go at its last check.
    QElapsedTimer timer;
    timer.start();
    QPointer<QMenu> released = root.release();
    int turns = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++turns; });
    ticker.start(10);
    release_menu_tree(released);
    ASSERT_TRUE(wait_until([&] { return released.isNull(); }, 60000));
    EXPECT_GE(timer.elapsed(), MENU_RELEASE_CHECKS * MENU_RELEASE_CHECK_MS);
    EXPECT_GE(turns, 10) << "the event loop ran while the release waited";
    // The queued jobs were dropped: only the two running ever started.
    unblock.set_value();
    for (QThreadPool* pool : QCoreApplication::instance()->findChildren<QThreadPool*>()) {
        pool->waitForDone();
        delete pool;
    }
    EXPECT_EQ(started, ANIMATION_ICON_THREADS);
}

TEST(AnimationSubmenus, LeavesPlayTheirAnimationAndCloseUnlessStayOpen) {
    RecordingMenuHost host;
    host.move_names = {"walk"};
    host.act_names = numbered("吃", 12) + numbered("跑", 12);
    for (const bool stay_open : {false, true}) {
        SCOPED_TRACE(stay_open);
        host.calls.clear();
        host.config.values["anim_menu_stay_open"] = stay_open;
        QMenu root;
        build_animation_categories(&root, host, true, false);
        EXPECT_EQ(entry_texts(&root), (QStringList{"移动", "随机动作"}));
        QMenu* moves = entry_named(&root, "移动")->menu();
        emit moves->aboutToShow();
        QAction* walk = entry_named(moves, "walk");
        EXPECT_EQ(closes_on_trigger(walk), !stay_open);
        EXPECT_TRUE(walk->icon().isNull()) << "thumbnails off";
        walk->trigger();

        QMenu* acts = entry_named(&root, "随机动作")->menu();
        emit acts->aboutToShow();
        EXPECT_EQ(entry_texts(acts), (QStringList{"吃", "跑"}));
        QMenu* eat = entry_named(acts, "吃")->menu();
        emit eat->aboutToShow();
        entry_named(eat, "吃3")->trigger();
        EXPECT_EQ(host.calls, (QStringList{"move:walk", "clip:吃3"}));
    }
}

TEST(AnimationIconCache, ACharacterSwitchNeverShowsTheOldCharactersThumbnail) {
    AnimationIconCache cache;
    QImage red(4, 4, QImage::Format_ARGB32);
    red.fill(Qt::red);
    int decodes = 0;
    const auto decoder = [&](const AnimationLibraryRef&, const QString&) {
        ++decodes;
        return red;
    };
    AnimationLibraryRef old_library = std::make_shared<int>(1);
    EXPECT_FALSE(cache.image(old_library, "wave", decoder).isNull());
    EXPECT_FALSE(cache.cached(old_library, "wave").isNull());
    const void* old_address = old_library.get();
    old_library.reset();
    // A new library often lands where the old one was: a key match alone
    // is no hit.
    AnimationLibraryRef new_library = std::make_shared<int>(2);
    SCOPED_TRACE(new_library.get() == old_address ? "address reused" : "fresh address");
    EXPECT_TRUE(cache.cached(new_library, "wave").isNull());
    EXPECT_TRUE(cache.cached(nullptr, "wave").isNull());
    cache.image(new_library, "wave", decoder);
    EXPECT_EQ(decodes, 2);

    // Dropping a library also drops the entries of libraries that are gone.
    AnimationLibraryRef other = std::make_shared<int>(3);
    AnimationLibraryRef gone = std::make_shared<int>(4);
    cache.image(other, "a", decoder);
    cache.image(gone, "a", decoder);
    gone.reset();
    // The new library's entry, the gone one's, and the old character's
    // unless the new one took its place.
    EXPECT_EQ(cache.drop_library(new_library), new_library.get() == old_address ? 2 : 3);
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(cache.drop_library(nullptr), 0);

    // Full at 128: emptied before the next store.
    for (int i = 0; i < 127; ++i) {
        cache.image(other, QString::number(i), decoder);
    }
    EXPECT_EQ(cache.size(), 128u);
    cache.image(other, "one more", decoder);
    EXPECT_EQ(cache.size(), 1u);
}

TEST(AnimationIconCache, ANameBeingDecodedGivesThePlaceholderAtOnce) {
    AnimationIconCache cache;
    AnimationLibraryRef library = std::make_shared<int>(1);
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    const auto slow = [&](const AnimationLibraryRef&, const QString&) {
        entered.set_value();
        released.wait();
        QImage image(4, 4, QImage::Format_ARGB32);
        image.fill(Qt::blue);
        return image;
    };
    auto first = std::async(std::launch::async, [&] { return cache.image(library, "x", slow); });
    entered.get_future().wait();
    auto second = std::async(std::launch::async, [&] {
        return cache.image(library, "x", [](const AnimationLibraryRef&, const QString&) {
            ADD_FAILURE() << "decoded twice";
            return QImage();
        });
    });
    ASSERT_EQ(second.wait_for(std::chrono::seconds(30)), std::future_status::ready)
        << "the second request waited for the first";
    EXPECT_TRUE(second.get().isNull());
    release.set_value();
    EXPECT_FALSE(first.get().isNull());
    EXPECT_FALSE(cache.cached(library, "x").isNull());
}

}  // namespace
}  // namespace pet::menu
