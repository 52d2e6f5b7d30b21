// How long the readers take over a result page of the largest size read
// (2 MiB): Baidu's and DuckDuckGo's parsers, once stopping at the result
// limit and once walking every piece because none is kept, and the page
// reader's text conversion. Prints the median of the rounds in ms.
//   build/tests/chat/bench/search_parse_bench [--rounds N]
#include <cstdio>
#include <functional>
#include <string>

#include <QString>

#include "pet/chat/html_text.h"
#include "pet/chat/search_parsers.h"
#include "pet/chat/web_search.h"
#include "tests/support/bench_figures.h"

namespace {

using pet::chat::MAX_PAGE_BYTES;

// Pieces made by `piece(i)` until the page holds MAX_PAGE_BYTES of UTF-8.
QString page_of(const std::function<QString(int)>& piece) {
    QString page = "<html><head><title>bench</title></head><body>";
    qsizetype bytes = page.toUtf8().size();
    for (int i = 0; bytes < MAX_PAGE_BYTES; ++i) {
        const QString next = piece(i);
        bytes += next.toUtf8().size();
        page += next;
    }
    return page + "</body></html>";
}

QString baidu_piece(int i, bool same_address) {
    const QString address =
        same_address ? QString("https://a.example/") : QString("https://a.example/%1").arg(i);
    return QString(
               R"(<div class="result c-container new-pmd" id="%1" mu="%2">)"
               R"(<h3 class="t"><a href="https://www.baidu.com/link?url=%1">第 %1 条<em>结果</em>的标题</a></h3>)"
               R"(<div class="c-abstract"><span>2026年12月17日&nbsp;</span>一段摘要文字，)"
               R"(说明这条结果讲了什么。<script>var t = %1;</script></div>)"
               R"(<div style="display:none">{"title":"x","url":"%2"}</div></div>)")
        .arg(i)
        .arg(address);
}

QString duckduckgo_piece(int i, bool advertisement) {
    return QString(R"(<div class="result results_links results_links_deep web-result %1">)"
                   R"(<div class="links_main"><h2 class="result__title"><a rel="nofollow" )"
                   R"(class="result__a" href="//duckduckgo.com/l/?uddg=%3)"
                   R"(&amp;rut=abc">Result <b>%2</b></a></h2>)"
                   R"(<a class="result__snippet" href="#">Some snippet text about result %2.</a>)"
                   R"(</div></div>)")
        .arg(advertisement ? "result--ad" : "")
        .arg(i)
        .arg(QString("https%3A%2F%2Fa.example%2F") + QString::number(i));
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = pet::test::rounds_argument(argc, argv, 5);
    const QString baidu = page_of([](int i) { return baidu_piece(i, false); });
    const QString baidu_repeated = page_of([](int i) { return baidu_piece(i, true); });
    const QString duckduckgo = page_of([](int i) { return duckduckgo_piece(i, false); });
    const QString duckduckgo_ads = page_of([](int i) { return duckduckgo_piece(i, true); });

    struct Case {
        const char* name;
        std::function<std::size_t()> run;
    };
    const Case cases[] = {
        {"baidu, 10 results", [&] { return pet::chat::parse_baidu_html(baidu, 10).size(); }},
        {"baidu, every piece one address",
         [&] { return pet::chat::parse_baidu_html(baidu_repeated, 10).size(); }},
        {"duckduckgo, 10 results",
         [&] { return pet::chat::parse_duckduckgo_html(duckduckgo, 10).size(); }},
        {"duckduckgo, every piece an ad",
         [&] { return pet::chat::parse_duckduckgo_html(duckduckgo_ads, 10).size(); }},
        {"html_to_text",
         [&] { return static_cast<std::size_t>(pet::chat::html_to_text(baidu).size()); }},
    };
    std::printf("page: %lld bytes of UTF-8, %d rounds\n", static_cast<long long>(MAX_PAGE_BYTES),
                rounds);
    for (const Case& c : cases) {
        std::size_t kept = 0;
        const double ms = pet::test::measure_rounds(rounds, [&](int) { kept = c.run(); }).median_ms;
        std::printf("%-34s %8.1f ms  (kept %zu)\n", c.name, ms, kept);
    }
    return 0;
}
