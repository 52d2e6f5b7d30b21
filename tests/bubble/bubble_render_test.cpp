// Every style with every kind of content, rendered into images that stay
// under the build folder for a person to look at, and checked for the facts
// a user sees: the desktop shows through outside the body, the tail points
// at the pet, and the text and buttons lie inside the body.
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>

#include "pet/bubble/bubble_breath_geometry.h"
#include "pet/bubble/bubble_styles.h"
#include "tests/bubble/bubble_test_support.h"
#include "tests/support/virtual_desktop.h"

namespace pet::bubble {
namespace {

struct Content {
    const char* name;
    std::function<void(PetSpeechBubble&)> show;
};

QPixmap test_picture() {
    QPixmap picture(300, 200);
    picture.fill(QColor(200, 40, 40));
    QPainter painter(&picture);
    painter.fillRect(QRect(0, 0, 150, 100), QColor(40, 40, 200));
    return picture;
}

const std::vector<Content>& contents() {
    static const std::vector<Content> all = {
        {"short",
         [](PetSpeechBubble& b) { b.show_text(QStringLiteral("你好呀！"), middle_anchor()); }},
        {"paged",
         [](PetSpeechBubble& b) {
             b.show_text(QStringLiteral("今天的任务：") + QString(150, QChar(0x4EFB)) +
                             QStringLiteral("，完成了。"),
                         middle_anchor());
         }},
        {"subtitle",
         [](PetSpeechBubble& b) {
             BubbleTextOptions options;
             options.subtitle = QStringLiteral("来自 Claude · 刚刚");
             b.show_text(QStringLiteral("构建完成，测试全部通过。"), middle_anchor(), 3200,
                         options);
         }},
        {"title",
         [](PetSpeechBubble& b) {
             BubbleTextOptions options;
             options.subtitle = QStringLiteral("提醒");
             options.title_first = true;
             options.sticky = true;
             b.show_text(QStringLiteral("该喝水啦\n顺便活动一下"), middle_anchor(), 3200, options);
         }},
        {"buttons",
         [](PetSpeechBubble& b) {
             BubbleTextOptions options;
             options.buttons = {{QStringLiteral("允许"), [] {}},
                                {QStringLiteral("拒绝"), [] {}},
                                {QStringLiteral("总是允许这个命令"), [] {}}};
             b.show_text(QStringLiteral("Claude 想运行 rm -rf build，允许吗？"), middle_anchor(),
                         3200, options);
         }},
        {"image",
         [](PetSpeechBubble& b) {
             BubbleImageOptions options;
             options.pixmap = test_picture();
             b.show_image(QString(), middle_anchor(), 3200, options);
         }},
    };
    return all;
}

QImage render(PetSpeechBubble& bubble) {
    QImage image(bubble.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    bubble.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The pixels the labels' texts add.
std::optional<QRect> text_box(PetSpeechBubble& bubble, const QImage& with_text) {
    std::vector<std::pair<QLabel*, QString>> saved;
    for (QLabel* label : bubble.findChildren<QLabel*>()) {
        saved.emplace_back(label, label->text());
        label->setText(QString());
    }
    const QImage without = render(bubble);
    for (auto& [label, text] : saved) {
        label->setText(text);
    }
    std::optional<QRect> box;
    for (int y = 0; y < with_text.height(); ++y) {
        for (int x = 0; x < with_text.width(); ++x) {
            if (with_text.pixel(x, y) != without.pixel(x, y)) {
                box = box ? box->united(QRect(x, y, 1, 1)) : QRect(x, y, 1, 1);
            }
        }
    }
    return box;
}

TEST(BubbleRender, EveryStyleWithEveryContentIsTransparentOutsideAndHoldsItsText) {
    const QRect anchor = middle_anchor();
    for (const BubbleStylePreset& preset : bubble_style_presets()) {
        for (const Content& content : contents()) {
            SCOPED_TRACE(preset.id.toStdString() + " " + content.name);
            PetSpeechBubble bubble(nullptr, preset.id);
            content.show(bubble);
            ASSERT_TRUE(bubble.isVisible());
            const QImage image = render(bubble);
            image.save(QString::fromStdString(
                pet::testing::artifact_path("bubble_" + preset.id.toStdString() + "_" +
                                            content.name + ".png")
                    .string()));
            const int w = image.width();
            const int h = image.height();
            EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
            EXPECT_EQ(qAlpha(image.pixel(w - 1, 0)), 0);
            EXPECT_EQ(qAlpha(image.pixel(0, h - 1)), 0);
            const bool breath = preset.shape == BubbleShape::Breath;
            // A breath canvas may reach below its drawn shape.
            if (!breath) {
                EXPECT_LT(bubble.geometry().bottom(), anchor.top()) << "not above the pet";
            }

            const bool buttons = std::string(content.name) == "buttons";
            QRect body = bubble.body_rect();
            QPainterPath breath_main;
            if (breath) {
                breath_main = build_breath_geometry(bubble.size(), std::nullopt).main;
                body = breath_main.boundingRect().toAlignedRect();
            } else {
                // The tail points down at the anchor's centre, 20 px from
                // either side at most.
                EXPECT_EQ(bubble.tail_side(), TailSide::Down);
                const int expected_x =
                    std::clamp(anchor.center().x() - bubble.x(), 20, bubble.width() - 20);
                EXPECT_EQ(int(bubble.tail_tip().x()), expected_x);
                EXPECT_GT(bubble.tail_tip().y(), body.bottom());
                const QPoint inside_tail(expected_x, int(bubble.tail_tip().y()) - 4);
                EXPECT_GT(qAlpha(image.pixel(inside_tail)), 200) << "the tail is not drawn";
            }
            if (std::string(content.name) == "image") {
                const QRect picture = bubble_label(bubble, "pet-speech-label")->geometry();
                if (!breath) {
                    EXPECT_TRUE(body.contains(picture));
                    EXPECT_EQ(image.pixelColor(picture.bottomRight() - QPoint(5, 5)),
                              QColor(200, 40, 40));
                }
                continue;
            }
            const std::optional<QRect> text = text_box(bubble, image);
            ASSERT_TRUE(text) << "no text drawn";
            EXPECT_TRUE(body.contains(*text))
                << "text " << text->x() << "," << text->y() << " " << text->width() << "x"
                << text->height() << " outside the body";
            if (breath && !buttons) {
                EXPECT_TRUE(breath_main.contains(QRectF(*text).center()));
            }
            for (QPushButton* button : bubble.findChildren<QPushButton*>()) {
                if (button->isVisible()) {
                    const QRect at(button->mapTo(&bubble, QPoint(0, 0)), button->size());
                    EXPECT_TRUE(body.contains(at));
                }
            }
        }
    }
}

TEST(BubbleStyles, PresetsInTableOrderAndTheFallback) {
    QStringList labels;
    for (const BubbleStylePreset& preset : bubble_style_presets()) {
        labels.append(preset.label);
    }
    EXPECT_EQ(labels,
              (QStringList{QStringLiteral("经典暖黄 · 正上方"), QStringLiteral("纸感卡片 · 左上方"),
                           QStringLiteral("深色玻璃 · 右上方"), QStringLiteral("柔蓝对话 · 正上方"),
                           QStringLiteral("吐气水泡 · 左上方")}));
    PetSpeechBubble bubble(nullptr, QStringLiteral("no_such_style"));
    EXPECT_EQ(bubble.style_id(), QStringLiteral("classic_top"));
    bubble.set_style(QStringLiteral("glass_right"));
    EXPECT_EQ(bubble.property("style_id").toString(), QStringLiteral("glass_right"));
    bubble.set_style(QStringLiteral(""));
    EXPECT_EQ(bubble.style_id(), QStringLiteral("classic_top"));
}

TEST(BubbleStyles, ABubbleRightOfThePetHasItsTailOnTheLeft) {
    PetSpeechBubble bubble;
    // At the top of the screen nothing fits above.
    const QRect anchor(200, 0, 150, 150);
    bubble.show_text(QStringLiteral("在右边"), anchor);
    EXPECT_GT(bubble.geometry().left(), anchor.right());
    EXPECT_EQ(bubble.tail_side(), TailSide::Left);
    EXPECT_LT(bubble.tail_tip().x(), bubble.body_rect().left());
}

TEST(BreathBubble, SizesItsCanvasAndTextBoxFromThePetAndTheText) {
    PetSpeechBubble bubble(nullptr, QStringLiteral("breath_bubble"));
    BubbleTextOptions options;
    options.pet_scale = 1.0;
    bubble.show_text(QString(20, QChar(0x6C34)), middle_anchor(), 3200, options);
    EXPECT_EQ(bubble.size(), QSize(216, 176));
    // The text box keeps clear of the rounded outline: whole lines, and
    // side margins wider than the rectangle's where the shape narrows.
    EXPECT_EQ(bubble_label(bubble, "pet-speech-label")->size(), QSize(107, 76));
    const QMargins margins = bubble.layout()->contentsMargins();
    EXPECT_EQ(margins, QMargins(36, 50, 73, 40));
    // The lowest point of the drawn shape sits 7 px above the pet.
    const double lowest =
        build_breath_geometry(bubble.size(), std::nullopt).surface.boundingRect().bottom();
    EXPECT_NEAR(bubble.y() + lowest, middle_anchor().top() - 7, 0.5);

    // A long text is cut to six lines, never paged.
    bubble.show_text(QString(300, QChar(0x6C34)), middle_anchor(), 3200, options);
    const QString shown = bubble_label(bubble, "pet-speech-label")->text();
    EXPECT_EQ(shown.count(QLatin1Char('\n')), 5);
    EXPECT_TRUE(shown.endsWith(QStringLiteral("…")));
    EXPECT_EQ(bubble.page_count(), 0);
    EXPECT_LE(bubble.width(), 320);

    // A subtitle that needs room grows the canvas in its ratio.
    options.subtitle = QStringLiteral("一段很长很长的副标题，会折成好几行，需要更多的地方来放下它");
    bubble.show_text(QStringLiteral("水泡"), middle_anchor(), 3200, options);
    EXPECT_GT(bubble.width(), 216);
    EXPECT_LE(bubble.width(), 320);
    EXPECT_NEAR(bubble.height(), bubble.width() * 195.0 / 240.0, 1.0);
}

TEST(BreathBubble, EveryPixelOfALongTextLiesInsideTheOutline) {
    const QString long_line =
        QStringLiteral("今天也要好好吃饭、好好睡觉，") + QString(60, QChar(0x6C34));
    const struct {
        double pet_scale;
        const char* subtitle;
    } cases[] = {{0.6, ""}, {1.0, ""}, {1.6, ""}, {1.0, "来自 Claude · 刚刚"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.pet_scale) + " " + c.subtitle);
        PetSpeechBubble bubble(nullptr, QStringLiteral("breath_bubble"));
        BubbleTextOptions options;
        options.pet_scale = c.pet_scale;
        options.subtitle = QString::fromUtf8(c.subtitle);
        bubble.show_text(long_line, middle_anchor(), 3200, options);
        const QImage with_text = render(bubble);
        with_text.save(QString::fromStdString(
            pet::testing::artifact_path("bubble_breath_long_" + std::to_string(c.pet_scale) +
                                        (options.subtitle.isEmpty() ? "" : "_subtitle") + ".png")
                .string()));
        std::vector<std::pair<QLabel*, QString>> saved;
        for (QLabel* label : bubble.findChildren<QLabel*>()) {
            saved.emplace_back(label, label->text());
            label->setText(QString());
        }
        const QImage without = render(bubble);
        for (auto& [label, text] : saved) {
            label->setText(text);
        }
        const QPainterPath outline = build_breath_geometry(bubble.size(), std::nullopt).main;
        int outside = 0;
        for (int y = 0; y < with_text.height(); ++y) {
            for (int x = 0; x < with_text.width(); ++x) {
                if (with_text.pixel(x, y) != without.pixel(x, y) &&
                    !outline.contains(QPointF(x + 0.5, y + 0.5))) {
                    ++outside;
                }
            }
        }
        EXPECT_EQ(outside, 0) << "text pixels outside the outline";
    }
}

TEST(BreathBubble, WaterCoversTheLowerPartOfAnImage) {
    PetSpeechBubble bubble(nullptr, QStringLiteral("breath_bubble"));
    BubbleImageOptions options;
    options.pixmap = test_picture();
    ASSERT_TRUE(bubble.show_image(QString(), middle_anchor(), 3200, options));
    const QImage image = render(bubble);
    const BreathGeometry geometry = build_breath_geometry(bubble.size(), QSize(300, 200));
    const QRectF picture = geometry.image_rect;
    ASSERT_FALSE(picture.isEmpty());
    EXPECT_EQ(image.pixelColor(QPointF(picture.left() + 4, picture.bottom() - 2).toPoint()),
              QColor(0xd9, 0xf2, 0xfb));
    EXPECT_EQ(image.pixelColor(QPointF(picture.right() - 10, picture.top() + 10).toPoint()),
              QColor(200, 40, 40));
}

}  // namespace
}  // namespace pet::bubble
