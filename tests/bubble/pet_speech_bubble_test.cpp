#include <QImage>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "pet/bubble/bubble_text_normalize.h"
#include "pet/bubble/flow_layout.h"
#include "tests/bubble/bubble_test_support.h"
#include "tests/support/captured_log.h"

namespace pet::bubble {
namespace {

BubbleTextOptions text_options(const std::function<void(BubbleTextOptions&)>& edit) {
    BubbleTextOptions options;
    edit(options);
    return options;
}

BubbleImageOptions image_options(const QPixmap& pixmap) {
    BubbleImageOptions options;
    options.pixmap = pixmap;
    return options;
}

QList<QPushButton*> visible_buttons(const PetSpeechBubble& bubble) {
    QList<QPushButton*> shown;
    for (QPushButton* button : bubble.findChildren<QPushButton*>()) {
        if (button->isVisible()) {
            shown.append(button);
        }
    }
    return shown;
}

TEST(PetSpeechBubble, ShowsPlainTextForItsDurationAndSignalsEveryHide) {
    PetSpeechBubble bubble;
    QSignalSpy hidden(&bubble, &PetSpeechBubble::hidden_signal);
    bubble.show_text(QStringLiteral("   "), middle_anchor());
    EXPECT_FALSE(bubble.isVisible());

    bubble.show_text(QStringLiteral("<b>你好</b> & *hi*"), middle_anchor(), 100);
    ASSERT_TRUE(bubble.isVisible());
    QLabel* body = bubble_label(bubble, "pet-speech-label");
    // Outside text is never markup: tags stay as they are written.
    EXPECT_EQ(body->textFormat(), Qt::PlainText);
    EXPECT_EQ(body->text(), QStringLiteral("<b>你好</b> & hi"));
    EXPECT_TRUE(bubble.testAttribute(Qt::WA_TransparentForMouseEvents));
    // Above the anchor, not touching it.
    EXPECT_LT(bubble.geometry().bottom(), middle_anchor().top());
    EXPECT_EQ(bubble.tail_side(), TailSide::Down);
    // A 100 ms text stays the 500 ms minimum.
    EXPECT_FALSE(spin_until([&] { return !bubble.isVisible(); }, 0.3));
    EXPECT_TRUE(spin_until([&] { return !bubble.isVisible(); }, 20.0));
    EXPECT_EQ(hidden.count(), 1);

    bubble.show_text(QStringLiteral("again"), middle_anchor());
    bubble.dismiss();
    EXPECT_FALSE(bubble.isVisible());
    EXPECT_EQ(hidden.count(), 2);
}

TEST(PetSpeechBubble, ButtonModeIgnoresPlainTextsAndRunsTheCallbackBeforeAnythingHides) {
    PetSpeechBubble bubble;
    QSignalSpy hidden(&bubble, &PetSpeechBubble::hidden_signal);
    bool visible_in_callback = false;
    int first_calls = 0;
    bubble.show_text(QStringLiteral("允许执行吗？"), middle_anchor(), 3200,
                     text_options([&](BubbleTextOptions& o) {
                         o.buttons = {{QStringLiteral("允许"), [&] { ++first_calls; }},
                                      {QStringLiteral("拒绝"), [] {}}};
                     }));
    ASSERT_TRUE(bubble.interactive_active());
    EXPECT_FALSE(bubble.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_FALSE(bubble.hide_timer_active());
    EXPECT_EQ(visible_buttons(bubble).size(), 2);

    // A plain text, sticky or not, leaves the button bubble alone.
    bubble.show_text(QStringLiteral("别的话"), middle_anchor());
    bubble.show_text(QStringLiteral("别的话"), middle_anchor(), 3200,
                     text_options([&](BubbleTextOptions& o) { o.sticky = true; }));
    EXPECT_EQ(bubble_label(bubble, "pet-speech-label")->text(), QStringLiteral("允许执行吗？"));

    // Another button text replaces the buttons.
    bubble.show_text(QStringLiteral("再问一次"), middle_anchor(), 3200,
                     text_options([&](BubbleTextOptions& o) {
                         o.buttons = {{QStringLiteral("好&的"), [&] {
                                           visible_in_callback = bubble.isVisible();
                                           throw std::runtime_error("boom");
                                       }}};
                     }));
    spin_until([] { return false; }, 0.05);  // old buttons are deleted later
    const QList<QPushButton*> buttons = visible_buttons(bubble);
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons.front()->text(), QStringLiteral("好&&的"));

    pet::testing::CapturedLog log;
    buttons.front()->click();
    EXPECT_TRUE(visible_in_callback);
    EXPECT_EQ(first_calls, 0);
    EXPECT_TRUE(bubble.isVisible());
    EXPECT_FALSE(bubble.interactive_active());
    EXPECT_TRUE(bubble.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_FALSE(bubble.hide_timer_active());
    EXPECT_EQ(hidden.count(), 0);
    EXPECT_FALSE(log.matching("交互气泡回调异常").empty());
}

TEST(PetSpeechBubble, ATimedTextOfTwoPagesFlipsAfterTheFirstDwellAndHidesAfterAll) {
    PetSpeechBubble bubble;
    // With a subtitle the line breaks stay: four short lines at three a
    // page are two pages of two.
    bubble.show_text(
        QStringLiteral("你一\n你二\n你三\n你四"), middle_anchor(), 100,
        text_options([&](BubbleTextOptions& o) { o.subtitle = QStringLiteral("小字"); }));
    ASSERT_EQ(bubble.page_count(), 2);
    EXPECT_EQ(bubble.page_index(), 0);
    QLabel* dots = bubble_label(bubble, "pet-page-indicator");
    EXPECT_TRUE(dots->isVisible());
    EXPECT_TRUE(dots->text().startsWith(QStringLiteral("●")));
    const QSize size = bubble.size();
    ASSERT_TRUE(spin_until([&] { return bubble.page_index() == 1; }, 30.0));
    // The page flips after a 110 ms fade out; the size never changes.
    ASSERT_TRUE(spin_until(
        [&] { return bubble_label(bubble, "pet-speech-label")->text().startsWith(QChar(0x4F60)); },
        10.0));
    ASSERT_TRUE(spin_until([&] { return dots->text().endsWith(QStringLiteral("●")); }, 10.0));
    EXPECT_EQ(bubble.size(), size);
    EXPECT_TRUE(bubble.isVisible());
    EXPECT_TRUE(spin_until([&] { return !bubble.isVisible(); }, 60.0));
}

TEST(PetSpeechBubble, AStickyLongTextShowsItsFirstSixLinesWithoutDotsOrTimer) {
    PetSpeechBubble bubble;
    bubble.show_text(QString(200, QChar(0x4F60)), middle_anchor(), 3200,
                     text_options([&](BubbleTextOptions& o) { o.sticky = true; }));
    EXPECT_EQ(bubble.page_count(), 0);
    EXPECT_FALSE(bubble_label(bubble, "pet-page-indicator")->isVisible());
    EXPECT_FALSE(bubble.hide_timer_active());
    EXPECT_EQ(bubble_label(bubble, "pet-speech-label")->text().count(QLatin1Char('\n')), 5);
}

TEST(PetSpeechBubble, TitleFirstPutsTheTitleAboveAndWidthLockedNeverShrinks) {
    PetSpeechBubble bubble;
    bubble.set_text_scale(1.5);
    QLabel* body = bubble_label(bubble, "pet-speech-label");
    QLabel* subtitle = bubble_label(bubble, "pet-speech-subtitle");
    bubble.show_text(QStringLiteral("第一行\n第二行\n第三行"), middle_anchor(), 3200,
                     text_options([&](BubbleTextOptions& o) {
                         o.subtitle = QStringLiteral("标题");
                         o.sticky = true;
                         o.title_first = true;
                         o.width_locked = true;
                     }));
    EXPECT_LT(subtitle->y(), body->y());
    EXPECT_TRUE(subtitle->styleSheet().contains(QStringLiteral("font-size: 16px")));
    EXPECT_TRUE(body->styleSheet().contains(QStringLiteral("font-size: 20px")));
    EXPECT_GE(body->width(), 372);  // round(248 x 1.5)
    const QSize locked = body->size();

    bubble.show_text(QStringLiteral("短"), middle_anchor(), 3200,
                     text_options([&](BubbleTextOptions& o) {
                         o.subtitle = QStringLiteral("标题");
                         o.sticky = true;
                         o.title_first = true;
                         o.width_locked = true;
                     }));
    EXPECT_EQ(body->size(), locked);
    bubble.show_text(QStringLiteral("短"), middle_anchor(), 3200,
                     text_options([&](BubbleTextOptions& o) {
                         o.subtitle = QStringLiteral("标题");
                         o.sticky = true;
                         o.title_first = true;
                     }));
    EXPECT_LT(body->height(), locked.height());

    // A subtitle without title-first is small and below everything.
    bubble.show_text(QStringLiteral("正文"), middle_anchor(), 3200,
                     text_options([&](BubbleTextOptions& o) {
                         o.subtitle = QStringLiteral("小字");
                         o.sticky = true;
                     }));
    EXPECT_GT(subtitle->y(), body->y());
    EXPECT_TRUE(subtitle->styleSheet().contains(QStringLiteral("font-size: 15px")));
    EXPECT_TRUE(subtitle->wordWrap());
}

// Outside text never becomes markup, but the program's own coloured hint
// shows its colours.
TEST(PetSpeechBubble, OnlyARichSubtitleIsReadAsMarkup) {
    PetSpeechBubble bubble;
    QLabel* subtitle = bubble_label(bubble, "pet-speech-subtitle");
    const QString hint =
        QStringLiteral("当前<span style=\"color:#e5484d\">高峰高峰高峰</span>时段");
    bubble.show_text(QStringLiteral("余额 ¥12.34"), middle_anchor(), 3200,
                     text_options([&](BubbleTextOptions& o) {
                         o.subtitle = hint;
                         o.subtitle_rich = true;
                     }));
    EXPECT_EQ(subtitle->textFormat(), Qt::RichText);
    const QImage shot = subtitle->grab().toImage();
    int red = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            red += c.red() > 180 && c.green() < 120 && c.blue() < 120 ? 1 : 0;
        }
    }
    EXPECT_GT(red, 20) << "the peak label lost its colour";

    bubble.show_text(QStringLiteral("余额 ¥12.34"), middle_anchor(), 3200,
                     text_options([&](BubbleTextOptions& o) { o.subtitle = hint; }));
    EXPECT_EQ(subtitle->textFormat(), Qt::PlainText);
    EXPECT_EQ(subtitle->text(), hint);
}

TEST(PetSpeechBubble, ImagesFitTheirBoxAndANullImageChangesNothing) {
    PetSpeechBubble bubble;
    QPixmap wide(1000, 100);
    wide.fill(Qt::red);
    EXPECT_TRUE(bubble.show_image(QString(), middle_anchor(), 3200, image_options(wide)));
    EXPECT_EQ(bubble_label(bubble, "pet-speech-label")->size(), QSize(220, 64));
    const QRect before = bubble.geometry();
    EXPECT_FALSE(bubble.show_image(QStringLiteral("/no/such/image.png"), QRect(0, 0, 10, 10)));
    EXPECT_EQ(bubble.geometry(), before);
    EXPECT_TRUE(bubble.isVisible());
}

TEST(PetSpeechBubble, RepositionFollowsTheAnchorOnlyWhenItMoved) {
    PetSpeechBubble bubble;
    bubble.reposition(middle_anchor());
    EXPECT_FALSE(bubble.isVisible());
    bubble.show_text(QStringLiteral("跟着走"), middle_anchor());
    const QPoint at = bubble.pos();
    bubble.move(at + QPoint(5, 5));
    bubble.reposition(middle_anchor());
    EXPECT_EQ(bubble.pos(), at + QPoint(5, 5)) << "same anchor and size: no placement";
    bubble.reposition(middle_anchor().translated(-40, 0));
    EXPECT_EQ(bubble.pos(), at + QPoint(-40, 0));
}

TEST(PetSpeechBubble, SwitchingOnTopEndsButtonModeAndShowsTheBubbleAgain) {
    PetSpeechBubble bubble;
    QSignalSpy hidden(&bubble, &PetSpeechBubble::hidden_signal);
    bubble.show_text(QStringLiteral("选一个"), middle_anchor(), 3200,
                     text_options([&](BubbleTextOptions& o) {
                         o.buttons = {{QStringLiteral("好"), [] {}}};
                     }));
    bubble.set_host_on_top(false);
    EXPECT_FALSE(bubble.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(hidden.count(), 1);
    EXPECT_FALSE(bubble.interactive_active());
    EXPECT_TRUE(bubble.isVisible());
    bubble.set_host_on_top(false);
    EXPECT_EQ(hidden.count(), 1);
}

TEST(PetSpeechBubble, CaptureCompatKeepsTheBubbleInsideTheHostWindow) {
    QWidget host;
    host.setGeometry(100, 100, 400, 300);
    host.show();
    PetSpeechBubble bubble;
    bubble.set_capture_compat(true, &host);
    EXPECT_EQ(bubble.parentWidget(), &host);
    EXPECT_FALSE(bubble.isWindow());
    // The pet stands at the host's left edge.
    const QRect anchor(100, 250, 80, 120);
    bubble.show_text(QStringLiteral("在窗口里"), anchor);
    EXPECT_TRUE(QRect(QPoint(0, 0), host.size()).contains(bubble.geometry()));

    bubble.set_host_on_top(false);
    bubble.set_capture_compat(false);
    EXPECT_TRUE(bubble.isWindow());
    EXPECT_FALSE(bubble.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(bubble.isVisible());
}

TEST(PetSpeechBubble, ClicksReachHostsOnlyWhileInteractive) {
    PetSpeechBubble bubble;
    QSignalSpy clicks(&bubble, &PetSpeechBubble::clicked);
    bubble.set_interactive(true);
    bubble.show_text(QStringLiteral("点我"), middle_anchor());
    EXPECT_FALSE(bubble.testAttribute(Qt::WA_TransparentForMouseEvents));
    bubble.show_text(QStringLiteral("按钮"), middle_anchor(), 3200,
                     text_options([&](BubbleTextOptions& o) {
                         o.buttons = {{QStringLiteral("好"), [] {}}};
                     }));
    visible_buttons(bubble).front()->click();
    // After a button bubble the bubble lets the mouse through until a host
    // asks again.
    EXPECT_TRUE(bubble.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(clicks.count(), 0);
}

TEST(FlowLayout, WrapsItemsAtTheRightEdgeAndReportsItsHeight) {
    QWidget row;
    auto* flow = new FlowLayout(&row, 6, 6);
    flow->setContentsMargins(0, 4, 0, 0);
    for (int i = 0; i < 3; ++i) {
        auto* item = new QWidget(&row);
        item->setFixedSize(50, 20);
        flow->addWidget(item);
    }
    // 50 + 6 + 50 = 106 fits 110; the third wraps.
    EXPECT_EQ(flow->heightForWidth(110), 4 + 20 + 6 + 20);
    EXPECT_EQ(flow->heightForWidth(200), 4 + 20);
    flow->setGeometry(QRect(0, 0, 110, 100));
    EXPECT_EQ(flow->itemAt(2)->geometry().topLeft(), QPoint(0, 30));
    EXPECT_EQ(flow->minimumSize(), QSize(50, 24));
    EXPECT_EQ(flow->itemAt(7), nullptr);
    EXPECT_EQ(flow->takeAt(-1), nullptr);
}

}  // namespace
}  // namespace pet::bubble
