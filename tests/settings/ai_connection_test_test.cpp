// The AI page's connection test against the loopback fake service: the
// result line's texts and colours, where a stored key may go, the bound on
// a silent service, and a window closed while a test runs.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>

#include <memory>

#include "pet/config/config.h"
#include "pet/settings/ai_settings_page.h"
#include "tests/settings/settings_test_support.h"
#include "tests/support/fake_chat_provider.h"
#include "tests/support/fake_credential_store.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_data_dir.h"

namespace pet::settings {
namespace {

using pet::Config;
using pet::json::Json;
using pet::settings::test::wait_for;
using pet::test::FakeChatProvider;
using pet::test::FakeReply;

class AiConnectionTest : public ::testing::Test {
  protected:
    AiSettingsPage& build(const std::string& base_url) {
        config_ = std::make_unique<Config>(data_.config_home(), std::string(), store_);
        config_->set("chat",
                     Json{{"providers",
                           {{"openai-main",
                             {{"name", "Fake"}, {"model", "m-1"}, {"base_url", base_url}}}}}});
        EXPECT_TRUE(config_->save());
        AiPageOptions options;
        options.credentials = store_;
        options.feature_active = [](std::string_view) { return true; };
        page_ = std::make_unique<AiSettingsPage>(*config_, nullptr, std::move(options));
        return *page_;
    }

    QLabel* result_line() const {
        return page_->row(QStringLiteral("connection_test"))->hint_label;
    }

    // Clicks "测试连接" and waits for the result line.
    QString run_test() {
        page_->test_button->click();
        EXPECT_FALSE(page_->test_button->isEnabled());
        EXPECT_EQ(page_->test_button->text(), QStringLiteral("测试中…"));
        EXPECT_EQ(result_line()->text(), QStringLiteral("正在连接模型服务…"));
        EXPECT_TRUE(wait_for([&] { return !page_->connection_test_running(); }));
        EXPECT_TRUE(page_->test_button->isEnabled());
        EXPECT_EQ(page_->test_button->text(), QStringLiteral("测试连接"));
        return result_line()->text();
    }

    QByteArray sent_authorisation(std::size_t index) const {
        return fake_.requests().at(index).header("Authorization");
    }

    pet::testing::TempDataDir data_;
    std::shared_ptr<pet::testing::FakeCredentialStore> store_ =
        std::make_shared<pet::testing::FakeCredentialStore>();
    std::unique_ptr<Config> config_;
    FakeChatProvider fake_;
    std::unique_ptr<AiSettingsPage> page_;
    pet::test::ScriptedDialogs dialogs_;
    pet::dialogs::ScopedDialogPresenter presenter_{dialogs_};
};

TEST_F(AiConnectionTest, ResultLineSaysWhatTheServiceAnsweredInItsColour) {
    build(fake_.base_url());
    fake_.enqueue(pet::test::json_reply(QJsonObject{{"choices", QJsonArray{}}}));
    EXPECT_EQ(run_test(), QStringLiteral("连接成功（HTTP 200）"));
    EXPECT_TRUE(result_line()->styleSheet().contains(QLatin1String(RESULT_OK_COLOUR)));

    fake_.enqueue(pet::test::error_reply(401, QStringLiteral("invalid api key")));
    EXPECT_EQ(run_test(), QStringLiteral("认证失败（HTTP 401）：invalid api key"));
    EXPECT_TRUE(result_line()->styleSheet().contains(QLatin1String(RESULT_FAILED_COLOUR)));

    FakeReply html;
    html.status = 500;
    html.headers = {{"Content-Type", "text/html"}};
    html.chunks = {{"<html><body>" + QByteArray(400, 'x') + "</body></html>", 0}};
    fake_.enqueue(html);
    const QString failed = run_test();
    const QString prefix = QStringLiteral("请求失败（HTTP 500）：");
    ASSERT_TRUE(failed.startsWith(prefix)) << failed.toStdString();
    EXPECT_EQ(failed.size() - prefix.size(), 300);

    // The request is the one-token ping, whatever the form's timeout.
    const QJsonObject body = fake_.requests().at(0).json();
    EXPECT_EQ(body["max_tokens"].toInt(), 1);
    EXPECT_EQ(body["model"].toString(), QStringLiteral("m-1"));
}

TEST_F(AiConnectionTest, StoredKeyGoesOnlyToTheAddressItWasStoredFor) {
    FakeChatProvider elsewhere;
    store_->entries["provider/openai-main"] = "sk-stored";
    build(fake_.base_url());
    fake_.set_default_reply(pet::test::json_reply(QJsonObject{}));
    elsewhere.set_default_reply(pet::test::json_reply(QJsonObject{}));

    run_test();
    EXPECT_EQ(sent_authorisation(0), QByteArray("Bearer sk-stored"));

    page_->url_edit->setText(QString::fromStdString(elsewhere.base_url()));
    run_test();
    EXPECT_TRUE(elsewhere.requests().at(0).header("Authorization").isEmpty());

    page_->key_edit->setText(QStringLiteral("sk-typed"));
    run_test();
    EXPECT_EQ(elsewhere.requests().at(1).header("Authorization"), QByteArray("Bearer sk-typed"));
}

bool test_thread_named() {
    const QString wanted = QString::fromLatin1(CONNECTION_TEST_THREAD).left(15);
    for (const QString& task :
         QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (comm.open(QIODevice::ReadOnly) &&
            QString::fromUtf8(comm.readAll()).trimmed() == wanted) {
            return true;
        }
    }
    return false;
}

TEST_F(AiConnectionTest, SilentServiceFailsWithinTheTestsOwnBound) {
    build(fake_.base_url());
    fake_.enqueue(pet::test::silent_reply());
    // The form's timeout does not stretch the test.
    page_->timeout_spin->setValue(600);
    QElapsedTimer clock;
    clock.start();
    page_->test_button->click();
    ASSERT_TRUE(fake_.wait_for_requests(1));
    EXPECT_TRUE(test_thread_named());
    // A second click while one runs starts nothing.
    page_->test_button->setEnabled(true);
    page_->test_button->click();
    EXPECT_TRUE(wait_for([&] { return !page_->connection_test_running(); }));
    EXPECT_LT(clock.elapsed(), 10500);
    EXPECT_EQ(fake_.request_count(), 1u);
    EXPECT_TRUE(result_line()->text().startsWith(QStringLiteral("网络")))
        << result_line()->text().toStdString();
    EXPECT_TRUE(result_line()->styleSheet().contains(QLatin1String(RESULT_FAILED_COLOUR)));
}

TEST_F(AiConnectionTest, PageClosedDuringATestTakesNoResult) {
    build(fake_.base_url());
    FakeReply late = pet::test::json_reply(QJsonObject{});
    late.head_delay_ms = 800;
    fake_.enqueue(late);
    page_->test_button->click();
    ASSERT_TRUE(fake_.wait_for_requests(1));
    page_.reset();
    // The answer arrives and its thread ends with nothing left to tell.
    EXPECT_TRUE(wait_for([&] { return fake_.open_connections() == 0 && !test_thread_named(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialogs_.boxes.empty());
}

}  // namespace
}  // namespace pet::settings
