// The memory manager over a real memory file: what it lists, the changes it
// makes at once, and what it says when another process holds the file.
#include <gtest/gtest.h>

#include <QtCore/QTimeZone>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "pet/base/file_lock.h"
#include "pet/chat/chat_memory.h"
#include "pet/chat/memory_entry_rules.h"
#include "pet/settings/chat_memory_dialog.h"
#include "pet/settings/modern_select.h"
#include "tests/settings/settings_test_support.h"
#include "tests/support/child_process.h"
#include "tests/support/poll_until.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_data_dir.h"
#include "tests/support/virtual_desktop.h"

namespace pet::settings {
namespace {

namespace fs = std::filesystem;
using pet::chat::ChatMemory;
using pet::testing::ChildProcess;

// args: memory file, ready marker. Holds the memory's cross-process lock
// for two seconds, longer than a change waits for it.
PET_TEST_CHILD(hold_memory_lock_two_seconds) {
    pet::FileLock lock = pet::FileLock::acquire(pet::chat::lock_path_for(args.at(0)), 10.0, 0.01);
    CHILD_CHECK(lock.held());
    std::ofstream(args.at(1)) << "held";
    std::this_thread::sleep_for(std::chrono::seconds(2));
    return 0;
}

const QDateTime START(QDate(2026, 3, 1), QTime(9, 0), QTimeZone(8 * 3600));

class ChatMemoryDialogTest : public pet::testing::DataDirTest {
  protected:
    fs::path file() const { return data_.root() / "sessions" / "cat" / "memory.json"; }

    // A store whose clock reads `days` after START.
    std::shared_ptr<ChatMemory> memory_at(int days) const {
        pet::chat::ChatMemoryOptions options;
        options.clock = [days] { return START.addDays(days); };
        return std::make_shared<ChatMemory>(file(), options);
    }

    std::string add(ChatMemory& memory, const std::string& text, const std::string& layer,
                    const std::string& source = "manual") {
        auto added = memory.add(text, source, layer);
        EXPECT_TRUE(added);
        return added ? added->first["id"].get<std::string>() : std::string();
    }

    // The widget of that name in the list as it is now: rows of earlier
    // reloads are hidden until their deferred delete, and the new ones show
    // with the next pass of the event loop.
    template <typename T>
    static T* child(QWidget& list, const QString& name) {
        QCoreApplication::processEvents();
        for (T* widget : list.findChildren<T*>(name)) {
            if (widget->isVisibleTo(&list)) {
                return widget;
            }
        }
        return nullptr;
    }

    static QString group_text(ChatMemoryDialog& dialog, const char* layer) {
        auto* header = child<QLabel>(*dialog.list(), QStringLiteral("chat-memory-group-") + layer);
        return header ? header->text() : QString();
    }

    pet::test::ScriptedDialogs boxes_;
    pet::dialogs::ScopedDialogPresenter presenter_{boxes_};
};

bool shows_empty_state(ChatMemoryDialog& dialog) {
    QCoreApplication::processEvents();
    for (QLabel* label : dialog.list()->findChildren<QLabel*>()) {
        if (label->isVisibleTo(dialog.list()) &&
            label->text().startsWith(QStringLiteral("还没有记忆。"))) {
            return true;
        }
    }
    return false;
}

TEST_F(ChatMemoryDialogTest, EmptyMemoryShowsTheEmptyStateAndOffersNoClearing) {
    ChatMemoryDialog dialog(memory_at(0));
    EXPECT_TRUE(shows_empty_state(dialog));
    EXPECT_TRUE(dialog.count_label()->text().isEmpty());
    EXPECT_FALSE(dialog.clear_button()->isEnabled());
}

TEST_F(ChatMemoryDialogTest, ListsByLayerAndMovesAnEntryAtOnce) {
    auto writer = memory_at(0);
    const std::string likes = add(*writer, "我不吃辣", "user");
    add(*writer, "我养了一只猫", "fact", "auto");
    add(*writer, "住在杭州", "fact");

    ChatMemoryDialog dialog(memory_at(0));
    dialog.show();
    EXPECT_EQ(group_text(dialog, "user"), QStringLiteral("用户偏好（1）"));
    EXPECT_EQ(group_text(dialog, "fact"), QStringLiteral("事实（2）"));
    EXPECT_EQ(dialog.count_label()->text(), QStringLiteral("共 3 条（上限 100 条 / 4000 字）"));
    EXPECT_TRUE(dialog.clear_button()->isEnabled());

    auto* select = child<ModernSelect>(
        *dialog.list(), QStringLiteral("chat-memory-layer-") + QString::fromStdString(likes));
    ASSERT_NE(select, nullptr);
    EXPECT_EQ(select->currentData().toString(), QStringLiteral("user"));
    select->setCurrentData(QStringLiteral("lesson"));

    EXPECT_TRUE(group_text(dialog, "user").isEmpty());
    EXPECT_EQ(group_text(dialog, "lesson"), QStringLiteral("教训（1）"));
    EXPECT_EQ(pet::chat::layer_of(memory_at(0)->load_grouped()["lesson"].at(0)), "lesson");
    EXPECT_TRUE(boxes_.boxes.empty());
}

TEST_F(ChatMemoryDialogTest, QuietTopicIsDimmedWithRestoreAndComesBackToTheTop) {
    auto then = memory_at(0);
    const std::string old_topic = add(*then, "上个月聊的露营计划", "topic");
    add(*memory_at(19), "新的话题：周末看展", "topic");

    ChatMemoryDialog dialog(memory_at(20));
    dialog.show();
    const QString id = QString::fromStdString(old_topic);
    auto* restore = child<QPushButton>(*dialog.list(), QStringLiteral("chat-memory-restore-") + id);
    ASSERT_NE(restore, nullptr);
    EXPECT_EQ(restore->text(), QStringLiteral("恢复"));
    EXPECT_EQ(child<ModernSelect>(*dialog.list(), QStringLiteral("chat-memory-layer-") + id),
              nullptr);

    restore->click();
    EXPECT_EQ(child<QPushButton>(*dialog.list(), QStringLiteral("chat-memory-restore-") + id),
              nullptr);
    EXPECT_NE(child<ModernSelect>(*dialog.list(), QStringLiteral("chat-memory-layer-") + id),
              nullptr);
    const auto topics = memory_at(20)->load_grouped()["topic"];
    ASSERT_EQ(topics.size(), 2u);
    EXPECT_EQ(topics.front()["id"], old_topic);
}

TEST_F(ChatMemoryDialogTest, DeletingTheLastEntryOrOneAlreadyGoneNeedsNoWarning) {
    const std::string id = add(*memory_at(0), "我不吃辣", "user");
    ChatMemoryDialog dialog(memory_at(0));
    ASSERT_TRUE(memory_at(0)->remove(id));  // another writer was first
    dialog.remove(id);
    EXPECT_TRUE(boxes_.boxes.empty());
    EXPECT_TRUE(shows_empty_state(dialog));
    EXPECT_FALSE(dialog.clear_button()->isEnabled());
}

TEST_F(ChatMemoryDialogTest, ClearingAsksFirstAndOnlyYesClears) {
    auto memory = memory_at(0);
    add(*memory, "我不吃辣", "user");
    add(*memory, "我养猫", "fact");
    ChatMemoryDialog dialog(memory);

    dialog.clear_button()->click();  // no answer: the box was closed
    ASSERT_EQ(boxes_.boxes.size(), 1u);
    EXPECT_EQ(boxes_.boxes[0].title, QStringLiteral("清空全部记忆"));
    EXPECT_EQ(boxes_.boxes[0].text, QStringLiteral("确定删除全部 2 条记忆吗？此操作不可撤销。"));
    EXPECT_EQ(boxes_.boxes[0].default_button, 1);
    EXPECT_EQ(memory->load().size(), 2u);

    boxes_.box_answers = {1};
    dialog.clear_button()->click();
    EXPECT_EQ(memory->load().size(), 2u);

    boxes_.box_answers = {0};
    dialog.clear_button()->click();
    EXPECT_TRUE(memory->load().empty());
    EXPECT_TRUE(shows_empty_state(dialog));
}

TEST_F(ChatMemoryDialogTest, AnotherProcessHoldingTheFileMakesChangesWarnAndChangeNothing) {
    auto memory = memory_at(0);
    const std::string id = add(*memory, "我不吃辣", "user");
    ChatMemoryDialog dialog(memory);
    const fs::path ready = data_.root() / "ready";
    auto holder =
        ChildProcess::start("hold_memory_lock_two_seconds", {file().string(), ready.string()});
    ASSERT_TRUE(pet::testing::poll_until([&] { return fs::exists(ready); }, 20.0));

    dialog.change_layer(id, "fact");
    ASSERT_EQ(boxes_.boxes.size(), 1u);
    EXPECT_EQ(boxes_.boxes[0].title, QStringLiteral("改层失败"));
    EXPECT_EQ(boxes_.boxes[0].text, QStringLiteral("记忆文件正被占用，请稍后再试。"));
    EXPECT_EQ(boxes_.boxes[0].icon, pet::dialogs::BoxIcon::warning);
    EXPECT_EQ(group_text(dialog, "user"), QStringLiteral("用户偏好（1）"));
    EXPECT_EQ(pet::chat::layer_of(memory->load().at(0)), "user");

    EXPECT_EQ(holder.wait_for(30.0), 0);
    dialog.change_layer(id, "fact");
    EXPECT_EQ(boxes_.boxes.size(), 1u);
    EXPECT_EQ(pet::chat::layer_of(memory->load().at(0)), "fact");
}

TEST_F(ChatMemoryDialogTest, PictureOfTheDialog) {
    add(*memory_at(0), "上个月聊的露营计划", "topic");
    auto now = memory_at(20);
    add(*now, "我不吃辣，也不喜欢香菜", "user");
    add(*now, "养了一只叫团子的橘猫", "fact", "auto");
    add(*now, "别在深夜推荐咖啡", "lesson");
    ChatMemoryDialog dialog(now);
    dialog.resize(520, 440);
    dialog.show();
    EXPECT_TRUE(test::render(dialog).save(QString::fromStdString(
        pet::testing::artifact_path("settings-chat-memory-dialog.png").string())));
}

}  // namespace
}  // namespace pet::settings
