#include "pet/chat_windows/attachment_rules.h"

#include <filesystem>
#include <fstream>
#include <string>

#include <QtCore/QByteArray>

#include <gtest/gtest.h>

#include "tests/support/temp_data_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace pet::chat_windows::modern;

constexpr std::int64_t MB = 1024 * 1024;

class AttachmentRules : public pet::testing::DataDirTest {
  protected:
    // A file of `bytes` bytes (sparse: its content is never read here).
    QString sized(const std::string& name, std::int64_t bytes) {
        const fs::path path = data_.write_file("files/" + name, "");
        fs::resize_file(path, static_cast<std::uintmax_t>(bytes));
        return QString::fromStdString(path.string());
    }
    QString text(const std::string& name, const std::string& content) {
        return QString::fromStdString(data_.write_file("files/" + name, content).string());
    }
};

TEST_F(AttachmentRules, LimitsAndKindsGiveOneWarningPerRefusedFile) {
    const std::string chars_150k(150000, 'a');
    const struct {
        const char* label;
        std::vector<std::pair<std::string, std::int64_t>> current;  // sized files
        std::vector<std::pair<std::string, std::int64_t>> candidates;
        int accepted;
        std::vector<const char*> warnings;
    } cases[] = {
        {"image of exactly 10 MB", {}, {{"exact.png", MAX_IMAGE_BYTES}}, 1, {}},
        {"one byte more",
         {},
         {{"big.png", MAX_IMAGE_BYTES + 1}},
         0,
         {"图片 big.png 超过 10MB，未添加"}},
        {"8 + 8 + 8 MB",
         {},
         {{"a.png", 8 * MB}, {"b.jpg", 8 * MB}, {"c.webp", 8 * MB}},
         2,
         {"图片总大小超过 20MB，c.webp 未添加"}},
        {"total counts what is attached",
         {{"old.png", 8 * MB}, {"older.png", 8 * MB}},
         {{"c.gif", 8 * MB}},
         0,
         {"图片总大小超过 20MB，c.gif 未添加"}},
        {"pdf and Makefile",
         {},
         {{"doc.PDF", 10}, {"Makefile", 10}},
         0,
         {"暂不支持 .pdf 的文件格式（支持：文本和图片）",
          "暂不支持 Makefile 的文件格式（支持：文本和图片）"}},
        {"the kind comes before the count",
         {{"1.txt", 1},
          {"2.txt", 1},
          {"3.txt", 1},
          {"4.txt", 1},
          {"5.txt", 1},
          {"6.txt", 1},
          {"7.txt", 1},
          {"8.txt", 1},
          {"9.txt", 1},
          {"10.txt", 1}},
         {{"x.pdf", 1}, {"11.md", 1}},
         0,
         {"暂不支持 .pdf 的文件格式（支持：文本和图片）", "附件最多 10 个，11.md 未添加"}},
    };
    for (const auto& c : cases) {
        QStringList current;
        for (const auto& [name, bytes] : c.current)
            current << sized(std::string(c.label) + "-" + name, bytes);
        QStringList candidates;
        for (const auto& [name, bytes] : c.candidates) {
            const fs::path dir = data_.root() / "files" / c.label;
            fs::create_directories(dir);
            const fs::path path = dir / name;
            std::ofstream(path).close();
            fs::resize_file(path, static_cast<std::uintmax_t>(bytes));
            candidates << QString::fromStdString(path.string());
        }
        const AttachmentAdditions result = validate_attachment_additions(current, candidates);
        EXPECT_EQ(result.accepted.size(), c.accepted) << c.label;
        QStringList expected;
        for (const char* warning : c.warnings)
            expected << QString::fromUtf8(warning);
        EXPECT_EQ(result.warnings, expected) << c.label;
    }
}

TEST_F(AttachmentRules, TextCharactersAreCountedAcrossFiles) {
    const QString first = text("first.txt", std::string(150000, 'a'));
    const QString second = text("second.md", std::string(150000, 'b'));
    const QString huge = text("huge.log", std::string(200001, 'c'));
    // Characters, not bytes: 100000 three-byte characters count 100000.
    std::string chinese;
    for (int i = 0; i < 100000; ++i)
        chinese += "字";
    const QString wide = text("wide.txt", chinese);

    const auto both = validate_attachment_additions({}, {first, second});
    EXPECT_EQ(both.accepted, QStringList{first});
    EXPECT_EQ(both.warnings,
              QStringList{QStringLiteral("文本总长超过 20 万字符，second.md 未添加")});
    EXPECT_EQ(validate_attachment_additions({}, {huge}).accepted.size(), 0);
    EXPECT_EQ(validate_attachment_additions({first}, {wide}).accepted.size(), 0);
    EXPECT_EQ(validate_attachment_additions({}, {wide}).accepted, QStringList{wide});
}

TEST_F(AttachmentRules, RepeatsFoldersAndMissingPathsAreSkippedSilently) {
    const QString note = text("note.txt", "hi");
    fs::create_directories(data_.root() / "files" / "folder");
    const QString folder = QString::fromStdString((data_.root() / "files" / "folder").string());
    const fs::path link = data_.root() / "files" / "link.txt";
    fs::create_symlink(note.toStdString(), link);
    const auto result = validate_attachment_additions(
        {note},
        {note, folder, QStringLiteral("/no/such/file.txt"), QString::fromStdString(link.string())});
    EXPECT_TRUE(result.accepted.isEmpty());
    EXPECT_TRUE(result.warnings.isEmpty());
    // Relative and linked paths come back absolute and resolved.
    EXPECT_EQ(validate_attachment_additions({}, {QString::fromStdString(link.string())}).accepted,
              QStringList{note});
}

TEST(AttachmentFence, LongerThanAnyBacktickRunInside) {
    const struct {
        const char* content;
        const char* fence;
    } cases[] = {{"plain", "```"},
                 {"`inline` and ``two``", "```"},
                 {"```cpp\nint x;\n```", "````"},
                 {"a ````` b", "``````"}};
    for (const auto& c : cases)
        EXPECT_EQ(code_fence_for(QString::fromUtf8(c.content)), QString::fromUtf8(c.fence))
            << c.content;
}

TEST_F(AttachmentRules, PromptFencesContentsWithinTheBudget) {
    const QString readme = text("README.md", "# 标题\n```sh\nmake\n```\n");
    const QString image = sized("shot.png", 10);
    const QString prompt = attachment_prompt_text({readme, image});
    EXPECT_EQ(prompt, QStringLiteral("附件：README.md（text/markdown）\n````\n# 标题\n```sh\nmake\n"
                                     "```\n\n````\n\n附件：shot.png（image/png）"));

    // A file that grew after it was attached is cut so that all contents
    // stay within the budget; a later one gets an empty block.
    const QString big = text("big.txt", std::string(MAX_TEXT_TOTAL_CHARS + 500, 'q'));
    const QString late = text("late.txt", "never");
    const QString cut = attachment_prompt_text({big, late});
    EXPECT_TRUE(cut.endsWith(QStringLiteral("附件：late.txt（text/plain）\n```\n\n```")));
    EXPECT_EQ(cut.count(QLatin1Char('q')), MAX_TEXT_TOTAL_CHARS);
    EXPECT_TRUE(attachment_prompt_text({}).isEmpty());
}

TEST_F(AttachmentRules, ImagePartsAreDataAddressesAndEverySkipIsTold) {
    const QString png = text("dot.png", "\x89PNG-bytes");
    const QString big = sized("big.jpg", MAX_IMAGE_BYTES + 1);
    const QString gone = text("gone.png", "x");
    fs::remove(gone.toStdString());
    const QString notes = text("notes.txt", "text is not an image part");
    const ImageParts images = image_parts_of({png, big, gone, notes});
    ASSERT_EQ(images.parts.size(), 1u);
    EXPECT_EQ(images.parts[0]["type"], "image_url");
    EXPECT_EQ(images.parts[0]["image_url"]["url"].get<std::string>(),
              "data:image/png;base64," + QByteArray("\x89PNG-bytes").toBase64().toStdString());
    EXPECT_EQ(images.skipped_notices,
              (QStringList{QStringLiteral("图片 big.jpg 超过 10MB，未包含在消息中"),
                           QStringLiteral("图片 gone.png 已不存在，未包含在消息中")}));
}

// An image is encoded as it is read: a file of many reads, its last one
// short, gives the address of its whole bytes.
TEST_F(AttachmentRules, ALargerImageIsEncodedWhole) {
    std::string bytes(200001, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 7919) >> 3);
    const QString photo = text("photo.webp", bytes);
    const ImageParts images = image_parts_of({photo});
    ASSERT_EQ(images.parts.size(), 1u);
    EXPECT_EQ(
        images.parts[0]["image_url"]["url"].get<std::string>(),
        "data:image/webp;base64," + QByteArray::fromStdString(bytes).toBase64().toStdString());
}

TEST(AttachmentImages, DataAddressIsStandardBase64WithPadding) {
    const char raw[] = "\x00\xff\x10 binary\xfe";
    const std::string bytes(raw, sizeof raw - 1);
    for (std::size_t length = 0; length <= bytes.size(); ++length) {
        const std::string part = bytes.substr(0, length);
        const QByteArray expected =
            QByteArray::fromRawData(part.data(), static_cast<qsizetype>(part.size())).toBase64();
        EXPECT_EQ(data_url_of("image/gif", part), "data:image/gif;base64," + expected.toStdString())
            << length;
    }
}

TEST(PastedText, ImageFileNamesAreNotRealText) {
    const struct {
        const char* text;
        bool real;
    } cases[] = {
        {"", false},         {"C:\\tmp\\shot.jpg", false},
        {"shot.PNG", false}, {"/home/me/Pictures/a.b.webp", false},
        {".png", true},      {"第一行\n第二行", true},
        {"看看这个", true},  {"report.pdf", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(looks_like_real_text(QString::fromUtf8(c.text)), c.real) << c.text;
    EXPECT_TRUE(looks_like_real_text(QString(261, QLatin1Char('a')) + QStringLiteral(".png")));
}

}  // namespace
