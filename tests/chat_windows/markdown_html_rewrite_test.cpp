#include "pet/chat_windows/markdown_html_rewrite.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace pet::chat_windows {
namespace {

QString in_body(const std::string& body) {
    return QString::fromStdString("<html><head></head><body>\n" + body + "</body></html>");
}

// Another Qt build may write code, links and sizes in other forms; the
// rewrites leave every form they were not written for as it is.
TEST(QtHtmlRewrite, LeavesFormsItDoesNotKnowUnchanged) {
    const std::vector<std::string> unknown = {
        R"(<span style=" font-family:'DejaVu Sans Mono','monospace';">x</span>)",
        R"(<span style=" font-family:monospace;">x</span>)",
        R"(<a href="https://a.cn" title="t"><span style=" color:#0000ff;">a</span></a>)",
        R"(<a href="https://a.cn"><span style="color:#0000ff;">a</span></a>)",
        R"(<a href="https://a.cn"><span style=" color:#00f;">a</span></a>)",
        R"(<a href="https://a.cn"><span style=" color:#0000ff; font-weight:700;">a</span></a>)",
        R"(<span style=" font-size:xxx-large;">h</span>)",
        R"(<span style=" font-size:x-large-ish;">h</span>)",
        "<p>font-family:'Arial'; font-size:xx-large; color:#0000ff;</p>",
    };
    for (const std::string& body : unknown) {
        SCOPED_TRACE(body);
        EXPECT_EQ(rewrite_qt_html(in_body(body), QStringLiteral("#3994ff")), in_body(body));
    }
}

TEST(QtHtmlRewrite, RewritesQtsOwnForms) {
    const QString html = QStringLiteral(
        R"(<html><head></head><body style=" font-family:'Sans Serif'; font-size:9pt;">)"
        R"(<h1><span style=" font-size:xx-large; font-weight:700;">a</span></h1>)"
        R"(<h2><span style=" font-size:x-large; font-weight:700;">b</span></h2>)"
        R"(<a href="https://a.cn"><span style=" color:#0000ff;">c</span></a>)"
        R"(<span style=" font-family:'monospace';">d</span></body></html>)");
    const QString expected =
        QStringLiteral(R"(<html><head></head><body>)"
                       R"(<h1><span style=" font-size:x-large; font-weight:700;">a</span></h1>)"
                       R"(<h2><span style=" font-size:large; font-weight:700;">b</span></h2>)"
                       R"(<a href="https://a.cn"><span style=" color:#3994ff;">c</span></a>)"
                       R"(<span style=" )") +
        QLatin1String(MONOSPACE_STYLE) + QStringLiteral(R"(">d</span></body></html>)");
    EXPECT_EQ(rewrite_qt_html(html, QStringLiteral("#3994ff")).toStdString(),
              expected.toStdString());
}

}  // namespace
}  // namespace pet::chat_windows
