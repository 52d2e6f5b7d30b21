#include "pet/chat_windows/markdown_to_html.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/chat_windows/markdown_golden.h"

namespace pet::chat_windows {
namespace {

const std::string ACTION_OPEN =
    R"x(<span style="font-style:italic; color:rgba(128,128,128,0.88);">)x";
const std::string MONOSPACE =
    "font-family:'Consolas','Courier New',monospace; background-color:rgba(127,127,127,0.16);";

struct RenderCase {
    std::string name;  // golden/<name>.html
    std::string markdown;
    std::vector<std::string> shown;      // in the HTML
    std::vector<std::string> not_shown;  // never in the HTML
};

std::string render(const std::string& markdown) {
    return markdown_to_html(QString::fromStdString(markdown)).toStdString();
}

TEST(MarkdownToHtml, RendersEachCaseAsItsGoldenFile) {
    const std::vector<RenderCase> cases = {
        {"url_sentence_end",
         "看这里 https://example.com/a. 还有 https://example.com/b!",
         {R"x(<a href="https://example.com/a">)x", R"x(<a href="https://example.com/b">)x",
          "</a>. ", "</a>!"},
         {}},
        {"url_parentheses",
         "(见 https://example.com/x) 和 https://en.wikipedia.org/wiki/A_(b)",
         {R"x(<a href="https://example.com/x">)x", "</a>)",
          R"x(<a href="https://en.wikipedia.org/wiki/A_(b)">)x"},
         {ACTION_OPEN}},
        {"url_cjk_marks",
         "访问 https://example.com/页面，谢谢 或 https://example.com/a。好",
         {"https://example.com/页面</span></a>，谢谢", "https://example.com/a</span></a>。好"},
         {}},
        {"url_www",
         "试试 www.example.com 吧，abcwww.example.org 和 1.www.example.net 不是",
         {R"x(<a href="https://www.example.com">)x", ">https://www.example.com</span></a>"},
         {"example.org\"", "example.net\""}},
        {"url_already_bracketed",
         "见 <https://example.com/x> 结束",
         {R"x(<a href="https://example.com/x">)x"},
         {"&lt;", "https://https"}},
        {"url_in_code",
         "`https://a.com/x` 和\n\n```\nhttps://b.com/y\n```\n\n    https://c.com/z\n",
         {"https://a.com/x", "https://b.com/y", "https://c.com/z"},
         {"<a "}},
        {"url_in_link",
         "[https://a.com](https://b.com/x_(y)) 和 [文档](https://c.com/d)",
         {R"x(<a href="https://b.com/x_(y)">)x", R"x(<a href="https://c.com/d">)x"},
         {R"x(href="https://a.com")x"}},
        {"unclosed_fence",
         "开始\n```\n(动作) https://a.com\n第二行\n第三行",
         {"<pre", "(动作) https://a.com"},
         {"<a ", ACTION_OPEN}},
        {"actions_nested",
         "(a (b) c) 然后 (a (b (c)) d) 再 （a(b)c）",
         {ACTION_OPEN + "(a (b) c)</span>", ACTION_OPEN + "(c)</span>",
          ACTION_OPEN + "（a(b)c）</span>"},
         {ACTION_OPEN + "(b)</span>", ACTION_OPEN + "(a (b (c)) d)</span>"}},
        {"actions_brackets",
         "（笑）你好 () （） ( )",
         {ACTION_OPEN + "（笑）</span>你好", ACTION_OPEN + "( )</span>"},
         {ACTION_OPEN + "()</span>", ACTION_OPEN + "（）</span>"}},
        {"action_over_lines",
         "她(走过来\n坐下\n然后笑了)说",
         {ACTION_OPEN + "(走过来<br />坐下<br />然后笑了)</span>"},
         {}},
        {"action_markup",
         "(看 `f(x)` 和 **重点** 还有 <b>标签</b> *单星* _下划_)",
         {"<code style=\"" + MONOSPACE + "\">f(x)</code>", "<strong>重点</strong>",
          "&lt;b&gt;标签&lt;/b&gt;", "*单星* _下划_)</span>"},
         {}},
        {"code_holds_call",
         "调用 `f(x)` 即可，共计 (共 3 个)",
         {MONOSPACE, ACTION_OPEN + "(共 3 个)</span>"},
         {ACTION_OPEN + "(x)"}},
        {"action_around_url",
         "(x (y) https://a.com/z)",
         {ACTION_OPEN + "(y)</span>", R"x(<a href="https://a.com/z">)x"},
         {ACTION_OPEN + "(x"}},
        {"existing_token_prefix",
         "文本里已有 \u2063AR0\u2063 和 \u2063AR\u20631\u2063，然后 (动作)",
         {ACTION_OPEN + "(动作)</span>", "\u2063AR0\u2063", "\u2063AR\u20631\u2063"},
         {}},
        {"table_after_text",
         "如下：\n| 名称 | 值 |\n| --- | --- |\n| a | 1 |",
         {"如下：", "<table", "名称"},
         {}},
        {"table_two_dashes",
         "如下：\n| 名称 | 值 |\n| -- | -- |\n| a | 1 |",
         {"如下："},
         {"<table"}},
        {"headings",
         "# 一级\n## 二级\n### 三级\n正文",
         {"<h1", "<span style=\" font-size:x-large; font-weight:700;\">一级",
          "<span style=\" font-size:large; font-weight:700;\">二级",
          "<span style=\" font-size:large; font-weight:700;\">三级"},
         {"xx-large"}},
        {"link_colour",
         "[文档](https://example.com/doc) 和 https://a.com",
         {R"x(<a href="https://example.com/doc"><span style=" color:#3994ff;">文档)x",
          R"x(<a href="https://a.com"><span style=" color:#3994ff;">)x"},
         {"#0000ff"}},
        {"code_text_kept",
         "`code` 和\n\n```\nbody { font-family:'Arial'; font-size:x-large; }\n```",
         {"<span style=\" " + MONOSPACE + "\">code</span>",
          "body { font-family:'Arial'; font-size:x-large; }", "<body>"},
         {"<body style"}},
        {"line_breaks",
         "第一行\n第二行\n\n新段落\n已有两个空格  \n反斜杠\\\n末行 5 * 3 = 15",
         {"第一行", "第二行", "5 * 3 = 15"},
         {"  </p>"}},
        {"crlf",
         "第一行\r\n第二行\r\n\r\n（笑）\r\n结束\r旧式",
         {"第一行", ACTION_OPEN + "（笑）</span>", "旧式"},
         {"\r"}},
        {"html_outside_action",
         "<b>粗</b> 和 <script>x</script>",
         {"&lt;b&gt;粗&lt;/b&gt;", "&lt;script&gt;"},
         {"<b>", "<script>"}},
    };
    for (const RenderCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string html = render(c.markdown);
        for (const std::string& part : c.shown) {
            EXPECT_NE(html.find(part), std::string::npos) << "missing: " << part << "\n" << html;
        }
        for (const std::string& part : c.not_shown) {
            EXPECT_EQ(html.find(part), std::string::npos) << "unwanted: " << part << "\n" << html;
        }
        testing::expect_golden(c.name, QString::fromStdString(html));
    }
}

TEST(MarkdownToHtml, CrLfAndLoneCrRenderAsLf) {
    const std::string lf = "第一行\n第二行\n\n| a | b |\n| --- | --- |\n| 1 | 2 |\n(动作\n继续)";
    std::string crlf;
    std::string cr;
    for (const char c : lf) {
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        cr += c == '\n' ? '\r' : c;
    }
    ASSERT_NE(render(lf).find("<table"), std::string::npos);
    EXPECT_EQ(render(crlf), render(lf));
    EXPECT_EQ(render(cr), render(lf));
}

TEST(MarkdownToHtml, LinksTakeTheGivenColour) {
    const QString html =
        markdown_to_html(QStringLiteral("见 https://a.com"), QStringLiteral("#ff0000"));
    EXPECT_TRUE(html.contains(QStringLiteral(R"x(<span style=" color:#ff0000;">)x")))
        << html.toStdString();
}

TEST(PreserveLineBreaks, EndsProseLinesWithTwoSpaces) {
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"single break", "a\nb", "a  \nb"},
        {"blank line", "a\n\nb", "a\n\nb"},
        {"already hard", "a  \nb\\\nc", "a  \nb\\\nc"},
        {"fenced block", "a\n```\nb\nc\n```\nd\ne", "a\n```\nb\nc\n```\nd  \ne"},
        {"tilde does not close backticks", "```\na\n~~~\nb", "```\na\n~~~\nb"},
        {"longer run needed", "````\na\n```\nb\n````\nc\nd", "````\na\n```\nb\n````\nc  \nd"},
        {"indented code", "    x\n    y", "    x  \n    y"},
        {"table after text", "如下：\n| a | b |\n| --- | --- |\n| 1 | 2 |",
         "如下：\n\n| a | b |  \n| --- | --- |  \n| 1 | 2 |"},
        {"table after blank", "如下：\n\n| a | b |\n|:---:|---|",
         "如下：\n\n| a | b |  \n|:---:|---|"},
        {"no table", "如下：\n| a | b |\n| -- | -- |", "如下：  \n| a | b |  \n| -- | -- |"},
        {"cr stays on its line", "a\r\nb", "a\r  \nb"},
        {"trailing lf", "a\nb\n", "a  \nb\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(preserve_line_breaks(QString::fromStdString(c.text)).toStdString(), c.expected);
    }
}

}  // namespace
}  // namespace pet::chat_windows
