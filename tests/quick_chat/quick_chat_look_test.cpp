// Where the bubble stands and how it looks: above the pet, flipped below it
// near the top of the screen, inside a captured pet window that may grow
// upward for it, and in the colours of each speech-bubble style (pictures
// of every style land in the test artifacts).
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>

#include "pet/bubble/bubble_styles.h"
#include "pet/quick_chat/quick_chat_placement.h"
#include "pet/quick_chat/quick_chat_shape.h"
#include "tests/quick_chat/quick_chat_fixture.h"
#include "tests/support/process_events_until.h"
#include "tests/support/virtual_desktop.h"

namespace pet::quick_chat::testing {
namespace {

using pet::testing::process_events_until;

TEST(QuickChatPlacement, AboveThePetElseBelowKeptInsideSideways) {
    const QRect screen(0, 0, 1000, 800);
    const QSize size(340, 200);
    struct Case {
        const char* name;
        QRect pet;
        bool capture;
        QPoint top_left;
        bool tail_up;
    };
    // Qt's centre of 400..499 is 449.
    const Case cases[] = {
        {"above, centred", QRect(400, 500, 100, 120), false, QPoint(279, 292), false},
        {"too high: below", QRect(400, 100, 100, 120), false, QPoint(279, 227), true},
        {"at the left edge", QRect(0, 500, 100, 120), false, QPoint(4, 292), false},
        {"at the right edge", QRect(900, 500, 100, 120), false, QPoint(655, 292), false},
        {"a top-level bubble may leave the screen below", QRect(400, 100, 100, 900), false,
         QPoint(279, 1007), true},
        {"a captured one stays inside", QRect(400, 100, 100, 700), true, QPoint(279, 595), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BubblePlacement placed = place_bubble(c.pet, screen, size, c.capture);
        EXPECT_EQ(placed.top_left, c.top_left);
        EXPECT_EQ(placed.tail_up, c.tail_up);
    }
    // An area narrower than the bubble: the left edge wins.
    EXPECT_EQ(
        place_bubble(QRect(100, 500, 50, 50), QRect(0, 0, 200, 800), size, false).top_left.x(), 4);
}

class QuickChatLookTest : public QuickChatFixture {};

TEST_F(QuickChatLookTest, NearTheTopOfTheScreenTheBubbleFlipsBelowThePet) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    auto pet =
        std::make_shared<FakeSurface>(QRect(screen.center().x() - 50, screen.top() + 20, 100, 120));
    auto bubble = make_bubble(pet);
    bubble->show_for_pet();
    EXPECT_TRUE(bubble->tail_up());
    EXPECT_EQ(bubble->geometry().top(), pet->body.bottom() + PET_GAP);

    pet->body.moveTop(screen.bottom() - 200);
    bubble->position_near_pet();
    EXPECT_FALSE(bubble->tail_up());
    EXPECT_EQ(bubble->geometry().bottom(), pet->body.top() - PET_GAP - 1);
    EXPECT_GE(bubble->width(), MIN_WIDTH);
    EXPECT_LE(bubble->width(), MAX_WIDTH);
}

TEST_F(QuickChatLookTest, ASurfaceWithoutABodyLeavesTheBubbleWhereItWas) {
    auto bubble = make_bubble(std::make_shared<QuickChatSurface>());
    bubble->move(123, 45);
    bubble->show_for_pet();
    EXPECT_EQ(bubble->pos(), QPoint(123, 45));
}

// A pet window recorded by capture software: it grows upward on request
// (the pet's feet stay where they are), as often as the test allows.
class FakeCaptureHost final : public QuickChatCaptureHost {
  public:
    explicit FakeCaptureHost(QRect geometry, bool can_grow) : can_grow_(can_grow) {
        window.setGeometry(geometry);
        window.show();
    }
    QWidget* capture_widget() override { return &window; }
    std::optional<bool> set_capture_headroom(int pixels) override {
        asked.push_back(pixels);
        if (!can_grow_ || pixels == headroom) {
            return false;
        }
        QRect grown = window.geometry();
        grown.setTop(grown.top() - (pixels - headroom));
        headroom = pixels;
        window.setGeometry(grown);
        return true;
    }
    QWidget window;
    std::vector<int> asked;
    int headroom = 0;

  private:
    bool can_grow_;
};

TEST_F(QuickChatLookTest, InACapturedWindowTheBubbleAsksForRoomAboveThePet) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (const bool can_grow : {true, false}) {
        SCOPED_TRACE(can_grow ? "the window grows" : "the window cannot grow");
        // The window's top is the pet's; the screen has room above it.
        const QRect window(screen.center().x() - 200, screen.top() + 250, 400, 300);
        FakeCaptureHost host(window, can_grow);
        auto pet = std::make_shared<FakeSurface>(
            QRect(window.center().x() - 50, window.top() + 10, 100, 150));
        auto bubble = make_bubble(pet);
        bubble->show_for_pet();
        bubble->set_capture_compat(true, &host);
        ASSERT_TRUE(bubble->capture_form());
        EXPECT_EQ(bubble->parentWidget(), &host.window);
        EXPECT_FALSE(bubble->isWindow());
        EXPECT_TRUE(bubble->isVisible()) << "a visible bubble stays visible";
        ASSERT_FALSE(host.asked.empty());
        EXPECT_GT(host.asked.front(), 0);
        EXPECT_EQ(bubble->tail_up(), !can_grow);
        const QRect global(bubble->mapToGlobal(QPoint(0, 0)), bubble->size());
        EXPECT_TRUE(host.window.geometry().contains(global));

        bubble->close();
        EXPECT_EQ(host.asked.back(), 0) << "closing gives the room back";
        bubble->set_capture_compat(false);
        EXPECT_TRUE(bubble->isWindow());
        EXPECT_FALSE(bubble->capture_form());
        EXPECT_FALSE(bubble->isVisible()) << "a hidden bubble stays hidden";
        // Asking again without a host changes nothing.
        bubble->set_capture_compat(true);
        EXPECT_FALSE(bubble->capture_form());
    }
}

TEST_F(QuickChatLookTest, TheColoursFollowTheSpeechBubbleStyle) {
    const bubble::BubbleStylePreset& classic = bubble::bubble_style_preset("classic_top");
    config_->set("self_talk_bubble_style", "no_such_style");
    EXPECT_EQ(make_bubble()->style().id, classic.id);
    config_->set("self_talk_bubble_style", "breath_bubble");
    EXPECT_EQ(corner_radius_of(make_bubble()->style()), 22.0);
    EXPECT_EQ(corner_radius_of(classic), classic.radius);
}

// The bubble's own pixels: its surface in the preset's background, with
// the answer's preview on it.
QImage picture_of(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

TEST_F(QuickChatLookTest, EachStyleDrawsItsOwnSurfaceWithTheAnswer) {
    const QString answer =
        QStringLiteral(
            "好的～这是**要点**：\n\n- 看 https://example.com\n- 运行 `make`\n\n（摇摇尾巴）") +
        QString(120, QChar(u'啦'));
    for (const bubble::BubbleStylePreset& preset : bubble::bubble_style_presets()) {
        SCOPED_TRACE(preset.id.toStdString());
        config_->set("self_talk_bubble_style", preset.id.toStdString());
        fake_.enqueue(answer_in({answer}));
        auto bubble = make_bubble(std::make_shared<FakeSurface>(QRect(
            QGuiApplication::primaryScreen()->availableGeometry().center(), QSize(100, 100))));
        bubble->show_for_pet();
        bubble->input()->setText(QStringLiteral("介绍一下"));
        bubble->send();
        ASSERT_TRUE(process_events_until([&] { return !bubble->request_in_flight(); }, 15000));
        ASSERT_TRUE(bubble->truncated());
        const QImage image = picture_of(*bubble);
        image.save(QString::fromStdString(
            pet::testing::artifact_path("quick_chat_" + preset.id.toStdString() + ".png")
                .string()));
        // Left of the title, inside the body: the preset's background.
        const QColor inside = image.pixelColor(10, image.height() / 2);
        EXPECT_EQ(inside.rgb(), preset.background.rgb());
        // The tail below the body's centre, the corner outside it clear.
        EXPECT_GT(qAlpha(image.pixel(image.width() / 2, image.height() - 5)), 0);
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    }
}

}  // namespace
}  // namespace pet::quick_chat::testing
