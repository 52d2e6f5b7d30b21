// The expanded card: its rows as texts, its measured size, the widgets
// that a tick must not rebuild or re-polish, and images of it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPushButton>

#include <memory>

#include "pet/island/dynamic_island.h"
#include "pet/island/island_card.h"
#include "pet/island/island_fonts.h"
#include "pet/island/segments.h"
#include "tests/island/fixed_metrics.h"
#include "tests/island/memory_island_config.h"
#include "tests/support/virtual_desktop.h"

namespace pet::island {
namespace {

using json::Json;

InfoSeg metric(const std::string& id, const std::string& label, const std::string& text,
               const std::string& state, const std::string& unit = "",
               const std::string& box = "888") {
    InfoSeg seg;
    seg.kind = "metric";
    seg.seg_id = id;
    seg.label = label;
    seg.text = text;
    seg.state = state;
    seg.unit = unit;
    seg.box_text = box;
    return seg;
}

CardRowInputs sample_inputs() {
    CardRowInputs inputs;
    inputs.metric_ids = {"cpu", "gpu", "weather", "bogus", "network", "mem"};
    inputs.composed = {
        metric("primary", "", "09:05", STATE_OK),
        metric("cpu", "CPU", "38", STATE_OK, "%"),
        metric("weather", "天气", "--", STATE_UNSUPPORTED),
        metric("bogus", "", "--", STATE_UNKNOWN),
        metric("network", "", "--", STATE_SAMPLING, "", "↓1023M ↑1023M 999ms"),
        metric("mem", "内存", "--", STATE_ERROR, "%"),
    };
    inputs.composed[0].kind = KIND_PRIMARY;
    inputs.unavailable = {{"gpu", " 未检测到可读的 GPU "}};
    inputs.folded = {"cpu"};
    inputs.now_s = 1000.0;
    inputs.context = [](const std::string& id) {
        CardSegmentContext context;
        if (id == "cpu") {
            context.sample_time_s = 1000.0 - 12.5;
        } else if (id == "weather") {
            context.component = true;
            context.source = "天气组件";
            context.failure_reason = "找不到组件文件 provider.py";
        } else if (id == "mem") {
            context.failure_reason = "读取 /proc/meminfo 失败";
        }
        return context;
    };
    return inputs;
}

TEST(CardRows, EachIdGetsItsValueAndContextOrItsReason) {
    const std::vector<CardMetricRow> rows = card_metric_rows(sample_inputs());
    ASSERT_EQ(rows.size(), 6u);
    const struct {
        const char* name;
        const char* value;
        const char* detail;
    } want[] = {
        {"CPU", "38%", "百分比 · 本机采样 · 已折叠 · 12 秒前"},
        {"GPU", "--", "该指标不可用：未检测到可读的 GPU"},
        {"天气", "--", "该指标不可用：找不到组件文件 provider.py"},
        {"bogus", "--", "该指标不可用：未注册的段 id"},
        {"网络", "--", "速率 KB/s · 延迟 ms · 本机采样 · 采样中"},
        {"内存", "--", "该指标不可用：读取 /proc/meminfo 失败"},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].seg_id);
        EXPECT_EQ(rows[i].name, want[i].name);
        EXPECT_EQ(rows[i].value, want[i].value);
        EXPECT_EQ(rows[i].detail(), want[i].detail);
    }
    EXPECT_EQ(rows[0].value_sample, "888%");
    EXPECT_EQ(rows[0].detail_short(), "本机采样 · 已折叠 · 12 秒前");
    EXPECT_EQ(rows[0].detail_sample(), "百分比 · 本机采样 · 00 秒前");
    EXPECT_EQ(rows[1].state, STATE_UNSUPPORTED);
    EXPECT_EQ(rows[1].hint, rows[1].note);
    EXPECT_EQ(rows[2].hint, "天气组件 · 该指标不可用：找不到组件文件 provider.py");

    CardRowInputs folded = sample_inputs();
    folded.folded = {"network"};
    EXPECT_EQ(card_metric_rows(folded)[4].updated, "已折叠 · 暂停采样");

    // The info part off: only what cannot be provided is listed.
    CardRowInputs info_off = sample_inputs();
    info_off.composed.clear();
    const auto only = card_metric_rows(info_off);
    ASSERT_EQ(only.size(), 1u);
    EXPECT_EQ(only[0].seg_id, "gpu");
}

TEST(CardRows, AgeTextsAndHints) {
    const struct {
        std::optional<double> age;
        const char* text;
    } cases[] = {{0.4, "刚刚"},      {59.9, "59 秒前"}, {61, "1 分钟前"},
                 {7200, "2 小时前"}, {-5, "刚刚"},      {std::nullopt, "未采样"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<double> at =
            c.age ? std::optional<double>(500.0 - *c.age) : std::nullopt;
        EXPECT_EQ(card_updated_text(at, 500.0), c.text);
    }
    EXPECT_EQ(card_hint_text({" a\r\nb ", "", "c"}), "a  b · c");
    EXPECT_EQ(code_point_count(card_hint_text({std::string(300, 'x')})), 240u);
}

TEST(CardRows, WidthsFollowSamplesAndTheCapsule) {
    testing::FixedMetrics fixed;
    const CardMetrics metrics{fixed, fixed, fixed, fixed};
    EXPECT_EQ(card_widths({}, 200, metrics).width, CARD_WIDTH);
    EXPECT_EQ(card_widths({}, 500, metrics).width, 500);

    const std::vector<CardMetricRow> rows = card_metric_rows(sample_inputs());
    for (const int capsule : {200, 600}) {
        SCOPED_TRACE(capsule);
        const CardGeometry g = card_widths(rows, capsule, metrics);
        EXPECT_EQ(g.width, capsule == 600 ? 600 : CARD_WIDTH_MAX);
        EXPECT_EQ(g.name_w, 40);  // "bogus", under the column's 44
        EXPECT_GE(g.detail_w, CARD_DETAIL_MIN_PX);
        EXPECT_EQ(g.name_w + g.value_w + g.detail_w + 2 * CARD_COLUMN_GAP, g.content_width);
    }
    CardGeometry g = card_widths({}, 200, metrics);
    card_heights(g, 0, 1, metrics);
    EXPECT_EQ(g.metrics, 0);
    EXPECT_EQ(g.height, 10 + g.overview + g.message + 38 + 12);
    card_heights(g, 3, 2, metrics);
    EXPECT_EQ(g.metrics, 21 + 3 * g.row_height);
}

struct OpenCard {
    explicit OpenCard(Json group = Json::object()) {
        group["x"] = 700;
        group["y"] = 200;
        config->data["dynamic_island"] = std::move(group);
        window = std::make_unique<DynamicIsland>(config, nullptr);
        window->set_screen_areas([](int, int) { return std::optional<IRect>({0, 0, 1920, 1040}); });
        window->set_clock([] { return std::string("09:05"); });
        window->show();
    }
    // Open at its rest size: a show jumps every tween to its end.
    void settle() {
        if (window->mode() != IslandMode::Expanded) {
            window->expand_card();
        }
        window->hide();
        window->show();
        window->card_tick();
    }
    std::shared_ptr<testing::MemoryConfig> config = std::make_shared<testing::MemoryConfig>();
    std::unique_ptr<DynamicIsland> window;
};

TEST(IslandCard, OpensWithItsTextsAndClosesAgain) {
    OpenCard card;
    int opened = 0;
    QObject::connect(card.window.get(), &DynamicIsland::card_expanded, [&] { ++opened; });
    card.window->set_balance_info("", "");
    card.window->expand_card();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(card.window->mode(), IslandMode::Expanded);
    IslandCard* widgets = card.window->card();
    ASSERT_NE(widgets, nullptr);
    EXPECT_TRUE(widgets->isVisible());
    EXPECT_EQ(widgets->balance_text(), "余额 --");
    EXPECT_EQ(widgets->tier_text(), "余额峰谷 --");
    EXPECT_EQ(widgets->status_text(), "空闲");
    EXPECT_EQ(widgets->message_text(), "（暂无最近消息）");
    EXPECT_EQ(widgets->toggle_text(), "隐藏桌宠");
    EXPECT_FALSE(widgets->metrics_section_visible());

    card.window->set_balance_info("DeepSeek 当前高峰 · 下一空闲 12:00", "余额 ¥12.34");
    card.window->set_pet_visible(false);
    EXPECT_EQ(widgets->balance_text(), "余额 ¥12.34");
    EXPECT_EQ(widgets->status_text(), "桌宠已隐藏");
    EXPECT_EQ(widgets->toggle_text(), "显示桌宠");
    card.window->set_kyv_state("error");
    EXPECT_EQ(widgets->status_text(), "出错");

    // A second click closes it; the buttons say first, then close.
    card.window->expand_card();
    EXPECT_NE(card.window->mode(), IslandMode::Expanded);
    EXPECT_FALSE(widgets->isVisible());
    int toggles = 0;
    QObject::connect(card.window.get(), &DynamicIsland::toggle_pet_requested, [&] { ++toggles; });
    card.window->expand_card();
    widgets->toggle_button()->click();
    EXPECT_EQ(toggles, 1);
    EXPECT_NE(card.window->mode(), IslandMode::Expanded);
}

TEST(IslandCard, ItsSizeIsMeasuredAndALongMessageTakesTwoLines) {
    OpenCard card;
    card.settle();
    const QSize one_line = card.window->size();
    EXPECT_EQ(one_line.width(), std::max(CARD_WIDTH, card.window->capsule_width()));
    std::string long_message;
    for (int i = 0; i < 20; ++i) {
        long_message += "今天的任务都完成啦，记得喝水休息一下。";
    }
    card.window->set_last_message(long_message);
    card.settle();
    const QSize two_lines = card.window->size();
    EXPECT_EQ(two_lines.width(), one_line.width());
    EXPECT_GT(two_lines.height(), one_line.height());
    EXPECT_TRUE(card.window->card()->message_text().endsWith("…"));
    card.window->set_last_message(long_message + long_message);
    card.settle();
    EXPECT_EQ(card.window->size(), two_lines);
}

TEST(IslandCard, SixtyTicksRepolishNothingAndKeepSizeAndRows) {
    OpenCard card;
    card.settle();
    const QSize size = card.window->size();
    const int styles = card.window->card()->style_sets();
    const int rebuilds = card.window->card()->row_rebuilds();
    for (int i = 0; i < 60; ++i) {
        card.window->card_tick();
    }
    EXPECT_EQ(card.window->size(), size);
    EXPECT_EQ(card.window->card()->style_sets(), styles);
    EXPECT_EQ(card.window->card()->row_rebuilds(), rebuilds);

    // Rows of their own: a reading from 9 % to 100 % changes only texts
    // and, once the alert level changes, the value's colour.
    IslandCard widgets(nullptr);
    FontLayers fonts;
    fonts.set_base(QApplication::font());
    const CardMetrics metrics{fonts.metrics(FontLayer::Primary), fonts.metrics(FontLayer::Value),
                              fonts.metrics(FontLayer::Name), fonts.metrics(FontLayer::Aux)};
    CardRowInputs inputs = sample_inputs();
    CardView view;
    view.rows = card_metric_rows(inputs);
    view.geometry = card_widths(view.rows, 200, metrics);
    card_heights(view.geometry, view.rows.size(), 1, metrics);
    view.signature = "same";
    view.value_colors.assign(view.rows.size(), Qt::white);
    widgets.sync(view, metrics);
    ASSERT_EQ(widgets.row_count(), 6);
    EXPECT_EQ(widgets.row_text(0, 1), "38%");
    const int set_before = widgets.style_sets();
    for (int percent = 9; percent <= 100; ++percent) {
        inputs.composed[1].text = std::to_string(percent);
        view.rows = card_metric_rows(inputs);
        widgets.sync(view, metrics);
    }
    EXPECT_EQ(widgets.row_text(0, 1), "100%");
    EXPECT_EQ(widgets.row_rebuilds(), 1);
    EXPECT_EQ(widgets.style_sets(), set_before);
    view.value_colors[0] = QColor("#ff5a5a");
    widgets.sync(view, metrics);
    EXPECT_EQ(widgets.style_sets(), set_before + 1);
    // A detail wider than its column drops the full unit, then elides.
    EXPECT_EQ(widgets.row_tooltip(1), QString::fromStdString(view.rows[1].hint));
}

TEST(IslandCard, ADragOnTheOpenCardClosesItAtOnce) {
    OpenCard card;
    card.settle();
    const QPoint from = card.window->pos() + QPoint(30, 20);
    const QPoint to = from + QPoint(60, 40);
    QMouseEvent press(QEvent::MouseButtonPress, from - card.window->pos(), from, Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(card.window.get(), &press);
    QMouseEvent move(QEvent::MouseMove, to - card.window->pos(), to, Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(card.window.get(), &move);
    EXPECT_EQ(card.window->mode(), IslandMode::Normal);
    EXPECT_EQ(card.window->height(), CAPSULE_HEIGHT);
    QMouseEvent release(QEvent::MouseButtonRelease, to - card.window->pos(), to, Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(card.window.get(), &release);
}

TEST(IslandCard, ImagesInDarkAndGlass) {
    for (const auto& [style, file] :
         {std::pair{"dark", "island_card_dark.png"}, std::pair{"glass", "island_card_glass.png"}}) {
        SCOPED_TRACE(style);
        OpenCard card(Json::object({{"style", style}}));
        card.window->set_balance_info("DeepSeek 当前高峰 · 下一空闲 12:00",
                                      "余额 ¥12.34（充值 ¥10.00 / 赠送 ¥2.34）");
        card.window->set_last_message("今天的任务都完成啦，记得喝水休息一下。");
        card.window->set_kyv_state("working");
        card.settle();
        QImage image(card.window->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(90, 110, 130));
        card.window->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        EXPECT_TRUE(image.save(QString::fromStdString(testing::artifact_path(file).string())));
        EXPECT_GT(image.height(), CAPSULE_HEIGHT + 100);
    }
}

}  // namespace
}  // namespace pet::island
