// The component sampler over providers that are shell scripts in component
// folders, and over segments whose reads the test holds: slow reads and
// their fuse, late results that must not be shown, a provider deleted and
// put back, a crashing or hanging provider, and the bounded close.
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pet/island/component_providers.h"
#include "pet/island/extension_sampler.h"
#include "tests/support/component_fixture.h"
#include "tests/support/fake_clock.h"
#include "tests/support/poll_until.h"
#include "tests/support/temp_data_dir.h"

namespace {

namespace fs = std::filesystem;
namespace island = pet::island;
using island::ExtensionSample;
using island::ExtensionSampler;
using pet::json::Json;
using pet::testing::poll_until;
using pet::testing::write_component;

constexpr double BOUND_S = 30.0;

// Alive and not merely waiting to be collected.
bool running(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    return std::getline(stat, line) && line.find(") Z ") == std::string::npos;
}

class ExtensionSamplerTest : public pet::testing::DataDirTest {
  protected:
    void SetUp() override {
        root_ = data_.root() / "components";
        fs::create_directories(root_);
        ::setenv(island::EXTENSION_DIRS_ENV, root_.string().c_str(), 1);
        island::reset_cache();
    }
    void TearDown() override {
        ::unsetenv(island::EXTENSION_DIRS_ENV);
        island::reset_cache();
    }

    // The latest published sample of `id` that satisfies `wanted`.
    static std::optional<ExtensionSample> await(
        const ExtensionSampler& sampler, const std::string& id,
        const std::function<bool(const ExtensionSample&)>& wanted) {
        std::optional<ExtensionSample> found;
        poll_until(
            [&] {
                const auto samples = sampler.snapshot();
                const auto it = samples.find(id);
                if (it != samples.end() && wanted(it->second)) {
                    found = it->second;
                    return true;
                }
                return false;
            },
            BOUND_S);
        return found;
    }

    fs::path root_;
};

// A segment whose read returns `value` after the fake clock moved by the
// next of `durations`.
island::DeclarationPtr timed_segment(const std::string& id, pet::testing::FakeClock clock,
                                     std::vector<double> durations, bool raise = false) {
    auto next = std::make_shared<std::size_t>(0);
    island::SegmentDeclarationFields fields;
    fields.id = id;
    fields.max_text = "999";
    fields.format_value = [](const Json& v) -> std::optional<std::string> { return v.dump(); };
    fields.read = [clock, durations, next, raise]() mutable -> Json {
        clock.advance(durations.at(std::min(*next, durations.size() - 1)));
        ++*next;
        if (raise) {
            throw pet::island::KindedError("RuntimeError", "传感器掉线");
        }
        return 7;
    };
    return std::make_shared<const island::SegmentDeclaration>(std::move(fields));
}

TEST(ExtensionSamplerInterval, IsClampedOrFallsBackToOneSecond) {
    const std::vector<std::pair<Json, double>> cases = {{"abc", 1.0}, {Json(), 1.0}, {0.1, 0.5},
                                                        {1000, 60.0}, {"2", 2.0},    {2.5, 2.5}};
    for (const auto& [value, seconds] : cases) {
        SCOPED_TRACE(value.dump());
        EXPECT_DOUBLE_EQ(island::clamp_extension_interval(value), seconds);
    }
    EXPECT_DOUBLE_EQ(island::clamp_extension_interval(std::nan("")), 1.0);
    ExtensionSampler sampler(0.1);
    EXPECT_DOUBLE_EQ(sampler.interval(), 0.5);
    EXPECT_DOUBLE_EQ(sampler.set_interval(1000), 60.0);
}

TEST(ExtensionSamplerStreaks, SlowReadsCountAndTwoInARowBlowTheFuse) {
    struct Case {
        const char* name;
        std::vector<double> durations;
        bool raise;
        std::vector<std::string> states;  // of each sample in turn
        bool blocked;
    };
    const Case cases[] = {
        {"slow, quick, slow", {2.5, 0.1, 2.5}, false, {"ok", "ok", "ok"}, false},
        {"two slow in a row", {2.5, 2.6}, false, {"ok", "error"}, true},
        {"exactly the budget is not slow", {2.0, 2.0, 2.0}, false, {"ok", "ok", "ok"}, false},
        {"a raise after 3 s clears the streak",
         {2.5, 3.0, 2.5},
         true,
         {"error", "error", "error"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pet::testing::FakeClock clock;
        const auto segment = timed_segment("temp", clock, c.durations, c.raise);
        ExtensionSampler sampler(1.0, clock.fn(), [&](const std::string&) { return segment; });
        sampler.subscribe("temp");
        std::vector<ExtensionSample> samples;
        for (std::size_t i = 0; i < c.states.size(); ++i) {
            samples.push_back(sampler.sample_once("temp"));
            EXPECT_EQ(samples.back().state, c.states[i]) << "sample " << i;
        }
        EXPECT_EQ(!sampler.blocked_reason("temp").empty(), c.blocked);
        if (c.raise) {
            EXPECT_EQ(samples[1].error_reason, "RuntimeError: 传感器掉线");
        }
        if (c.blocked) {
            EXPECT_EQ(samples.back().error_reason,
                      "取值连续 2 次超过 2 秒（本次 2.6 秒），已停止采样这一段");
            EXPECT_FALSE(samples.back().raw_value);
            // Subscribing again, even repeated, lifts the fuse.
            sampler.subscribe("temp");
            EXPECT_TRUE(sampler.blocked_reason("temp").empty());
        } else if (!c.raise) {
            EXPECT_EQ(samples.back().text, "7");
            EXPECT_EQ(samples.back().raw_value, Json(7));
        }
    }
}

TEST(ExtensionSamplerTokens, ASubscriptionRaisesTheTokenOnlyWhenNew) {
    ExtensionSampler sampler(1.0, {}, [](const std::string&) -> island::DeclarationPtr {
        throw island::ProviderUnavailable("不在");
    });
    EXPECT_EQ(sampler.subscribe("a"), 1);
    EXPECT_EQ(sampler.subscribe("a"), 1);
    EXPECT_EQ(sampler.sample_once("a").token, 1);
    sampler.unsubscribe("a");
    sampler.subscribe("a");
    const ExtensionSample sample = sampler.sample_once("a");
    EXPECT_EQ(sample.token, 2);
    EXPECT_EQ(sample.state, island::STATE_UNSUPPORTED);
    EXPECT_EQ(sample.error_reason, "不在");
}

// A segment whose reads wait while the test holds them; each read returns
// its own number.
struct HeldReads : std::enable_shared_from_this<HeldReads> {
    std::mutex lock;
    std::condition_variable changed;
    bool open = true;
    int started = 0;

    island::DeclarationPtr segment(const std::string& id) {
        island::SegmentDeclarationFields fields;
        fields.id = id;
        fields.max_text = "999";
        fields.format_value = [](const Json& v) -> std::optional<std::string> { return v.dump(); };
        // Shared: a worker may still be inside a read when the test ends.
        fields.read = [self = shared_from_this()]() -> Json {
            std::unique_lock guard(self->lock);
            const int number = ++self->started;
            self->changed.notify_all();
            self->changed.wait_for(guard, std::chrono::seconds(20), [&] { return self->open; });
            return number;
        };
        return std::make_shared<const island::SegmentDeclaration>(std::move(fields));
    }
    void set_open(bool value) {
        {
            std::lock_guard guard(lock);
            open = value;
        }
        changed.notify_all();
    }
    // The number of the read in flight once one has started after `after`.
    int await_read_after(int after) {
        std::unique_lock guard(lock);
        changed.wait_for(guard, std::chrono::seconds(30), [&] { return started > after; });
        return started;
    }
};

TEST_F(ExtensionSamplerTest, AReadThatOutlivesItsSubscriptionOrEpochIsNeverShown) {
    auto held = std::make_shared<HeldReads>();
    const auto segment = held->segment("temp");
    ExtensionSampler sampler(0.5, {}, [segment](const std::string&) { return segment; });
    sampler.subscribe("temp");
    held->set_open(false);
    ASSERT_TRUE(sampler.start());
    const int first = held->await_read_after(0);
    // Unsubscribed and subscribed again while the read is out: its result
    // carries the current epoch and state ok, and still is not shown.
    sampler.unsubscribe("temp");
    sampler.subscribe("temp");
    held->set_open(true);
    const auto shown = await(sampler, "temp", [](const ExtensionSample&) { return true; });
    ASSERT_TRUE(shown);
    EXPECT_GT(shown->raw_value->get<int>(), first);

    // Stopped and started while a read is stuck: one worker, the epoch up
    // twice, the stuck result dropped, the current subscription read next.
    held->set_open(false);
    const int stuck = held->await_read_after(shown->raw_value->get<int>());
    const long epoch = sampler.epoch();
    sampler.stop();
    EXPECT_FALSE(sampler.running());
    EXPECT_TRUE(sampler.start());
    EXPECT_TRUE(sampler.running());
    EXPECT_EQ(sampler.epoch(), epoch + 2);
    EXPECT_EQ(sampler.live_workers(), 1);
    EXPECT_TRUE(sampler.snapshot().empty());
    held->set_open(true);
    const auto fresh = await(sampler, "temp", [](const ExtensionSample&) { return true; });
    ASSERT_TRUE(fresh);
    EXPECT_GT(fresh->raw_value->get<int>(), stuck);
    EXPECT_EQ(fresh->epoch, sampler.epoch());
    EXPECT_EQ(sampler.live_workers(), 1);
    sampler.close();
}

TEST_F(ExtensionSamplerTest, CloseWithAStuckReadReturnsInAboutTwoSeconds) {
    auto held = std::make_shared<HeldReads>();
    const auto segment = held->segment("temp");
    ExtensionSampler sampler(1.0, {}, [segment](const std::string&) { return segment; });
    sampler.subscribe("temp");
    held->set_open(false);
    sampler.start();
    held->await_read_after(0);
    const auto began = std::chrono::steady_clock::now();
    sampler.close();
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    EXPECT_LT(took, 10.0);  // a bound, the read itself holds for 20 s
    EXPECT_EQ(sampler.subscriber_count(), 0);
    EXPECT_TRUE(sampler.snapshot().empty());
    held->set_open(true);
}

TEST_F(ExtensionSamplerTest, ProvidersRunInTheirFolderAndComeBackWhenTheirFileDoes) {
    const fs::path folder =
        write_component(root_, "here", R"sh(printf '{"ok":true,"value":"%s"}\n' "$(pwd)")sh");
    write_component(root_, "temp", pet::testing::READ_FORTY_TWO, {{"unit", "°C"}});
    ExtensionSampler sampler(0.5);
    sampler.subscribe("here");
    sampler.subscribe("temp");
    sampler.start();
    const auto here =
        await(sampler, "here", [](const ExtensionSample& s) { return s.raw_value.has_value(); });
    ASSERT_TRUE(here);
    EXPECT_EQ(here->raw_value, Json(folder.string()));
    ASSERT_TRUE(await(sampler, "temp", [](const ExtensionSample& s) { return s.text == "42"; }));

    fs::rename(root_ / "temp" / "provider.sh", root_ / "provider.keep");
    const auto gone = await(sampler, "temp", [](const ExtensionSample& s) {
        return s.state == island::STATE_UNSUPPORTED;
    });
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->error_reason.rfind("组件暂缺：找不到 provider 文件", 0), 0u)
        << gone->error_reason;
    fs::rename(root_ / "provider.keep", root_ / "temp" / "provider.sh");
    EXPECT_TRUE(await(sampler, "temp", [](const ExtensionSample& s) { return s.text == "42"; }));
    sampler.close();
}

TEST_F(ExtensionSamplerTest, ACrashCostsOneReadingAndTheProviderStartsAgain) {
    // Every second read ends the provider.
    write_component(root_, "flaky",
                    R"(n=$((n + 1)); if [ $((n % 2)) -eq 0 ]; then exit 3; fi;)"
                    R"( echo '{"ok":true,"value":1}')");
    ExtensionSampler sampler(0.5);
    sampler.subscribe("flaky");
    sampler.start();
    const auto crashed = await(
        sampler, "flaky", [](const ExtensionSample& s) { return s.state == island::STATE_ERROR; });
    ASSERT_TRUE(crashed);
    EXPECT_NE(crashed->error_reason.find("ProviderExited"), std::string::npos)
        << crashed->error_reason;
    EXPECT_TRUE(await(sampler, "flaky", [](const ExtensionSample& s) { return s.text == "1"; }));
    sampler.close();
}

TEST_F(ExtensionSamplerTest, AHungProviderIsKilledWhileAnotherKeepsItsRhythm) {
    const fs::path hung_pid = data_.root() / "hung.pid";
    write_component(root_, "hung", "sleep 600 & echo $! > '" + hung_pid.string() + "'; wait");
    write_component(root_, "count", R"(n=$((n + 1)); printf '{"ok":true,"value":%d}\n' $n)");
    island::ProviderLimits limits;
    limits.call_seconds = 1.0;
    const auto resolver = [limits](const std::string& id) {
        const auto declaration = island::declaration_for(id);
        island::ProviderEntries entries = island::load_provider(*declaration, limits);
        return std::make_shared<const island::SegmentDeclaration>(island::contract_declaration(
            *declaration, std::move(entries.read), std::move(entries.format_value)));
    };
    // A one-second bound counts as slow against a half-second budget.
    ExtensionSampler sampler(0.5, {}, resolver, 0.5, 2);
    sampler.subscribe("hung");
    sampler.subscribe("count");
    sampler.start();
    const auto killed = await(
        sampler, "hung", [](const ExtensionSample& s) { return s.state == island::STATE_ERROR; });
    ASSERT_TRUE(killed);
    EXPECT_NE(killed->error_reason.find("Timeout"), std::string::npos) << killed->error_reason;
    pid_t pid = 0;
    std::ifstream(hung_pid) >> pid;
    ASSERT_GT(pid, 0);
    // Its whole process group went, the shell's `sleep` with it.
    EXPECT_TRUE(poll_until([&] { return !running(pid); }, BOUND_S));
    ASSERT_TRUE(poll_until([&] { return !sampler.blocked_reason("hung").empty(); }, BOUND_S));

    // Blocked now: the other one is read about every half second.
    const auto from = await(sampler, "count",
                            [](const ExtensionSample& s) { return s.state == island::STATE_OK; });
    ASSERT_TRUE(from);
    const int start = from->raw_value->get<int>();
    const auto later = await(sampler, "count", [&](const ExtensionSample& s) {
        return s.raw_value && s.raw_value->get<int>() >= start + 4;
    });
    ASSERT_TRUE(later);
    EXPECT_LT(later->sampled_at - from->sampled_at, 6.0);
    sampler.close();
}

TEST_F(ExtensionSamplerTest, ProvidersThatCannotBeUsedAreRefusedWithTheirReason) {
    const fs::path outside = data_.root() / "outside.sh";
    pet::testing::put_executable(outside,
                                 pet::testing::provider_script(pet::testing::READ_FORTY_TWO));
    const fs::path linked = write_component(root_, "linked", pet::testing::READ_FORTY_TWO);
    fs::remove(linked / "provider.sh");
    fs::create_symlink(outside, linked / "provider.sh");
    const fs::path partial = write_component(root_, "partial", pet::testing::READ_FORTY_TWO);
    pet::testing::put_executable(
        partial / "provider.sh",
        "#!/bin/sh\nread line; echo '{\"ok\":true,\"entries\":[\"format_value\"]}'; sleep 60\n");
    const fs::path mute = write_component(root_, "mute", pet::testing::READ_FORTY_TWO);
    pet::testing::put_executable(mute / "provider.sh", "#!/bin/sh\nexit 4\n");

    struct Case {
        const char* id;
        std::string reason;
    };
    const Case cases[] = {
        {"linked", "provider 必须是组件目录内的相对路径：'provider.sh'"},
        {"partial", "provider 缺少可调用的 read 入口 'read'"},
        {"mute", "provider 导入失败 ProviderExited: provider 进程已退出"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const auto declaration = island::declaration_for(c.id);
        ASSERT_TRUE(declaration);
        try {
            island::load_provider(*declaration);
            ADD_FAILURE() << "loaded";
        } catch (const island::ProviderBroken& error) {
            EXPECT_EQ(std::string(error.what()).rfind(c.reason, 0), 0u) << error.what();
        }
    }
}

TEST_F(ExtensionSamplerTest, AProviderReplacedByOneOfEqualSizeAndTimeIsLoadedAgain) {
    const fs::path folder = write_component(root_, "temp", pet::testing::READ_FORTY_TWO);
    const fs::path provider = folder / "provider.sh";
    const auto declaration = island::declaration_for("temp");
    const island::ProviderEntries first = island::load_provider(*declaration);
    EXPECT_EQ(first.read(), Json(42));
    const auto stamp = fs::last_write_time(provider);
    pet::testing::put_executable(provider,
                                 pet::testing::provider_script(R"(echo '{"ok":true,"value":24}')"));
    fs::last_write_time(provider, stamp);
    const island::ProviderEntries second = island::load_provider(*declaration);
    EXPECT_NE(first.process, second.process);
    EXPECT_EQ(second.read(), Json(24));
}

}  // namespace
