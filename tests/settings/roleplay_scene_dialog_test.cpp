// The scene card editor: its counters and save gate at the limits, and the
// cut that values() makes of texts that are over them.
#include <gtest/gtest.h>

#include <QtTest/QSignalSpy>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

#include "pet/settings/roleplay_scene_dialog.h"
#include "tests/settings/settings_test_support.h"
#include "tests/support/virtual_desktop.h"

namespace pet::settings {
namespace {

QString repeat(const QString& unit, int times) {
    QString text;
    for (int i = 0; i < times; ++i) {
        text += unit;
    }
    return text;
}

TEST(RoleplaySceneDialog, SceneAtTheLimitSavesAndOneMoreBlocksSaving) {
    // Blanks around the text do not count; "雨" is one character.
    RoleplaySceneDialog dialog(QStringLiteral("  \n") + repeat(QStringLiteral("雨"), 500) +
                               QStringLiteral("\n "));
    EXPECT_EQ(dialog.scene_counter()->text(), QStringLiteral("500/500"));
    EXPECT_FALSE(dialog.scene_counter()->styleSheet().contains("#c9362b"));
    EXPECT_TRUE(dialog.notice()->isHidden());
    EXPECT_TRUE(dialog.save_button()->isEnabled());

    dialog.scene_edit()->setPlainText(repeat(QStringLiteral("雨"), 501));
    EXPECT_EQ(dialog.scene_counter()->text(), QStringLiteral("501/500"));
    EXPECT_TRUE(dialog.scene_counter()->styleSheet().contains("#c9362b"));
    EXPECT_FALSE(dialog.notice()->isHidden());
    EXPECT_EQ(dialog.notice()->text(),
              QStringLiteral("超出上限，请删减到上限以内再保存（不会自动截断）"));
    EXPECT_FALSE(dialog.save_button()->isEnabled());

    dialog.scene_edit()->setPlainText(repeat(QStringLiteral("雨"), 500));
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    dialog.save_button()->click();
    EXPECT_EQ(accepted.count(), 1);
    EXPECT_EQ(dialog.values().first, repeat(QStringLiteral("雨"), 500));
}

TEST(RoleplaySceneDialog, CastCountsInnerNewlinesAndCharactersBeyondTheBasicPlane) {
    // 299 + newline + 300 = 600; an emoji outside the basic plane is one.
    const QString cast =
        repeat(QStringLiteral("😀"), 299) + "\n" + repeat(QStringLiteral("甲"), 300);
    RoleplaySceneDialog dialog({}, cast);
    EXPECT_EQ(dialog.cast_counter()->text(), QStringLiteral("600/600"));
    EXPECT_TRUE(dialog.save_button()->isEnabled());
    dialog.cast_edit()->setPlainText(cast + QStringLiteral("乙"));
    EXPECT_EQ(dialog.cast_counter()->text(), QStringLiteral("601/600"));
    EXPECT_FALSE(dialog.save_button()->isEnabled());
}

TEST(RoleplaySceneDialog, ValuesCutOverLongTextsAndNameWhatWasCut) {
    struct Case {
        const char* name;
        QString scene;
        QString cast;
        QString want_scene;
        QString want_cast;
        QString notice;
    };
    const QString line = repeat(QStringLiteral("人"), 199);  // 199, then 200 with its newline
    const Case cases[] = {
        {"long scene", repeat(QStringLiteral("景"), 700), QStringLiteral("阿澈：叹气"),
         repeat(QStringLiteral("景"), 499) + QStringLiteral("…"), QStringLiteral("阿澈：叹气"),
         QStringLiteral("场景描述超出 500 字，已截断并补「…」。")},
        {"first cast line too long", QStringLiteral("雨夜"), repeat(QStringLiteral("人"), 601),
         QStringLiteral("雨夜"), QString(),
         QStringLiteral("在场人物超出 600 字，已按整行截断（没有切断某一行）。")},
        {"cast cut at whole lines", repeat(QStringLiteral("景"), 501),
         line + "\n" + line + "\n" + line + "\n" + QStringLiteral("丙丁"),
         repeat(QStringLiteral("景"), 499) + QStringLiteral("…"), line + "\n" + line + "\n" + line,
         QStringLiteral("场景描述超出 500 字，已截断并补「…」。 "
                        "在场人物超出 600 字，已按整行截断（没有切断某一行）。")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoleplaySceneDialog dialog(c.scene, c.cast);
        const auto [scene, cast] = dialog.values();
        EXPECT_EQ(scene, c.want_scene);
        EXPECT_EQ(cast, c.want_cast);
        EXPECT_FALSE(dialog.notice()->isHidden());
        EXPECT_EQ(dialog.notice()->text(), c.notice);
    }
}

TEST(RoleplaySceneDialog, PictureOfTheDialog) {
    RoleplaySceneDialog dialog(QStringLiteral("雨夜的便利店"),
                               QStringLiteral("店员阿澈：总在擦同一个杯子\n猫：只在傍晚出现"));
    dialog.resize(560, 520);
    dialog.show();
    const QImage image = test::render(dialog);
    EXPECT_TRUE(image.save(QString::fromStdString(
        pet::testing::artifact_path("settings-roleplay-scene-dialog.png").string())));
}

}  // namespace
}  // namespace pet::settings
