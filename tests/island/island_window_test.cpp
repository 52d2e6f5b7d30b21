// The capsule window offscreen on one screen of 1920 × 1040 available
// pixels: where it starts, where a drop docks it, what it saves, and that
// a hidden island runs no timer.
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <limits>
#include <memory>

#include <gtest/gtest.h>

#include "pet/island/dynamic_island.h"
#include "tests/island/memory_island_config.h"
#include "tests/support/captured_log.h"
#include "tests/support/process_events_until.h"
#include "tests/support/virtual_desktop.h"

namespace {

namespace island = pet::island;
using island::DockEdge;
using island::IRect;
using pet::json::Json;

const IRect SCREEN{0, 0, 1920, 1040};

using pet::testing::MemoryConfig;

std::unique_ptr<island::DynamicIsland> make_island(const std::shared_ptr<MemoryConfig>& config) {
    auto window = std::make_unique<island::DynamicIsland>(config, nullptr);
    window->set_screen_areas([](int, int) { return std::optional<IRect>(SCREEN); });
    window->set_clock([] { return std::string("09:05"); });
    return window;
}

std::shared_ptr<MemoryConfig> config_with(Json group) {
    auto config = std::make_shared<MemoryConfig>();
    config->data["dynamic_island"] = std::move(group);
    return config;
}

void drag(island::DynamicIsland& window, QPoint from_global, QPoint to_global) {
    const QPoint local = from_global - window.pos();
    QMouseEvent press(QEvent::MouseButtonPress, local, from_global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&window, &press);
    QMouseEvent move(QEvent::MouseMove, to_global - window.pos(), to_global, Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to_global - window.pos(), to_global,
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &release);
}

QImage render(QWidget& window) {
    QImage image(window.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(90, 110, 130));
    window.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

TEST(IslandGeometry, DocksByTheNearestEdgeWithinForty) {
    const struct {
        IRect drop;
        DockEdge edge;
        IRect strip;
    } cases[] = {
        {{10, 500, 300, 44}, DockEdge::Left, {0, 490, 16, 64}},
        {{800, 20, 300, 44}, DockEdge::Top, {800, 0, 300, 16}},
        {{800, 996, 300, 44}, DockEdge::Bottom, {800, 1024, 300, 16}},
        {{30, 30, 300, 44}, DockEdge::Top, {30, 0, 300, 16}},  // a tie goes to the top
        {{30, 966, 300, 44}, DockEdge::Bottom, {30, 1024, 300, 16}},
        {{1600, 500, 300, 44}, DockEdge::Right, {1904, 490, 16, 64}},
        {{800, 40, 300, 44}, DockEdge::Top, {800, 0, 300, 16}},
        {{800, 41, 300, 44}, DockEdge::None, {800, 41, 300, 44}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.drop.x * 10000 + c.drop.y);
        const auto choice = island::dock_edge_for(c.drop, SCREEN);
        EXPECT_EQ(choice.edge, c.edge);
        EXPECT_EQ(island::strip_rect_for(c.drop, c.edge, SCREEN), c.strip);
    }
    // A peek and a retract put a left strip back where it was.
    const IRect peek = island::target_rect(island::TargetKind::AtEdge, {0, 490, 16, 64}, 300, 44,
                                           DockEdge::Left, SCREEN);
    EXPECT_EQ(peek, (IRect{0, 500, 300, 44}));
    EXPECT_EQ(island::target_rect(island::TargetKind::Strip, peek, 300, 44, DockEdge::Left, SCREEN),
              (IRect{0, 490, 16, 64}));
    EXPECT_EQ(island::target_rect(island::TargetKind::AtEdge, {800, 1024, 300, 16}, 300, 44,
                                  DockEdge::Bottom, SCREEN),
              (IRect{800, 996, 300, 44}));
    EXPECT_EQ(island::default_corner(SCREEN, 300, 44), (IRect{1603, 16, 300, 44}));
    EXPECT_EQ(island::clamp_rect({800, 1000, 300, 44}, SCREEN).y, 996);
}

TEST(IslandWindow, StartsAtTheCornerUnlessAValidPlaceIsSaved) {
    for (const Json& saved_x : {Json(), Json(1e6), Json(true)}) {
        SCOPED_TRACE(pet::json::dump_compact(saved_x));
        auto window = make_island(config_with({{"x", saved_x}, {"y", 300}}));
        EXPECT_EQ(window->height(), 44);
        EXPECT_EQ(window->x(), 1919 - window->width() - 16);
        EXPECT_EQ(window->y(), 16);
        EXPECT_EQ(window->mode(), island::IslandMode::Normal);
    }
    auto placed = make_island(config_with({{"x", 400}, {"y", 300}}));
    EXPECT_EQ(placed->pos(), QPoint(400, 300));
    auto docked = make_island(config_with({{"x", 10}, {"y", 500}, {"dock_edge", "left"}}));
    EXPECT_EQ(docked->mode(), island::IslandMode::Docked);
    EXPECT_EQ(docked->geometry(), QRect(0, 490, 16, 64));
}

TEST(IslandWindow, ADropNearAnEdgeDocksAndIsSaved) {
    auto config = config_with({{"x", 800}, {"y", 300}});
    auto window = make_island(config);
    window->show();
    pet::testing::CapturedLog log;
    drag(*window, QPoint(810, 310), QPoint(610, 40));  // window top at 30
    EXPECT_EQ(log.count_containing("→ dock=top"), 1);
    EXPECT_EQ(config->saved["dynamic_island"]["dock_edge"], "top");
    EXPECT_EQ(config->saved["dynamic_island"]["x"], 600);
    EXPECT_EQ(config->saved["dynamic_island"]["y"], 30);
    EXPECT_EQ(config->saves, 2);
    EXPECT_EQ(window->mode(), island::IslandMode::Docked);
    // A late frame of the tween can already be 16 px high one pixel down:
    // the strip's place is the tween's end.
    EXPECT_TRUE(pet::testing::process_events_until(
        [&] { return window->geometry() == QRect(600, 0, window->width(), 16); }, 5000))
        << window->geometry().y() << " " << window->height();

    // Dragged out again and dropped in the middle: free, saved as none.
    drag(*window, QPoint(610, 5), QPoint(910, 505));
    EXPECT_EQ(config->saved["dynamic_island"]["dock_edge"], "none");
    EXPECT_EQ(window->mode(), island::IslandMode::Normal);
    EXPECT_EQ(window->height(), 44);
}

TEST(IslandWindow, AFailedSaveIsLoggedAndThePlaceHolds) {
    auto config = config_with({{"x", 800}, {"y", 300}});
    config->save_works = false;
    auto window = make_island(config);
    window->show();
    pet::testing::CapturedLog log;
    drag(*window, QPoint(810, 310), QPoint(1010, 510));
    EXPECT_EQ(log.count_containing("/data/config.json"), 2);
    EXPECT_EQ(window->pos(), QPoint(1000, 500));
    window->refresh_from_config();
    EXPECT_EQ(window->pos(), QPoint(1000, 500));
}

TEST(IslandWindow, AnEdgeClearedFromOutsideFreesTheWindow) {
    auto config = config_with({{"x", 800}, {"y", 20}, {"dock_edge", "top"}});
    auto window = make_island(config);
    ASSERT_EQ(window->mode(), island::IslandMode::Docked);
    config->data["dynamic_island"]["dock_edge"] = "none";
    window->refresh_from_config();
    EXPECT_EQ(window->mode(), island::IslandMode::Normal);
    EXPECT_EQ(window->pos(), QPoint(800, 20));
    EXPECT_EQ(window->height(), 44);
    // Switching docking off and on again docks at the stored edge.
    config->data["dynamic_island"]["dock_edge"] = "top";
    config->data["dynamic_island"]["edge_dock"] = false;
    window->refresh_from_config();
    EXPECT_EQ(window->mode(), island::IslandMode::Normal);
    config->data["dynamic_island"]["edge_dock"] = true;
    window->refresh_from_config();
    EXPECT_EQ(window->mode(), island::IslandMode::Docked);
    EXPECT_EQ(window->height(), 16);
}

TEST(IslandWindow, AHiddenIslandRunsNoTimer) {
    auto window = make_island(config_with(Json::object()));
    EXPECT_FALSE(window->any_timer_active());
    EXPECT_FALSE(window->reassert_topmost());
    window->show();
    EXPECT_TRUE(window->any_timer_active());
    EXPECT_TRUE(window->reassert_topmost());
    window->hide();
    EXPECT_FALSE(window->any_timer_active());
}

TEST(IslandWindow, ClicksAreRoutedByActionAndPetVisibility) {
    auto config = config_with({{"x", 800}, {"y", 300}});
    auto window = make_island(config);
    window->show();
    int clicks = 0;
    int chats = 0;
    QObject::connect(window.get(), &island::DynamicIsland::clicked, [&] { ++clicks; });
    QObject::connect(window.get(), &island::DynamicIsland::chat_requested, [&] { ++chats; });
    drag(*window, QPoint(810, 310), QPoint(811, 310));
    EXPECT_EQ(clicks + chats, 0);
    window->set_pet_visible(false);
    drag(*window, QPoint(810, 310), QPoint(810, 310));
    EXPECT_EQ(chats, 1);
    window->set_chat_available(false);
    drag(*window, QPoint(810, 310), QPoint(810, 310));
    EXPECT_EQ(chats, 1);
    config->data["dynamic_island"]["click_action"] = "toggle_pet";
    window->refresh_from_config();
    drag(*window, QPoint(810, 310), QPoint(810, 310));
    EXPECT_EQ(clicks, 1);
}

TEST(IslandPainting, PaletteFigures) {
    EXPECT_EQ(island::style_palette(island::IslandStyle::Dark, 0.4).background[0].color.a, 94);
    EXPECT_EQ(island::strip_fill(island::IslandStyle::Dark, 0.4).a, 84);
    const auto glass = island::style_palette(island::IslandStyle::Glass, 0.75).background;
    ASSERT_EQ(glass.size(), 4u);
    EXPECT_EQ(glass[0].color.a, 160);
    EXPECT_EQ(glass[1].color.a, 126);
    EXPECT_EQ(glass[2].color.a, 110);
    EXPECT_EQ(glass[3].color.a, 147);
    EXPECT_EQ(island::readable_card_background(
                  island::style_palette(island::IslandStyle::Dark, 0.4).background)[0]
                  .color.a,
              215);
    const auto squished = island::squished_capsule_rect(212, 0.85, false);
    EXPECT_DOUBLE_EQ(squished.w, 209.0);
    EXPECT_NEAR(squished.h, 27.2, 1e-9);
    EXPECT_NEAR(squished.radius, 13.6, 1e-9);
    EXPECT_DOUBLE_EQ(squished.x + squished.w / 2, 106.0);
    EXPECT_DOUBLE_EQ(island::squished_capsule_rect(212, 1.001, false).radius, 16.0);
    EXPECT_DOUBLE_EQ(island::squished_capsule_rect(212, 0.85, true).w, 200.0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(island::clean_opacity("x"), 1.0);
    EXPECT_EQ(island::clean_opacity(2), 1.0);
    EXPECT_EQ(island::clean_opacity(0.1), 0.4);
    EXPECT_EQ(island::clean_opacity(nan), 1.0);
}

TEST(IslandPainting, ANewMinuteNeverFadesButAStructureChangeDoes) {
    auto config = config_with({{"x", 800}, {"y", 300}});
    auto window = make_island(config);
    window->show();
    render(*window);
    window->set_clock([] { return std::string("09:06"); });
    render(*window);
    EXPECT_FALSE(window->fading());
    config->data["dynamic_island"]["info_mode"] = "custom";
    config->data["dynamic_island"]["custom_text"] = "专注中";
    window->refresh_from_config();
    render(*window);
    EXPECT_TRUE(window->fading());
    EXPECT_TRUE(pet::testing::process_events_until([&] { return !window->fading(); }, 5000));
}

TEST(IslandPainting, ImagesOfTheStylesAndStrips) {
    const struct {
        const char* file;
        Json group;
    } looks[] = {
        {"island_dark.png", {{"x", 800}, {"y", 300}}},
        {"island_glass.png", {{"x", 800}, {"y", 300}, {"style", "glass"}, {"opacity", 0.75}}},
        {"island_light_custom.png",
         {{"x", 800},
          {"y", 300},
          {"style", "light"},
          {"info_mode", "custom"},
          {"custom_text", "今天也要加油"}}},
        {"island_strip_top.png", {{"x", 800}, {"y", 20}, {"dock_edge", "top"}}},
        {"island_strip_left.png", {{"x", 10}, {"y", 500}, {"dock_edge", "left"}, {"icon", "猫"}}},
    };
    for (const auto& look : looks) {
        SCOPED_TRACE(look.file);
        auto window = make_island(config_with(look.group));
        window->show();
        const QImage image = render(*window);
        EXPECT_TRUE(
            image.save(QString::fromStdString(pet::testing::artifact_path(look.file).string())));
        // Something of the capsule differs from the backdrop in its middle.
        EXPECT_NE(image.pixel(image.width() / 2, image.height() / 2), QColor(90, 110, 130).rgb());
    }
}

}  // namespace
