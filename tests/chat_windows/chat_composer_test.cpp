#include "pet/chat_windows/chat_composer.h"

#include <filesystem>
#include <functional>

#include <sys/stat.h>

#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QImage>
#include <QtGui/QInputMethodEvent>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

#include "pet/chat_windows/attachment_chip.h"
#include "pet/chat_windows/attachment_text_edit.h"
#include "pet/chat_windows/clipboard_image_cache.h"
#include "pet/dialogs/dialog_presenter.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_data_dir.h"
#include "tests/support/virtual_desktop.h"

namespace {

namespace fs = std::filesystem;
using namespace pet::chat_windows::modern;

QImage small_image() {
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    return image;
}

bool is_paste_file(const QString& path) {
    return QFileInfo(path).fileName().startsWith(QStringLiteral("paste-")) &&
           path.endsWith(QStringLiteral(".png")) && QFileInfo::exists(path);
}

class Composer : public pet::testing::DataDirTest {
  protected:
    QString file(const std::string& name, const std::string& content = "x") {
        return QString::fromStdString(data_.write_file("files/" + name, content).string());
    }
    QStringList notices;
    ChatComposer composer;
    void SetUp() override {
        QObject::connect(&composer, &ChatComposer::notice,
                         [this](const QString& text) { notices << text; });
    }
};

TEST_F(Composer, PasteAttachesImagesAndFilesButKeepsRealText) {
    const QString own = file("notes.txt");
    const QString picture = file("picture.png");
    enum class Expect { image, own_file, text };
    const struct {
        const char* label;
        bool image;
        const char* text;  // nullptr: no text
        bool local_url;
        Expect expect;
    } cases[] = {
        {"bare image", true, nullptr, false, Expect::image},
        {"image beside a Windows path", true, "C:\\tmp\\shot.jpg", false, Expect::image},
        {"image beside its file name", true, "shot.PNG", false, Expect::image},
        {"image with a dot-only name", true, ".png", false, Expect::text},
        {"image with two lines", true, "第一行\n第二行", false, Expect::text},
        // Qt gives the link's path as the text: an image's name is no real text.
        {"image wins over a link to an image file", true, nullptr, true, Expect::image},
        {"real text wins over the image, the link attaches", true, "看这个", true,
         Expect::own_file},
        {"a file link", false, nullptr, true, Expect::own_file},
        {"plain text", false, "你好", false, Expect::text},
    };
    for (const auto& c : cases) {
        composer.clear_attachments();
        composer.input()->clear();
        QMimeData data;
        if (c.image)
            data.setImageData(small_image());
        if (c.text)
            data.setText(QString::fromUtf8(c.text));
        if (c.local_url)
            data.setUrls({QUrl::fromLocalFile(c.expect == Expect::image ? picture : own)});
        composer.input()->insertFromMimeData(&data);
        const QStringList& paths = composer.attachment_paths();
        switch (c.expect) {
            case Expect::image:
                ASSERT_EQ(paths.size(), 1) << c.label;
                EXPECT_TRUE(is_paste_file(paths[0])) << c.label;
                EXPECT_TRUE(composer.input()->toPlainText().isEmpty()) << c.label;
                break;
            case Expect::own_file:
                EXPECT_EQ(paths, QStringList{own}) << c.label;
                break;
            case Expect::text:
                EXPECT_TRUE(paths.isEmpty()) << c.label;
                EXPECT_EQ(composer.input()->toPlainText(), QString::fromUtf8(c.text)) << c.label;
                break;
        }
    }
}

// Drops prefer the files, where a paste prefers the image.
class DropProbe : public AttachmentTextEdit {
  public:
    using AttachmentTextEdit::dropEvent;
};

TEST_F(Composer, DroppedFilesWinOverADroppedImage) {
    const QString own = file("drop.md");
    DropProbe input;
    QStringList dropped;
    QObject::connect(&input, &AttachmentTextEdit::files_dropped,
                     [&](const QStringList& paths) { dropped = paths; });
    QMimeData both;
    both.setImageData(small_image());
    both.setUrls({QUrl::fromLocalFile(own)});
    QDropEvent drop_both(QPointF(5, 5), Qt::CopyAction, &both, Qt::LeftButton, Qt::NoModifier);
    input.dropEvent(&drop_both);
    EXPECT_EQ(dropped, QStringList{own});

    QMimeData image_only;
    image_only.setImageData(small_image());
    QDropEvent drop_image(QPointF(5, 5), Qt::CopyAction, &image_only, Qt::LeftButton,
                          Qt::NoModifier);
    input.dropEvent(&drop_image);
    ASSERT_EQ(dropped.size(), 1);
    EXPECT_TRUE(is_paste_file(dropped[0]));
}

TEST_F(Composer, EnterSendsExceptWhileAnInputMethodComposes) {
    int sends = 0;
    QObject::connect(&composer, &ChatComposer::send_requested, [&] { ++sends; });
    auto* input = composer.input();
    const auto press = [&](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(input, &event);
    };
    const auto input_method = [&](const QString& preedit, const QString& commit) {
        QInputMethodEvent event(preedit, {});
        event.setCommitString(commit);
        QApplication::sendEvent(input, &event);
    };
    const struct {
        const char* label;
        std::function<void()> before;
        int key;
        Qt::KeyboardModifiers modifiers;
        int sends;
        bool composing;
    } cases[] = {
        {"plain Enter", [] {}, Qt::Key_Return, Qt::NoModifier, 1, false},
        {"keypad Enter", [] {}, Qt::Key_Enter, Qt::KeypadModifier, 1, false},
        {"Ctrl+Enter", [] {}, Qt::Key_Return, Qt::ControlModifier, 1, false},
        {"Alt+Enter", [] {}, Qt::Key_Return, Qt::AltModifier, 1, false},
        {"Shift+Enter", [] {}, Qt::Key_Return, Qt::ShiftModifier, 0, false},
        {"while composing", [&] { input_method(QStringLiteral("ni"), {}); }, Qt::Key_Return,
         Qt::NoModifier, 0, true},
        {"after the commit", [&] { input_method({}, QStringLiteral("你")); }, Qt::Key_Return,
         Qt::NoModifier, 1, false},
    };
    for (const auto& c : cases) {
        sends = 0;
        c.before();
        EXPECT_EQ(composer.composing(), c.composing) << c.label;
        press(c.key, c.modifiers);
        EXPECT_EQ(sends, c.sends) << c.label;
    }
    // Shift+Enter reached the input as a line break.
    EXPECT_TRUE(input->toPlainText().contains(QLatin1Char('\n')));
}

TEST_F(Composer, SendButtonFollowsTextAttachmentsAndBusy) {
    auto* send = composer.send();
    EXPECT_FALSE(send->isEnabled());
    composer.input()->setPlainText(QStringLiteral("   "));
    EXPECT_FALSE(send->isEnabled());
    composer.input()->setPlainText(QStringLiteral("hi"));
    EXPECT_TRUE(send->isEnabled());
    composer.input()->clear();
    composer.add_attachments({file("only.txt")});
    EXPECT_TRUE(send->isEnabled());
    composer.clear_attachments();
    EXPECT_FALSE(send->isEnabled());

    composer.set_busy(true);
    EXPECT_TRUE(send->isEnabled());
    EXPECT_EQ(send->toolTip(), QStringLiteral("停止"));
    EXPECT_TRUE(send->property("busy").toBool());
    int sends = 0;
    QObject::connect(&composer, &ChatComposer::send_requested, [&] { ++sends; });
    send->click();
    EXPECT_EQ(sends, 1);
    composer.set_busy(false);
    EXPECT_EQ(send->toolTip(), QStringLiteral("发送"));
    EXPECT_FALSE(send->isEnabled());
}

TEST_F(Composer, ChooserGoesThroughThePresenterAndWarningsShowAsOneNotice) {
    pet::test::ScriptedDialogs dialogs;
    pet::dialogs::ScopedDialogPresenter scoped(dialogs);
    const QString a = file("a.txt");
    const QString pdf = file("b.pdf");
    dialogs.paths_answers.push_back({a, pdf, QStringLiteral("Makefile")});
    composer.choose_attachments();
    ASSERT_EQ(dialogs.file_requests.size(), 1u);
    EXPECT_EQ(dialogs.file_requests[0].title, QStringLiteral("选择附件"));
    EXPECT_TRUE(dialogs.file_requests[0].filter.startsWith(QStringLiteral("支持的文件 (*.txt")));
    EXPECT_TRUE(dialogs.file_requests[0].filter.endsWith(QStringLiteral(";;所有文件 (*)")));
    EXPECT_EQ(composer.attachment_paths(), QStringList{a});
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0], QStringLiteral("暂不支持 .pdf 的文件格式（支持：文本和图片）"));
    EXPECT_EQ(composer.hint()->text(), notices[0]);

    const QString makefile = file("Makefile");
    const QString pdf2 = file("c.pdf");
    composer.add_attachments({makefile, pdf2});
    EXPECT_EQ(notices.back(), QStringLiteral("暂不支持 Makefile 的文件格式（支持：文本和图片）；"
                                             "暂不支持 .pdf 的文件格式（支持：文本和图片）"));

    // A cancelled chooser adds nothing.
    composer.choose_attachments();
    EXPECT_EQ(composer.attachment_paths(), QStringList{a});
}

TEST_F(Composer, OnlyPastedImagesAreDeletedWithTheirChips) {
    const QString own = file("mine.png", "not really a png");
    QMimeData data;
    data.setImageData(small_image());
    composer.input()->insertFromMimeData(&data);
    composer.add_attachments({own});
    ASSERT_EQ(composer.attachment_paths().size(), 2);
    const QString pasted = composer.attachment_paths()[0];

    // Chips replaced by a rebuild go with the deferred deletes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto chips = composer.findChildren<AttachmentChip*>();
    ASSERT_EQ(chips.size(), 2);
    for (AttachmentChip* chip : chips)
        chip->remove_button()->click();
    EXPECT_TRUE(composer.attachment_paths().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(pasted));
    EXPECT_TRUE(QFileInfo::exists(own));

    composer.input()->insertFromMimeData(&data);
    composer.add_attachments({own});
    const QString pasted_again = composer.attachment_paths()[0];
    composer.clear_attachments();
    EXPECT_FALSE(QFileInfo::exists(pasted_again));
    EXPECT_TRUE(QFileInfo::exists(own));
}

TEST_F(Composer, AnAttachmentGoneBeforeSendingIsToldAndLeftOut) {
    const QString a = file("a.png", "aaaa");
    const QString b = file("b.png", "bbbb");
    const QString notes = file("notes.txt", "secret plan");
    composer.add_attachments({a, b, notes});
    fs::remove(b.toStdString());
    fs::remove(notes.toStdString());
    const auto parts = composer.image_payloads();
    EXPECT_EQ(parts.size(), 1u);
    EXPECT_EQ(notices.back(), QStringLiteral("图片 b.png 已不存在，未包含在消息中"));
    EXPECT_TRUE(composer.attachment_prompt().endsWith(
        QStringLiteral("附件：notes.txt（text/plain）\n```\n[读取失败]\n```")));
    EXPECT_EQ(notices.back(), QStringLiteral("附件 notes.txt 读取失败，内容未包含在消息中"));
}

TEST_F(Composer, RendersChipsForReview) {
    QImage photo(60, 40, QImage::Format_RGB32);
    photo.fill(QColor(80, 150, 220));
    const QString png = QString::fromStdString((data_.root() / "photo.png").string());
    ASSERT_TRUE(photo.save(png));
    composer.add_attachments({png, file("readme.md", "# hi"), file("data.json", "{}")});
    composer.input()->setPlainText(QStringLiteral("帮我看看这几个文件"));
    composer.setStyleSheet(
        QStringLiteral("#chat-composer { background: white; }"
                       "#attachment-chip { border: 1px solid #ccc; "
                       "border-radius: 8px; }"));
    composer.resize(640, composer.sizeHint().height());
    const QImage shot = composer.grab().toImage();
    EXPECT_TRUE(shot.save(
        QString::fromStdString(pet::testing::artifact_path("chat_composer_chips.png").string())));
}

}  // namespace
