#include "pet/settings/roleplay_scene_dialog.h"

#include <QtCore/QStringList>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "pet/base/config_value_rules.h"
#include "pet/base/text_chars.h"

namespace pet::settings {

namespace {

constexpr int SCENE_LIMIT = pet::config::ROLEPLAY_SCENE_MAX_CHARS;
constexpr int CAST_LIMIT = pet::config::ROLEPLAY_CAST_MAX_CHARS;
const char* const OVER_COLOUR = "#c9362b";
const char* const COUNT_COLOUR = "rgba(128,128,128,0.9)";

QLabel* wrapping_label(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

}  // namespace

SceneCard cut_scene_card(const QString& scene, const QString& cast) {
    SceneCard card{scene.trimmed(), cast.trimmed()};
    if (pet::text::char_count(card.scene) > SCENE_LIMIT) {
        card.scene = pet::text::left_chars(card.scene, SCENE_LIMIT - 1) + QStringLiteral("…");
        card.scene_cut = true;
    }
    if (pet::text::char_count(card.cast) > CAST_LIMIT) {
        // Whole lines only: half a person's line would describe someone else.
        QStringList kept;
        qsizetype total = 0;
        for (const QString& line : card.cast.split(QLatin1Char('\n'))) {
            const qsizetype cost = pet::text::char_count(line) + (kept.isEmpty() ? 0 : 1);
            if (total + cost > CAST_LIMIT) {
                break;
            }
            total += cost;
            kept.push_back(line);
        }
        card.cast = kept.join(QLatin1Char('\n'));
        card.cast_cut = true;
    }
    return card;
}

RoleplaySceneDialog::RoleplaySceneDialog(const QString& scene, const QString& cast, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("roleplay-scene-dialog"));
    setWindowTitle(QStringLiteral("场景卡"));
    setMinimumWidth(520);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(10);

    layout->addWidget(
        wrapping_label(QStringLiteral("场景卡决定「在哪演」，人设决定「它是谁」，两组互不影响。"
                                      "留空则只开启扮演格式，不约束设定。"),
                       this));

    layout->addWidget(new QLabel(
        QStringLiteral("场景描述（时间 / 地点 / 氛围，≤%1 字）").arg(SCENE_LIMIT), this));
    scene_edit_ = new QPlainTextEdit(this);
    scene_edit_->setMinimumHeight(100);
    scene_edit_->setPlaceholderText(
        QStringLiteral("示例：雨夜的便利店，灯管忽明忽暗，货架上只剩最后一盒草莓牛奶。"));
    scene_edit_->setPlainText(scene);
    layout->addWidget(scene_edit_);
    scene_counter_ = new QLabel(this);
    scene_counter_->setObjectName(QStringLiteral("roleplay-scene-counter"));
    layout->addWidget(scene_counter_);

    layout->addWidget(new QLabel(
        QStringLiteral("在场人物（每行一个「名字：一句辨识度描述」，≤%1 字）").arg(CAST_LIMIT),
        this));
    cast_edit_ = new QPlainTextEdit(this);
    cast_edit_->setMinimumHeight(120);
    cast_edit_->setPlaceholderText(
        QStringLiteral("示例：店员阿澈：总在擦同一个杯子，说话前先叹口气。"));
    cast_edit_->setPlainText(cast);
    layout->addWidget(cast_edit_);
    cast_counter_ = new QLabel(this);
    cast_counter_->setObjectName(QStringLiteral("roleplay-cast-counter"));
    layout->addWidget(cast_counter_);

    notice_ = wrapping_label(QString(), this);
    notice_->setObjectName(QStringLiteral("roleplay-truncation-hint"));
    notice_->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(OVER_COLOUR)));
    notice_->hide();
    layout->addWidget(notice_);

    auto* buttons = new QDialogButtonBox(this);
    save_button_ = buttons->addButton(QStringLiteral("保存"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    connect(save_button_, &QPushButton::clicked, this, [this] { save(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    connect(scene_edit_, &QPlainTextEdit::textChanged, this, [this] { refresh_counters(); });
    connect(cast_edit_, &QPlainTextEdit::textChanged, this, [this] { refresh_counters(); });
    refresh_counters();
}

void RoleplaySceneDialog::refresh_counters() {
    const auto show = [](QLabel* counter, const QString& text, int limit) {
        const qsizetype count = pet::text::char_count(text.trimmed());
        counter->setText(QStringLiteral("%1/%2").arg(count).arg(limit));
        counter->setStyleSheet(QStringLiteral("color: %1;")
                                   .arg(QLatin1String(count > limit ? OVER_COLOUR : COUNT_COLOUR)));
        return count > limit;
    };
    const bool scene_over = show(scene_counter_, scene_edit_->toPlainText(), SCENE_LIMIT);
    const bool cast_over = show(cast_counter_, cast_edit_->toPlainText(), CAST_LIMIT);
    if (scene_over || cast_over) {
        notice_->setText(QStringLiteral("超出上限，请删减到上限以内再保存（不会自动截断）"));
        notice_->show();
        save_button_->setEnabled(false);
    } else {
        notice_->hide();
        save_button_->setEnabled(true);
    }
}

std::pair<QString, QString> RoleplaySceneDialog::values() {
    const SceneCard card = cut_scene_card(scene_edit_->toPlainText(), cast_edit_->toPlainText());
    QStringList parts;
    if (card.scene_cut) {
        parts << QStringLiteral("场景描述超出 %1 字，已截断并补「…」。").arg(SCENE_LIMIT);
    }
    if (card.cast_cut) {
        parts << QStringLiteral("在场人物超出 %1 字，已按整行截断（没有切断某一行）。")
                     .arg(CAST_LIMIT);
    }
    if (!parts.isEmpty()) {
        notice_->setText(parts.join(QLatin1Char(' ')));
        notice_->show();
    }
    return {card.scene, card.cast};
}

void RoleplaySceneDialog::save() {
    const SceneCard card = cut_scene_card(scene_edit_->toPlainText(), cast_edit_->toPlainText());
    if (card.scene_cut || card.cast_cut) {
        values();  // shows what would be cut; the dialog stays open
        return;
    }
    accept();
}

}  // namespace pet::settings
