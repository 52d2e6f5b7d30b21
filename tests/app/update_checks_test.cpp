// The update check: version comparison, and each answer of the release
// source as the bubble the user sees, with one check at a time and nothing
// shown after quit.
#include "pet/app/update_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include "pet/app/pet_host.h"
#include "tests/support/process_events_until.h"

namespace pet::app {
namespace {

TEST(IsNewer, ComparesDottedNumbers) {
    const struct {
        const char* tag;
        const char* current;
        bool newer;
    } cases[] = {
        {"4.4.1", "4.4.0", true},        {"v4.5", "4.4.0", true}, {"4.10.0", "4.9.9", true},
        {"4.4.0", "4.4.0", false},       {"4.4", "4.4.0", false}, {"4.3.9", "4.4.0", false},
        {"v4.4.0-beta", "4.4.0", false}, {"5", "4.99.99", true},  {"", "4.4.0", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_newer(c.tag, c.current), c.newer) << c.tag << " vs " << c.current;
    }
}

class BubbleHost : public SilentHost<PetHost> {
  public:
    std::vector<std::string> bubbles;
    bool is_visible() const override { return true; }
    bool show_bubble(const std::string& text, int) override {
        bubbles.push_back(text);
        return true;
    }
};

class ScriptedSource final : public ReleaseSource {
  public:
    enum class Answer { None, Release, Throw };
    Answer answer = Answer::None;
    std::string version;
    std::atomic<int> asked{0};
    std::optional<ReleaseInfo> latest_release() override {
        ++asked;
        if (answer == Answer::Throw) {
            throw std::runtime_error("连接超时");
        }
        if (answer == Answer::None) {
            return std::nullopt;
        }
        return ReleaseInfo{version, "https://example.invalid/r", ""};
    }
};

struct UpdateFixture {
    std::shared_ptr<ScriptedSource> source = std::make_shared<ScriptedSource>();
    BubbleHost host;
    int opened = 0;
    UpdateChecks checks{[this] {
        UpdateCheckDeps deps;
        deps.source = source;
        deps.host = [this]() -> PetHost* { return &host; };
        deps.open_update_page = [this] { ++opened; };
        deps.program_version = "4.4.0";
        return deps;
    }()};
    bool settle() {
        return pet::testing::process_events_until([&] { return !checks.running(); }, 30000);
    }
};

TEST(UpdateChecks, EachAnswerOfTheSourceBecomesItsBubble) {
    const struct {
        ScriptedSource::Answer answer;
        const char* version;
        const char* shown;
        int opened;
    } cases[] = {
        {ScriptedSource::Answer::None, "", "检查更新失败：无法连接更新服务，请稍后重试。", 0},
        {ScriptedSource::Answer::Throw, "", "检查更新失败：连接超时", 0},
        {ScriptedSource::Answer::Release, "4.4.0", "已经是最新版本（4.4.0）啦", 0},
        {ScriptedSource::Answer::Release, "4.5.0",
         "发现新版本 v4.5.0（当前 4.4.0）。正在打开“更新”页，可直接下载并安装。", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        UpdateFixture f;
        f.source->answer = c.answer;
        f.source->version = c.version;
        f.checks.check();
        ASSERT_TRUE(f.settle());
        pet::testing::process_events_until([&] { return f.opened == c.opened; }, 5000);
        EXPECT_EQ(f.host.bubbles, (std::vector<std::string>{"正在检查更新…", c.shown}));
        EXPECT_EQ(f.opened, c.opened);
    }
}

TEST(UpdateChecks, ASecondCheckWhileOneRunsIsIgnoredAndNothingShowsAfterQuit) {
    UpdateFixture f;
    f.checks.check();
    f.checks.check();
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(f.source->asked.load(), 1);

    f.host.bubbles.clear();
    f.checks.shutdown();
    f.checks.check();
    pet::testing::process_events_until([] { return false; }, 200);
    EXPECT_TRUE(f.host.bubbles.empty());
}

}  // namespace
}  // namespace pet::app
