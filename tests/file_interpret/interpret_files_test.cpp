#include <QtCore/QDir>
#include <QtCore/QFile>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "pet/file_interpret/interpret_files.h"
#include "tests/support/temp_data_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace pet::file_interpret;
using pet::ScanBudget;
using pet::json::Json;

class InterpretFiles : public pet::testing::DataDirTest {
  protected:
    QString file(const std::string& name, const std::string& bytes) {
        return QString::fromStdString(data_.write_file(name, bytes).string());
    }
    QString path(const std::string& name) const {
        return QString::fromStdString((data_.root() / name).string());
    }
};

TEST(InterpretableFile, OnlyTheLastSuffixInAnyCaseCounts) {
    const struct {
        const char* path;
        bool text;
    } cases[] = {
        {"/x/README.MD", true},     {"/x/Makefile", false},  {"/x/a.tar.log", true},
        {"/x/notes.md.png", false}, {"/x/photo.png", false}, {"/x/paper.pdf", false},
        {"/x/run.PS1", true},       {"/x/.bashrc", false},   {"/x/dir.d/file", false},
        {"/x/conf.yml", true},      {"/x/trailing.", false}, {"/x/data.Json", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_interpretable_file(QString::fromUtf8(c.path)), c.text) << c.path;
    }
}

TEST_F(InterpretFiles, CollectingKeepsExistingTextFilesOnceAndSpendsNoBudgetOnOtherSuffixes) {
    const QString a = file("a.md", "a");
    const QString b = file("b.txt", "b");
    QDir(QString::fromStdString(data_.root().string())).mkpath("folder.md");
    const QStringList dropped = {path("photo.png"), a, a, path("folder.md"), path("gone.txt"),
                                 path("paper.pdf"), b};
    EXPECT_EQ(collect_interpretable(dropped), (QStringList{a, b}));

    double now = 0.0;
    ScanBudget budget(2, 10.0, [&] { return now; });
    // The picture and the repeat cost nothing; a.md and the folder spend
    // the two files, so b.txt is refused.
    EXPECT_EQ(collect_interpretable({path("photo.png"), a, a, path("folder.md"), b}, budget),
              QStringList{a});
    EXPECT_TRUE(budget.truncated());
}

TEST_F(InterpretFiles, TheCharacterBudgetCutsTheFileThatCrossesItAndSkipsTheRest) {
    const QString first = file("first.log", std::string(150000, 'a'));
    const QString second = file("second.log", std::string(150000, 'b'));
    const QString third = file("third.log", "ccc");
    const ExtractedText text = extract_text({first, second, third});
    EXPECT_EQ(text.skipped, QStringList{"third.log"});
    const QString fence = QStringLiteral("```");
    const QString expected =
        QStringLiteral("【文件：first.log】\n") + fence + "\n" + QString(150000, 'a') + "\n" +
        fence + "\n\n" + QStringLiteral("【文件：second.log】\n") + fence + "\n" +
        QString(50000, 'b') + "\n" + QString::fromUtf8(TRUNCATION_LINE) + "\n" + fence;
    EXPECT_EQ(text.content, expected);
    // Only what the budget needs is read, not the whole second file.
    EXPECT_LT(text.bytes_read, 150000 + 50000 + 2 * 65536 + 3);

    const QString exact = file("exact.txt", "12345");
    const ExtractedText whole = extract_text({exact}, 5);
    EXPECT_FALSE(whole.content.contains(QString::fromUtf8(TRUNCATION_LINE)));
    EXPECT_TRUE(extract_text({exact}, 4).content.contains(QString::fromUtf8(TRUNCATION_LINE)));
    EXPECT_EQ(extract_text({exact}, 0).skipped, QStringList{"exact.txt"});
}

TEST_F(InterpretFiles, TextIsReadAsUtf8WithOneKindOfLineEnd) {
    const struct {
        const char* name;
        std::string bytes;
        qsizetype budget;
        QString text;
    } cases[] = {
        {"crlf.txt", "a\r\nb\rc\n", 100, QStringLiteral("a\nb\nc\n")},
        {"invalid.txt", "x\xff y", 100, QStringLiteral("x\uFFFD y")},
        // A character outside the basic plane counts once and is never cut.
        {"emoji.txt", "\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 1,
         QString::fromUtf8("\xF0\x9F\x98\x80") + "\n" + QString::fromUtf8(TRUNCATION_LINE)},
        {"cr-at-end.txt", "ab\r", 3, QStringLiteral("ab\n")},
        {"chinese.md", "文件内容", 4, QStringLiteral("文件内容")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ExtractedText read = extract_text({file(c.name, c.bytes)}, c.budget);
        const QString fence = QStringLiteral("```");
        EXPECT_EQ(read.content, QStringLiteral("【文件：%1】\n").arg(QString::fromUtf8(c.name)) +
                                    fence + "\n" + c.text + "\n" + fence);
    }
}

TEST_F(InterpretFiles, AFileThatCannotBeReadIsListedAsSkippedAndTheOthersAreRead) {
    QDir(QString::fromStdString(data_.root().string())).mkpath("folder.txt");
    const QString open = file("open.txt", "hello");
    const ExtractedText text = extract_text({path("missing.txt"), path("folder.txt"), open});
    EXPECT_EQ(text.skipped, (QStringList{"missing.txt", "folder.txt"}));
    EXPECT_TRUE(text.content.startsWith(QStringLiteral("【文件：open.txt】")));
    EXPECT_FALSE(text.content.contains(QStringLiteral("folder.txt")));
}

TEST(InterpretUserText, NamesSkippedFilesOnlyWhenThereAreAny) {
    const QString instruction = QString::fromUtf8(INTERPRET_INSTRUCTION);
    EXPECT_EQ(build_interpret_user_text("正文", {"a.md", "b.txt"}, {}),
              QStringLiteral("本次拖入的文件：a.md、b.txt\n\n正文\n\n") + instruction);
    EXPECT_EQ(build_interpret_user_text("正文", {"a.md"}, {"c.log", "d.log"}),
              QStringLiteral(
                  "本次拖入的文件：a.md\n以下文件超出预算，本次未读取：c.log、d.log\n\n正文\n\n") +
                  instruction);
    EXPECT_TRUE(build_interpret_user_text("", {}, {})
                    .startsWith(QStringLiteral("本次拖入的文件：（无）\n")));
}

TEST(InterpretSettings, TheGroupIsReadDefensively) {
    const struct {
        Json group;
        bool enabled;
        double interval;
    } cases[] = {
        {Json::object(), true, 15.0},
        {Json("not a group"), true, 15.0},
        {Json{{"enabled", false}, {"progress_interval_seconds", 30}}, false, 30.0},
        {Json{{"enabled", " OFF "}, {"progress_interval_seconds", " 7.5 "}}, false, 7.5},
        {Json{{"enabled", "no"}}, false, 15.0},
        {Json{{"enabled", "maybe"}, {"progress_interval_seconds", "soon"}}, true, 15.0},
        {Json{{"enabled", 0}, {"progress_interval_seconds", 0.001}}, true, 0.05},
        {Json{{"enabled", "yes"}, {"progress_interval_seconds", 1e9}}, true, 3600.0},
        {Json{{"progress_interval_seconds", "nan"}}, true, 15.0},
        {Json{{"progress_interval_seconds", true}}, true, 15.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.group.dump());
        EXPECT_EQ(interpret_enabled(c.group), c.enabled);
        EXPECT_DOUBLE_EQ(interpret_interval_seconds(c.group), c.interval);
    }
}

}  // namespace
