// The extraction threads' owner: quit cancels, closes open responses and
// joins within its budget, and keeps what does not end in time.
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pet/chat/chat_provider.h"
#include "pet/chat/extraction_runner.h"
#include "pet/chat/provider_error.h"
#include "tests/support/fake_chat_provider.h"

namespace {

using pet::chat::ExtractionRunner;
using pet::chat::ResponseHolder;

TEST(ExtractionRunner, QuitEndsARequestBlockedOnTheService) {
    pet::test::FakeReply head_then_stall;
    head_then_stall.chunks = {{"{\"choices\": ", 0}};
    head_then_stall.framing = pet::test::FakeReply::Framing::Close;
    head_then_stall.end = pet::test::FakeReply::End::Stall;
    struct Case {
        const char* name;
        pet::test::FakeReply reply;
    };
    // Before the head only the cancel flag reaches the request; after it
    // the close of the open response does.
    const std::vector<Case> cases = {{"no head", pet::test::silent_reply()},
                                     {"body stalls", head_then_stall}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pet::test::FakeChatProvider fake;
        fake.enqueue(c.reply);
        auto provider = std::make_shared<pet::chat::OpenAICompatibleProvider>();
        pet::chat::ProviderConfig config("fake");
        config.base_url = fake.base_url();
        config.timeout = 120.0;
        auto failed = std::make_shared<std::atomic<bool>>(false);

        ExtractionRunner runner;
        ASSERT_TRUE(runner.start(
            [provider, config, failed](const std::atomic<bool>& cancel, ResponseHolder& holder) {
                try {
                    provider->complete_json({{"model", "m"}}, config, &holder, &cancel);
                } catch (const pet::chat::ProviderError&) {
                    failed->store(true);
                }
            }));
        ASSERT_TRUE(fake.wait_for_requests(1));
        EXPECT_EQ(runner.running(), 1u);
        // Far below the request's own time-out: only quit can end it.
        EXPECT_TRUE(runner.quit(30.0));
        EXPECT_TRUE(failed->load());
        EXPECT_EQ(runner.running(), 0u);
        EXPECT_FALSE(runner.start([](const std::atomic<bool>&, ResponseHolder&) {}));
    }
}

TEST(ExtractionRunner, AThreadStillRunningAfterTheBudgetIsKept) {
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto saw_cancel = std::make_shared<std::atomic<bool>>(false);
    ExtractionRunner runner;
    ASSERT_TRUE(
        runner.start([release, saw_cancel](const std::atomic<bool>& cancel, ResponseHolder&) {
            while (!release->load()) {
                saw_cancel->store(cancel.load());
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }));
    EXPECT_FALSE(runner.wait_idle(0.02));
    EXPECT_FALSE(runner.quit(0.02));
    EXPECT_EQ(runner.running(), 1u);
    release->store(true);
    EXPECT_TRUE(runner.wait_idle(30.0));
    EXPECT_TRUE(saw_cancel->load());
    EXPECT_EQ(runner.running(), 0u);
}

}  // namespace
