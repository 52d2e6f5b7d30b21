// The island's metric slots over counting fake sources, the window shown
// offscreen: who is asked for what, which readings are shown when, and
// that readings never change the capsule's geometry.
#include <QApplication>

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "pet/base/monotonic_clock.h"
#include "pet/island/dynamic_island.h"
#include "pet/island/island_card.h"
#include "pet/island/segment_declaration.h"
#include "pet/island/segments.h"
#include "tests/island/memory_island_config.h"
#include "tests/support/poll_until.h"

namespace {

namespace island = pet::island;
using island::GpuSample;
using island::IRect;
using island::NetSample;
using island::Snapshot;
using island::SysSample;
using pet::json::Json;
using pet::testing::MemoryConfig;

// What the fakes publish and what they were asked, shared with the test.
struct Board {
    std::map<std::string, int> calls;
    std::set<std::string> subscribers;
    std::set<std::string> gpu_subscribers;
    bool sys_running = false;
    int sys_monitors = 0;
    Snapshot<SysSample> sys;
    Snapshot<GpuSample> gpu;
    Snapshot<NetSample> net;
    int gpu_calls() const {
        int n = 0;
        for (const auto& [name, count] : calls) {
            n += name.find("gpu") != std::string::npos ? count : 0;
        }
        return n;
    }
};

class FakeNet final : public island::NetSource {
  public:
    explicit FakeNet(std::shared_ptr<Board> board) : board_(std::move(board)) {}
    bool start() override { return ++board_->calls["net.start"] > 0; }
    void stop() override { ++board_->calls["net.stop"]; }
    void close() override { ++board_->calls["net.close"]; }
    double set_interval(double) override { return 1.0; }
    double interval() const override { return 1.0; }
    Snapshot<NetSample> snapshot() const override { return board_->net; }

  private:
    std::shared_ptr<Board> board_;
};

class FakeDevice final : public island::DeviceSource {
  public:
    explicit FakeDevice(std::shared_ptr<Board> board) : board_(std::move(board)) {
        ++board_->sys_monitors;
    }
    int subscribe(const std::string& key) override {
        ++board_->calls["subscribe"];
        board_->subscribers.insert(key);
        return static_cast<int>(board_->subscribers.size());
    }
    int unsubscribe(const std::string& key) override {
        ++board_->calls["unsubscribe"];
        board_->subscribers.erase(key);
        return static_cast<int>(board_->subscribers.size());
    }
    int subscribe_gpu(const std::string& key) override {
        ++board_->calls["subscribe_gpu"];
        board_->gpu_subscribers.insert(key);
        return static_cast<int>(board_->gpu_subscribers.size());
    }
    int unsubscribe_gpu(const std::string& key) override {
        ++board_->calls["unsubscribe_gpu"];
        board_->gpu_subscribers.erase(key);
        return static_cast<int>(board_->gpu_subscribers.size());
    }
    bool start() override {
        ++board_->calls["sys.start"];
        const bool started = !board_->sys_running;
        board_->sys_running = true;
        return started;
    }
    void stop() override {
        ++board_->calls["sys.stop"];
        board_->sys_running = false;
    }
    void close() override {
        ++board_->calls["sys.close"];
        board_->sys_running = false;
    }
    double interval() const override { return 1.0; }
    Snapshot<SysSample> snapshot() const override {
        ++board_->calls["snapshot"];
        return board_->sys;
    }
    Snapshot<GpuSample> gpu_snapshot() const override {
        ++board_->calls["gpu_snapshot"];
        return board_->gpu;
    }

  private:
    std::shared_ptr<Board> board_;
};

class FakeFps final : public island::FrameRateSlot {
  public:
    void sync(bool, bool, const std::string&, const std::string&) override {}
    void pause() override {}
    void release() override {}
    island::FpsPollResult poll() override { return {}; }
    std::string unavailable_reason() const override { return "不可用"; }
    std::string reason() const override { return {}; }
    island::InfoSeg segment() const override { return {}; }
};

class FakeSources final : public island::MetricSources {
  public:
    explicit FakeSources(std::shared_ptr<Board> board) : board_(std::move(board)) {}
    std::unique_ptr<island::NetSource> make_net_monitor(double) override {
        return std::make_unique<FakeNet>(board_);
    }
    std::unique_ptr<island::DeviceSource> make_sys_monitor(double) override {
        return std::make_unique<FakeDevice>(board_);
    }
    std::unique_ptr<island::FrameRateSlot> make_fps_slot() override {
        return std::make_unique<FakeFps>();
    }

  private:
    std::shared_ptr<Board> board_;
};

Snapshot<SysSample> sys_sample(double cpu, double mem) {
    return std::make_shared<const SysSample>(SysSample{cpu, mem, 1.0, "ok", ""});
}

Snapshot<GpuSample> gpu_sample(const std::string& state, std::optional<double> percent = {}) {
    GpuSample sample;
    sample.state = state;
    sample.percent = percent;
    return std::make_shared<const GpuSample>(sample);
}

struct Rig {
    std::shared_ptr<Board> board = std::make_shared<Board>();
    std::shared_ptr<MemoryConfig> config = std::make_shared<MemoryConfig>();
    std::unique_ptr<island::DynamicIsland> window;
    int screen_width = 1920;
    int geometry_changes = 0;

    explicit Rig(Json metrics, Json group = Json::object()) {
        config->data["island_metrics"] = std::move(metrics);
        config->data["dynamic_island"] = std::move(group);
        window = std::make_unique<island::DynamicIsland>(config, nullptr);
        window->set_screen_areas([this](int, int) {
            return std::optional<IRect>(IRect{0, 0, screen_width, 1040});
        });
        window->set_clock([] { return std::string("09:05"); });
        window->set_metric_sources(std::make_shared<FakeSources>(board));
        window->on_geometry_changed = [this] { ++geometry_changes; };
    }
    std::vector<std::string> ids() const {
        return island::metric_ids_of(config->data["island_metrics"]);
    }
    // The composed segment of `id`, or nothing when it takes no place.
    std::optional<island::InfoSeg> segment(const std::string& id) const {
        for (const island::InfoSeg& seg : window->metric_slots().compose(ids())) {
            if (seg.seg_id == id) {
                return seg;
            }
        }
        return std::nullopt;
    }
    void set_metrics(Json metrics) {
        config->data["island_metrics"] = std::move(metrics);
        window->refresh_from_config();
    }
};

TEST(IslandMetricSlots, ACpuOnlyIslandNeverTouchesTheGpuHalf) {
    Rig rig(Json::array({"cpu"}));
    rig.window->show();
    EXPECT_EQ(rig.board->subscribers, (std::set<std::string>{"cpu"}));
    EXPECT_TRUE(rig.board->sys_running);
    rig.board->sys = sys_sample(20, 30);
    rig.window->tick_metrics();
    EXPECT_EQ(rig.segment("cpu")->text, "20");
    rig.window->hide();
    rig.window->show();
    rig.window->tick_metrics();
    rig.set_metrics(Json::array());
    EXPECT_EQ(rig.board->calls["sys.close"], 1);
    EXPECT_TRUE(rig.board->subscribers.empty());
    EXPECT_EQ(rig.board->gpu_calls(), 0);
    EXPECT_FALSE(rig.window->metric_slots().any_timer_active());
}

TEST(IslandMetricSlots, AFoldedCpuIsUnsubscribedButItsAlertAdvances) {
    Rig rig(Json::array({"mem", "cpu"}), {{"show_name", false}});
    rig.window->show();
    const int full = rig.window->capsule_width();
    EXPECT_EQ(rig.board->subscribers, (std::set<std::string>{"cpu", "mem"}));
    // Too narrow by one pixel: the tail folds.
    rig.screen_width = full - 1 + 2 * 16;
    rig.window->refresh_from_config();
    ASSERT_EQ(rig.window->metric_slots().folded(), (std::set<std::string>{"cpu"}));
    EXPECT_EQ(rig.board->subscribers, (std::set<std::string>{"mem"}));

    rig.board->sys = sys_sample(99, 40);
    rig.window->tick_metrics();
    EXPECT_EQ(rig.window->metric_slots().alert("cpu"), island::ALERT_CRIT);
    EXPECT_EQ(rig.segment("mem")->text, "40");

    // Unfolded, cpu has lost its level and waits for a new reading.
    rig.screen_width = 1920;
    rig.window->refresh_from_config();
    EXPECT_TRUE(rig.window->metric_slots().folded().empty());
    EXPECT_EQ(rig.window->metric_slots().alert("cpu"), "");
    rig.window->tick_metrics();
    EXPECT_EQ(rig.segment("cpu")->text, "--");
    EXPECT_EQ(rig.segment("cpu")->state, island::STATE_SAMPLING);
    rig.board->sys = sys_sample(50, 40);
    rig.window->tick_metrics();
    EXPECT_EQ(rig.segment("cpu")->text, "50");
}

TEST(IslandMetricSlots, AfterHideAndShowTheReadingsWaitForANewerSample) {
    Rig rig(Json::array({"cpu", "mem", "network"}));
    rig.window->show();
    rig.board->sys = sys_sample(38, 61);
    rig.board->net = std::make_shared<const NetSample>(NetSample{2048, 1024, {}, false, 1.0});
    rig.window->tick_metrics();
    EXPECT_EQ(rig.segment("cpu")->text, "38");
    EXPECT_EQ(rig.segment("network")->text, "↓   2K ↑   1K    --");

    rig.window->hide();
    EXPECT_FALSE(rig.board->sys_running);
    EXPECT_EQ(rig.board->subscribers, (std::set<std::string>{"cpu", "mem"}));
    EXPECT_FALSE(rig.window->any_timer_active());
    rig.window->show();
    rig.window->tick_metrics();
    EXPECT_EQ(rig.segment("cpu")->text, "--");
    EXPECT_EQ(rig.segment("mem")->text, "--");
    // The network keeps its last reading until the next one.
    EXPECT_EQ(rig.segment("network")->text, "↓   2K ↑   1K    --");
    // A newer sample with the same values still counts.
    rig.board->sys = sys_sample(38, 61);
    rig.window->tick_metrics();
    EXPECT_EQ(rig.segment("cpu")->text, "38");
    EXPECT_EQ(rig.segment("mem")->text, "61");
}

TEST(IslandMetricSlots, AGpuTurningFromUnsupportedToOkResizesOnce) {
    Rig rig(Json::array({"gpu", "fps"}));
    rig.window->show();
    EXPECT_TRUE(rig.board->subscribers.empty());
    rig.board->gpu = gpu_sample("unsupported");
    rig.window->tick_metrics();
    EXPECT_FALSE(rig.segment("gpu"));
    EXPECT_FALSE(rig.segment("fps"));
    EXPECT_EQ(
        rig.window->metric_slots().unavailable_segments(rig.ids()),
        (std::map<std::string, std::string>{{"gpu", island::GPU_NO_REASON}, {"fps", "不可用"}}));
    const int without = rig.window->capsule_width();

    rig.geometry_changes = 0;
    rig.board->gpu = gpu_sample("ok", 42);
    rig.window->tick_metrics();
    EXPECT_EQ(rig.geometry_changes, 1);
    EXPECT_EQ(rig.segment("gpu")->text, "42");
    EXPECT_GT(rig.window->width(), without);
    rig.board->gpu = gpu_sample("ok", 43);
    rig.window->tick_metrics();
    rig.board->gpu = gpu_sample("error");
    rig.window->tick_metrics();
    EXPECT_EQ(rig.segment("gpu")->text, "--");
    EXPECT_EQ(rig.geometry_changes, 1);
}

TEST(IslandMetricSlots, SixtyReadingsNeverChangeTheGeometry) {
    Rig rig(Json::array({"cpu", "mem", "network", "gpu"}));
    rig.window->show();
    const QRect before = rig.window->geometry();
    rig.geometry_changes = 0;
    for (int i = 0; i < 60; ++i) {
        const double v = i % 2 ? 9 : 100;
        rig.board->sys = sys_sample(v, v);
        rig.board->gpu = gpu_sample("ok", v);
        rig.board->net = std::make_shared<const NetSample>(
            NetSample{v * 1e7, v, v * 9, false, static_cast<double>(i)});
        rig.window->tick_metrics();
        rig.window->content_layer();
    }
    EXPECT_EQ(rig.geometry_changes, 0);
    EXPECT_EQ(rig.window->geometry(), before);
}

TEST(IslandMetricSlots, StripAndHiddenInfoSampleNothing) {
    Rig rig(Json::array({"cpu", "network"}), {{"x", 800}, {"y", 0}, {"dock_edge", "top"}});
    rig.window->show();
    EXPECT_EQ(rig.window->mode(), island::IslandMode::Docked);
    EXPECT_TRUE(rig.board->subscribers.empty());
    EXPECT_EQ(rig.board->calls["net.start"], 0);
    EXPECT_EQ(rig.board->calls["sys.start"], 0);

    Rig hidden_info(Json::array({"cpu"}), {{"show_info", false}});
    hidden_info.window->show();
    EXPECT_EQ(hidden_info.board->calls["sys.start"], 0);
}

TEST(IslandMetricSlots, IdsAreCleanedAndUnknownOnesStandAsDashes) {
    Rig rig(Json::array({"cpu", "cpu", "", 5, "gpu", "weather"}));
    EXPECT_EQ(rig.ids(), (std::vector<std::string>{"cpu", "gpu", "weather"}));
    const auto weather = rig.segment("weather");
    ASSERT_TRUE(weather);
    EXPECT_EQ(weather->label, "weathe");
    EXPECT_EQ(weather->text, "--");
    EXPECT_EQ(weather->state, island::STATE_UNKNOWN);
    EXPECT_TRUE(island::metric_ids_of(Json("cpu")).empty());
}

// A component segment is read on the sampler's thread only while it can
// be seen; a reading of 0 is a real one and moves the alert; after a hide
// it waits for a fresh reading; unlisted, it is let go but its sampler kept.
TEST(IslandMetricSlots, AComponentIsReadOnlyWhileItCanBeSeen) {
    auto value = std::make_shared<std::atomic<int>>(0);
    island::SegmentDeclarationFields fields;
    fields.id = "temp";
    fields.max_text = "99";
    fields.unit = "°C";
    fields.thresholds = Json::array({70, 85});
    fields.format_value = [](const Json& v) -> std::optional<std::string> { return v.dump(); };
    fields.read = [value]() -> Json { return value->load(); };
    island::register_segment(fields);
    {
        Rig rig(Json::array({"temp"}));
        rig.window->show();
        const island::ExtensionSampler* sampler = rig.window->metric_slots().extension_sampler();
        ASSERT_NE(sampler, nullptr);
        EXPECT_TRUE(sampler->running());
        const auto shows = [&](const std::string& text) {
            return pet::testing::poll_until(
                [&] {
                    rig.window->tick_metrics();
                    return rig.segment("temp")->text == text;
                },
                30);
        };
        ASSERT_TRUE(shows("0"));
        EXPECT_EQ(rig.segment("temp")->state, island::STATE_OK);
        EXPECT_EQ(rig.window->metric_slots().alert("temp"), "");
        *value = 90;
        ASSERT_TRUE(shows("90"));
        EXPECT_EQ(rig.window->metric_slots().alert("temp"), island::ALERT_CRIT);

        rig.window->hide();
        EXPECT_FALSE(sampler->running());
        EXPECT_EQ(sampler->subscriber_count(), 1);
        rig.window->show();
        EXPECT_EQ(rig.segment("temp")->text, "--");
        EXPECT_TRUE(shows("90"));

        rig.set_metrics(Json::array({"cpu"}));
        EXPECT_EQ(rig.window->metric_slots().extension_sampler(), sampler);
        EXPECT_EQ(sampler->subscriber_count(), 0);
        EXPECT_FALSE(sampler->running());
    }
    island::unregister_segment("temp");
}

// The samplers stamp their readings on the island's own clock, so the
// card can say how old each one is, and a failed reading says why.
TEST(IslandMetricSlots, TheCardTellsHowOldEachReadingIsOrWhyThereIsNone) {
    island::SegmentDeclarationFields fields;
    fields.id = "temp";
    fields.max_text = "99";
    fields.unit = "°C";
    fields.source = "主板传感器";
    fields.unit_full = "摄氏度";
    fields.format_value = [](const Json& v) -> std::optional<std::string> { return v.dump(); };
    fields.read = []() -> Json { return 40; };
    island::register_segment(fields);
    {
        Rig rig(Json::array({"cpu", "network", "temp"}));
        rig.window->show();
        const double now = pet::monotonic_seconds();
        rig.board->sys = std::make_shared<const SysSample>(SysSample{38, 61, now - 12.5, "ok", ""});
        rig.board->net =
            std::make_shared<const NetSample>(NetSample{2048, 1024, {}, false, now - 150});
        ASSERT_TRUE(pet::testing::poll_until(
            [&] {
                rig.window->tick_metrics();
                return rig.segment("temp")->text == "40";
            },
            30));
        rig.window->expand_card();
        rig.window->card_tick();
        island::IslandCard* card = rig.window->card();
        ASSERT_NE(card, nullptr);
        ASSERT_EQ(card->row_count(), 3);
        EXPECT_TRUE(card->row_text(0, 2).contains("12 秒前")) << card->row_text(0, 2).toStdString();
        EXPECT_TRUE(card->row_text(1, 2).contains("2 分钟前"))
            << card->row_text(1, 2).toStdString();
        EXPECT_TRUE(card->row_tooltip(2).contains("主板传感器"));
        EXPECT_TRUE(card->row_tooltip(2).contains("摄氏度"));
        EXPECT_TRUE(card->row_tooltip(2).contains("采样于 刚刚"))
            << card->row_tooltip(2).toStdString();

        SysSample failed;
        failed.sampled_at = now;
        failed.state = "error";
        failed.error_reason = " 读不到 /proc/stat ";
        rig.board->sys = std::make_shared<const SysSample>(failed);
        rig.window->tick_metrics();
        rig.window->card_tick();
        EXPECT_EQ(rig.window->metric_slots().card_context("cpu").failure_reason,
                  "读不到 /proc/stat");
        EXPECT_EQ(rig.window->metric_slots().card_context("nosuch").failure_reason, "采样失败");
    }
    island::unregister_segment("temp");
}

}  // namespace
