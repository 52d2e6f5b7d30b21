// The pure readers of result pages and web pages, and the result text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pet/chat/html_text.h"
#include "pet/chat/search_hosts.h"
#include "pet/chat/search_parsers.h"
#include "pet/chat/web_search.h"
#include "tests/support/fake_search_engines.h"

namespace pet::chat {
namespace {

QString fixture(const char* name) {
    const QByteArray bytes = pet::test::search_fixture(name);
    EXPECT_FALSE(bytes.isEmpty()) << name;
    return QString::fromUtf8(bytes);
}

TEST(SearchParsers, BaiduKeepsEachAddressOnceAndNoBaiduSearchPages) {
    const QString page = fixture("baidu_results.html");
    const std::vector<SearchResult> expected = {
        {"北京天气预报 & 空气质量", "https://weather.example.com/beijing?day=1&unit=c",
         "2026年12月17日 今天晴，最高气温 3℃，北风 2 级。"},
        {"寒潮来袭：本周气温骤降", "https://news.example.org/2026/12/17/cold-wave.html",
         "中央气象台发布寒潮预警，华北地区气温下降 8 至 10℃。"},
    };
    EXPECT_EQ(parse_baidu_html(page, 10), expected);
    EXPECT_EQ(parse_baidu_html(page, 1), std::vector<SearchResult>{expected[0]});
    EXPECT_TRUE(parse_baidu_html(fixture("duckduckgo_results.html"), 10).empty());
}

TEST(SearchParsers, BaiduPiecesWithoutAddressTitleOrWebLinkYieldNothing) {
    const QString open = R"(<div class="result c-container" )";
    const struct {
        const char* why;
        QString piece;
    } cases[] = {
        {"no mu", open + R"(><h3>标题</h3>正文</div>)"},
        {"no h3", open + R"(mu="https://a.example/">正文</div>)"},
        {"empty title", open + R"(mu="https://a.example/"><h3><img src="x"></h3>正文</div>)"},
        {"not http", open + R"(mu="javascript:;"><h3>标题</h3></div>)"},
        {"nourl", open + R"(mu="http://nourl.ubs.baidu.com/1"><h3>标题</h3></div>)"},
        {"recommend host", open + R"(mu="https://recommend.baidu.com/x"><h3>标题</h3></div>)"},
        {"mu too late", open + "><p>" + QString(2100, 'x') +
                            R"(</p><a mu="https://a.example/"></a><h3>标题</h3></div>)"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(parse_baidu_html(c.piece, 10).empty()) << c.why;
    }
    // A page of another domain may hold "/s?" and is a result.
    const QString other = open + R"(mu=" https://b.example/s?id=1 "><h3>标题</h3>摘要</div>)";
    ASSERT_EQ(parse_baidu_html(other, 10).size(), 1u);
    EXPECT_EQ(parse_baidu_html(other, 10)[0].url, "https://b.example/s?id=1");
}

TEST(SearchParsers, BaiduSnippetIsCutInCharactersNotInHalvesOfThem) {
    const QString emoji = QString::fromUtf8("😀");
    QString body;
    for (int i = 0; i < 400; ++i) {
        body += emoji;
    }
    const QString page =
        R"(<div class="result c-container" mu="https://a.example/"><h3>T</h3>)" + body + "</div>";
    const auto results = parse_baidu_html(page, 5);
    ASSERT_EQ(results.size(), 1u);
    const QString snippet = QString::fromStdString(results[0].snippet);
    EXPECT_EQ(snippet.size(), 600);
    EXPECT_TRUE(snippet.endsWith(emoji));
}

TEST(SearchParsers, DuckDuckGoDecodesItsRedirectAndDropsAdvertisements) {
    const std::vector<SearchResult> expected = {
        {"Berlin weather forecast", "https://weather.example.com/forecast?city=Berlin&days=3",
         "Cold and clear, \"dry\" air until Friday."},
        {"Climate of Berlin", "https://en.example.org/wiki/Climate_of_Berlin", ""},
    };
    const QString page = fixture("duckduckgo_results.html");
    EXPECT_EQ(parse_duckduckgo_html(page, 10), expected);
    EXPECT_EQ(parse_duckduckgo_html(page, 1), std::vector<SearchResult>{expected[0]});
    EXPECT_TRUE(parse_duckduckgo_html(fixture("baidu_results.html"), 10).empty());

    // The engine's own domain is a setting: a fake's advertisement is told
    // by it as well.
    SearchHosts hosts;
    hosts.duckduckgo_domain = "ddg.test";
    const QString ad =
        R"(<div class="result results_links"><a class="result__a" href="https://x.ddg.test/y.js?u=1">Ad</a></div>)";
    EXPECT_TRUE(parse_duckduckgo_html(ad, 10, hosts).empty());
    EXPECT_EQ(parse_duckduckgo_html(ad, 10).size(), 1u);
}

TEST(SearchParsers, CleaningDropsHiddenElementsTagsAndSpareBlanks) {
    const struct {
        QString fragment;
        QString text;
    } cases[] = {
        {"  a <b>bold</b>\n\t word  ", "a bold word"},
        {"x<SCRIPT type=\"t\">\nvar a = '<b>';\n</script >y", "xy"},
        {"<style>p{}</style><noscript>on</noscript><svg><path/></svg>text", "text"},
        {"&lt;tag&gt; &amp;amp; &#20013;&#x6587; &nbsp;&copy;&unknown;",
         "<tag> &amp; 中文 ©&unknown;"},
        {"&#0; &#x110000;", "\uFFFD \uFFFD"},
        {"<script>never closed", "never closed"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(clean_html_text(c.fragment), c.text) << c.fragment.toStdString();
    }
}

TEST(HtmlToText, KeepsTheTitleAndTheBodyLinesWithoutPageChrome) {
    const struct {
        QString page;
        QString text;
    } cases[] = {
        {"<html><head><TITLE> My &amp; <b>Page</b> </TITLE></head><body>"
         "<header>Site header</header><nav>Home | News</nav>"
         "<h1>Heading</h1><p>First   paragraph<br>second line</p><!-- hidden comment -->"
         "<ul><li>one item</li><li>x</li></ul><form><input value=f>Send</form>"
         "<iframe src=a>frame</iframe><div>tail &lt;ok&gt;</div><footer>(c)</footer></body></html>",
         "标题：My & Page\nMy & Page Heading\nFirst paragraph\nsecond line\none item\ntail <ok>"},
        {"<p>no title here</p><p>a</p>", "no title here"},
        {"<table><tr><td>cell 1</td><td>cell 2</td></tr><tr><td>row 2</td></tr></table>",
         "cell 1cell 2\nrow 2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(html_to_text(c.page), c.text) << c.page.toStdString();
    }
}

TEST(FormatResults, OneSentenceWithoutResultsAndABlockPerResult) {
    EXPECT_EQ(format_results("天气", {}), "搜索「天气」没有找到结果。");
    EXPECT_EQ(format_results("天气", {{"北京", "https://a.example/", "晴"},
                                      {"上海", "https://b.example/", ""}}),
              "搜索「天气」的结果：\n\n"
              "[1] 北京\n链接：https://a.example/\n摘要：晴\n\n"
              "[2] 上海\n链接：https://b.example/\n摘要：（无）");
}

TEST(SearchHosts, TheEnvironmentOverridesNamedMembersOnly) {
    const SearchHosts defaults;
    EXPECT_EQ(search_hosts_from("").baidu, defaults.baidu);
    EXPECT_EQ(search_hosts_from("not json").duckduckgo, defaults.duckduckgo);
    EXPECT_EQ(search_hosts_from(R"(["http://x"])").baidu, defaults.baidu);
    const SearchHosts hosts =
        search_hosts_from(R"({"baidu": "http://127.0.0.1:1", "tavily": 5, "other": "x"})");
    EXPECT_EQ(hosts.baidu, "http://127.0.0.1:1");
    EXPECT_EQ(hosts.tavily, defaults.tavily);
    EXPECT_EQ(hosts.bocha, defaults.bocha);
}

TEST(EngineLabels, EveryEngineHasItsLabelAndTheKeylessOnesStandInForEachOther) {
    EXPECT_EQ(engine_label("baidu"), "百度（免 Key）");
    EXPECT_EQ(engine_label("duckduckgo"), "DuckDuckGo（免 Key）");
    EXPECT_EQ(engine_label("bocha"), "博查 Bocha（需 API Key）");
    EXPECT_EQ(engine_label("tavily"), "Tavily（需 API Key）");
    EXPECT_EQ(free_fallback("baidu"), "duckduckgo");
    EXPECT_EQ(free_fallback("duckduckgo"), "baidu");
    EXPECT_EQ(free_fallback("bocha"), "");
}

}  // namespace
}  // namespace pet::chat
