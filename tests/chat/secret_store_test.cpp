#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QtCore/QCoreApplication>

#include "pet/base/logging.h"
#include "pet/chat/secret_store.h"
#include "tests/support/child_application.h"
#include "tests/support/child_process.h"

namespace {

using pet::chat::SecretStore;

// Warnings logged while it lives.
class WarningLog {
  public:
    WarningLog() {
        previous_ = pet::log::set_sink([this](pet::log::Level level, std::string_view message) {
            if (level == pet::log::Level::Warning) {
                lines.emplace_back(message);
            }
        });
    }
    ~WarningLog() { pet::log::set_sink(previous_); }
    std::vector<std::string> lines;

  private:
    pet::log::Sink previous_;
};

bool keyring_present() {
    const char* flag = std::getenv("PET_TEST_KEYRING");
    return flag != nullptr && std::string(flag) == "1";
}

// Without a session bus there is no backend: everything gives "" or false,
// one warning per store object, and empty references never reach it.
PET_TEST_CHILD(secret_store_without_bus) {
    // Set here, not through the child's extra environment: inside a keyring
    // session the inherited bus address would come first.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kyv-pet-test-bus", 1);
    // Child bodies run before the test main builds its application object;
    // credential jobs need one for their event loop.
    pet::testing::ChildApplication<QCoreApplication> app("secret-store-child");
    WarningLog log;
    SecretStore store;
    // An empty reference must not even probe the store.
    CHILD_CHECK(store.get("") == "" && !store.set("", "v") && log.lines.empty());
    CHILD_CHECK(!store.available() && store.get("provider/x") == "" &&
                !store.set("provider/x", "v") && !store.remove("provider/x"));
    CHILD_CHECK(log.lines.size() == 1 &&
                log.lines[0].rfind("凭据存储不可用（系统钥匙串没有可用后端）：API "
                                   "Key 只能留在内存里，重启后需要重新填写。",
                                   0) == 0);
    SecretStore second;
    second.available();
    CHILD_CHECK(log.lines.size() == 2);
    return 0;
}

TEST(SecretStoreUnavailable, WithoutSessionBusEverythingFailsQuietly) {
    auto child = pet::testing::ChildProcess::start("secret_store_without_bus");
    EXPECT_EQ(child.wait_for(60.0), 0);
}

TEST(SecretStoreKeyring, RoundTripThroughTheRealSecretService) {
    if (!keyring_present()) {
        GTEST_SKIP() << "needs a Secret Service (run through with_keyring.sh)";
    }
    WarningLog log;
    SecretStore store;
    ASSERT_TRUE(store.available());
    EXPECT_EQ(store.get("provider/none"), "");  // nothing stored is no failure
    ASSERT_TRUE(store.set("provider/test", "sk-first"));
    ASSERT_TRUE(store.set("provider/test", "sk-密钥-2"));
    EXPECT_EQ(store.get("provider/test"), "sk-密钥-2");
    EXPECT_TRUE(store.set("provider/test/vision", "v-1"));

    // A fresh object reads what another one stored; another service name
    // is another namespace.
    SecretStore again;
    EXPECT_EQ(again.get("provider/test"), "sk-密钥-2");
    EXPECT_EQ(again.get("provider/test/vision"), "v-1");
    SecretStore other("kyv-pet-other-service");
    EXPECT_EQ(other.get("provider/test"), "");
    EXPECT_FALSE(store.set("", "x"));

    // Removing forgets the entry for every store; one never stored is
    // gone already.
    EXPECT_TRUE(store.remove("provider/test/vision"));
    EXPECT_EQ(SecretStore().get("provider/test/vision"), "");
    EXPECT_EQ(again.get("provider/test"), "sk-密钥-2");
    EXPECT_TRUE(store.remove("provider/never-stored"));
    EXPECT_FALSE(store.remove(""));
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();
}

}  // namespace
