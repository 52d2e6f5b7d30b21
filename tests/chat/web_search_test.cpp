// Searches and page reads against loopback fakes of the engines and pages.
#include <gtest/gtest.h>

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "pet/chat/page_address_policy.h"
#include "pet/chat/response_holder.h"
#include "pet/chat/web_search.h"
#include "tests/support/fake_search_engines.h"

namespace pet::chat {
namespace {

using pet::test::FakeChatProvider;
using pet::test::FakeReply;
using pet::test::FakeSearchEngines;
using pet::test::page_reply;
using pet::test::search_fixture;

const std::string HINT = CAPTCHA_HINT;

std::string failure_of(const std::function<void()>& call) {
    try {
        call();
    } catch (const WebSearchError& error) {
        return error.what();
    }
    ADD_FAILURE() << "no WebSearchError";
    return {};
}

WebSearchSettings engine(const std::string& id, int max_results = 5) {
    WebSearchSettings settings;
    settings.engine = id;
    settings.max_results = max_results;
    return settings;
}

std::vector<std::string> urls_of(const std::vector<SearchResult>& results) {
    std::vector<std::string> urls;
    for (const SearchResult& result : results) {
        urls.push_back(result.url);
    }
    return urls;
}

const std::vector<std::string> BAIDU_URLS = {"https://weather.example.com/beijing?day=1&unit=c",
                                             "https://news.example.org/2026/12/17/cold-wave.html"};
const std::vector<std::string> DDG_URLS = {
    "https://weather.example.com/forecast?city=Berlin&days=3",
    "https://en.example.org/wiki/Climate_of_Berlin"};

// The engines' configured hosts are loopback fakes here: they are not held
// to the page reader's address policy.
TEST(WebSearch, AKeylessEngineThatAsksForVerificationHandsOverToTheOther) {
    const struct {
        const char* engine;
        const char* refusing_page;
        std::vector<std::string> urls;
    } cases[] = {
        {"baidu", "baidu_verify.html", DDG_URLS},
        {"duckduckgo", "duckduckgo_verify.html", BAIDU_URLS},
    };
    for (const auto& c : cases) {
        FakeSearchEngines fakes;
        const bool baidu_first = std::string(c.engine) == "baidu";
        (baidu_first ? fakes.baidu : fakes.duckduckgo)
            .enqueue(page_reply(search_fixture(c.refusing_page)));
        (baidu_first ? fakes.duckduckgo : fakes.baidu)
            .enqueue(page_reply(
                search_fixture(baidu_first ? "duckduckgo_results.html" : "baidu_results.html")));
        EXPECT_EQ(urls_of(search("  北京\t天气/今天 ", engine(c.engine))), c.urls) << c.engine;

        const auto baidu_requests = fakes.baidu.requests();
        const auto ddg_requests = fakes.duckduckgo.requests();
        ASSERT_EQ(baidu_requests.size(), 1u);
        ASSERT_EQ(ddg_requests.size(), 1u);
        const QByteArray query = "%E5%8C%97%E4%BA%AC%20%E5%A4%A9%E6%B0%94/%E4%BB%8A%E5%A4%A9";
        EXPECT_EQ(baidu_requests[0].path, "/s?ie=utf-8&wd=" + query);
        EXPECT_EQ(ddg_requests[0].path, "/html/?q=" + query);
        EXPECT_EQ(ddg_requests[0].header("Accept"), HTML_ACCEPT);
        EXPECT_TRUE(baidu_requests[0].header("User-Agent").startsWith("Mozilla/5.0"));
    }
}

TEST(WebSearch, KeylessFailuresNameBothEnginesAndTheLimitHolds) {
    FakeSearchEngines fakes;
    fakes.baidu.enqueue(page_reply("busy", "text/plain", 503));
    fakes.duckduckgo.enqueue(page_reply(search_fixture("duckduckgo_verify.html")));
    EXPECT_EQ(failure_of([] { search("天气", engine("baidu")); }),
              "HTTP 503；备用引擎也失败：DuckDuckGo 要求人机验证" + HINT);

    fakes.duckduckgo.enqueue(page_reply(search_fixture("duckduckgo_results.html")));
    EXPECT_EQ(search("weather", engine("duckduckgo", 1)).size(), 1u);
    fakes.baidu.enqueue(page_reply(search_fixture("baidu_results.html")));
    // Zero means the default of five; the page holds two.
    EXPECT_EQ(search("weather", engine("baidu", 0)).size(), 2u);
}

TEST(WebSearch, RefusalsBeforeAnyRequest) {
    FakeSearchEngines fakes;
    const struct {
        const char* engine;
        const char* query;
        std::string failure;
    } cases[] = {
        {"baidu", " \t\n ", "搜索词为空"},
        {"bocha", "天气", "博查 Bocha（需 API Key） 未配置 API Key（AI 设置 → 深度思考与联网）"},
        {"tavily", "天气", "Tavily（需 API Key） 未配置 API Key（AI 设置 → 深度思考与联网）"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failure_of([&] { search(c.query, engine(c.engine)); }), c.failure);
    }
    for (const FakeChatProvider* fake :
         {&fakes.baidu, &fakes.duckduckgo, &fakes.bocha, &fakes.tavily}) {
        EXPECT_EQ(fake->request_count(), 0u);
    }
}

TEST(WebSearch, KeyedEnginesPostTheirQueryAndReadTheirResults) {
    FakeSearchEngines fakes;
    const QString long_summary(700, QChar(u'长'));
    fakes.bocha.enqueue(pet::test::json_reply(QJsonObject{
        {"data", QJsonObject{{"webPages",
                              QJsonObject{{"value", QJsonArray{
                                                        QJsonObject{{"name", "甲"},
                                                                    {"url", "https://a.example/"},
                                                                    {"summary", long_summary}},
                                                        "not an object",
                                                        QJsonObject{{"name", 7},
                                                                    {"url", "https://b.example/"},
                                                                    {"snippet", "乙的摘要"}},
                                                        QJsonObject{{"name", "丙"}},
                                                    }}}}}}}));
    WebSearchSettings bocha = engine("bocha", 3);
    bocha.api_key = "bocha-key";
    const std::vector<SearchResult> found = search("天气", bocha);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(QString::fromStdString(found[0].snippet), long_summary.left(600));
    EXPECT_EQ(found[0].title, "甲");
    EXPECT_EQ(found[1], (SearchResult{"7", "https://b.example/", "乙的摘要"}));
    const auto bocha_request = fakes.bocha.requests().at(0);
    EXPECT_EQ(bocha_request.method, "POST");
    EXPECT_EQ(bocha_request.path, "/v1/web-search");
    EXPECT_EQ(bocha_request.header("Authorization"), "Bearer bocha-key");
    EXPECT_EQ(bocha_request.header("Content-Type"), "application/json");
    EXPECT_EQ(bocha_request.json(),
              (QJsonObject{
                  {"query", "天气"}, {"summary", true}, {"count", 3}, {"freshness", "noLimit"}}));

    fakes.tavily.enqueue(pet::test::json_reply(QJsonObject{
        {"results",
         QJsonArray{QJsonObject{{"title", "T"}, {"url", "https://t.example/"}, {"content", "内容"}},
                    QJsonObject{{"title", "U"}, {"url", "https://u.example/"}}}}}));
    WebSearchSettings tavily = engine("tavily", 1);
    tavily.api_key = "tavily-key";
    EXPECT_EQ(search("news", tavily),
              (std::vector<SearchResult>{{"T", "https://t.example/", "内容"}}));
    const auto tavily_request = fakes.tavily.requests().at(0);
    EXPECT_EQ(tavily_request.path, "/search");
    EXPECT_EQ(tavily_request.header("Authorization"), "Bearer tavily-key");
    EXPECT_EQ(tavily_request.json(),
              (QJsonObject{{"query", "news"}, {"max_results", 1}, {"search_depth", "basic"}}));
    // No keyless engine stands in for a keyed one.
    EXPECT_EQ(fakes.baidu.request_count() + fakes.duckduckgo.request_count(), 0u);
}

TEST(WebSearch, KeyedEngineFailuresSayWhatWentWrong) {
    FakeSearchEngines fakes;
    const struct {
        FakeReply reply;
        std::string failure;
    } cases[] = {
        {pet::test::error_reply(401, "bad key"), "搜索 API Key 无效或无权限（HTTP 401）"},
        {pet::test::error_reply(403, "no"), "搜索 API Key 无效或无权限（HTTP 403）"},
        {page_reply("  upstream\n\n  down " + QByteArray(300, 'x'), "text/plain", 502),
         "HTTP 502：upstream down " + std::string(200 - 14, 'x')},
        {page_reply("<html>not json</html>", "application/json"), "搜索服务返回了无效 JSON"},
    };
    WebSearchSettings tavily = engine("tavily");
    tavily.api_key = "k";
    for (const auto& c : cases) {
        fakes.tavily.enqueue(c.reply);
        EXPECT_EQ(failure_of([&] { search("q", tavily); }), c.failure);
    }
    // Missing levels count as empty.
    fakes.tavily.enqueue(pet::test::json_reply(QJsonObject{{"answer", "x"}}));
    EXPECT_TRUE(search("q", tavily).empty());
    EXPECT_EQ(fakes.baidu.request_count() + fakes.duckduckgo.request_count(), 0u);
}

TEST(WebSearch, AStopEndsASearchWithoutTryingTheFallback) {
    FakeSearchEngines fakes;
    fakes.baidu.enqueue(pet::test::silent_reply());
    std::atomic<bool> cancel{false};
    ResponseHolder holder;
    std::thread stopper([&] {
        fakes.baidu.wait_for_requests(1);
        cancel = true;
        holder.close_all();
    });
    const std::string failure = failure_of([&] {
        search("天气", engine("baidu"), 60.0, true, WebRequestControl{&cancel, &holder});
    });
    stopper.join();
    EXPECT_EQ(failure.find("超时"), std::string::npos) << failure;
    EXPECT_EQ(fakes.duckduckgo.request_count(), 0u);
}

// Pages on 127.0.0.1 are read only through a policy that lets them.
TEST(FetchPageText, ReadsTextAndHtmlPagesInTheirCharacterSets) {
    const ScopedPageAddressPolicy loopback([](const QHostAddress&) { return true; });
    FakeChatProvider pages;
    const QByteArray six_thousand = QString(6000, QChar(u'字')).toUtf8();
    const struct {
        const char* why;
        FakeReply reply;
        std::string text;
    } cases[] = {
        {"plain text stays as it is", page_reply("line one\n  line two  & later", "text/plain"),
         "line one\n  line two  & later"},
        {"markup after 2000 characters stays too",
         page_reply(QByteArray(2000, 'x') + "<b>", "text/plain"), std::string(2000, 'x') + "<b>"},
        {"markup early is HTML whatever the type", page_reply("<p>a para</p><p>b para</p>", ""),
         "a para\nb para"},
        {"the header names the character set",
         page_reply(QString("<title>Ärger</title>").toLatin1(), "text/html; charset=ISO-8859-1"),
         "标题：Ärger\nÄrger"},
        {"GBK named only by its meta tag", page_reply(search_fixture("gbk_page.html"), "text/html"),
         "标题：中文网页\n中文网页\n这是一张用国标扩展编码写成的网页。\n第二段：气温骤降。"},
        {"cut at 5000 characters", page_reply(six_thousand, "text/plain; charset=utf-8"),
         QString(5000, QChar(u'字')).toStdString() + "…（已截断）"},
    };
    for (const auto& c : cases) {
        pages.enqueue(c.reply);
        EXPECT_EQ(fetch_page_text(" " + pages.base_url() + "/page "), c.text) << c.why;
    }
    EXPECT_EQ(pages.requests().at(0).header("Accept"), HTML_ACCEPT);
}

TEST(FetchPageText, RefusesWhatIsNoWebPage) {
    const ScopedPageAddressPolicy loopback([](const QHostAddress&) { return true; });
    FakeChatProvider pages;
    pages.enqueue(page_reply("%PDF-1.7", "application/pdf; name=a.pdf"));
    EXPECT_EQ(failure_of([&] { fetch_page_text(pages.base_url() + "/a.pdf"); }),
              "不支持的网页类型：application/pdf");
    pages.enqueue(page_reply("gone", "text/html", 404));
    EXPECT_EQ(failure_of([&] { fetch_page_text(pages.base_url() + "/gone"); }), "HTTP 404");
    EXPECT_EQ(pages.request_count(), 2u);
    for (const char* address : {"ftp://127.0.0.1/file.txt", "file:///etc/passwd", "no address"}) {
        EXPECT_EQ(failure_of([&] { fetch_page_text(address); }), "只支持 http/https 网址")
            << address;
    }
    EXPECT_EQ(pages.request_count(), 2u);
}

TEST(FetchPageText, ReachesNoLoopbackOrPrivateAddressEvenThroughARedirect) {
    FakeChatProvider page;
    page.set_default_reply(page_reply("<p>secret page</p>"));
    const std::string port = std::to_string(page.port());
    // The same loopback address written as a name, a plain number and an
    // IPv4-mapped IPv6 address.
    for (const std::string& address :
         {page.base_url() + "/", std::string("http://10.0.0.1/"), "http://[::1]:" + port + "/",
          "http://localhost:" + port + "/", "http://2130706433:" + port + "/",
          "http://[::ffff:127.0.0.1]:" + port + "/"}) {
        const std::string failure = failure_of([&] { fetch_page_text(address); });
        EXPECT_EQ(failure.rfind("不允许访问本机或内网地址：", 0), 0u) << failure;
    }
    EXPECT_EQ(page.request_count(), 0u);

    // Only the first hop is let through; the redirect's hop meets the real
    // policy.
    FakeChatProvider origin;
    origin.enqueue(pet::test::redirect_reply(QByteArray::fromStdString(page.base_url() + "/")));
    std::atomic<int> checks{0};
    const ScopedPageAddressPolicy first_hop_only([&checks](const QHostAddress& address) {
        return checks++ == 0 || net::public_addresses_only()(address);
    });
    const std::string failure = failure_of([&] { fetch_page_text(origin.base_url() + "/go"); });
    EXPECT_EQ(failure, "不允许访问本机或内网地址：127.0.0.1");
    EXPECT_EQ(checks.load(), 2);
    EXPECT_EQ(origin.request_count(), 1u);
    EXPECT_EQ(page.request_count(), 0u);
}

}  // namespace
}  // namespace pet::chat
