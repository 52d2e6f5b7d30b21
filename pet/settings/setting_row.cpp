#include "pet/settings/setting_row.h"

#include <algorithm>

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include "pet/settings/inline_width.h"

namespace pet::settings {

int inline_row_required_width(const InlineRowWidths& widths) {
    const int text_minimum = std::clamp(widths.title_hint, 180, 320);
    int control_width = std::max(widths.control_minimum, widths.control_hint);
    if (widths.control_inline) {
        control_width = std::max(*widths.control_inline, control_width);
    }
    return 32 + text_minimum + 18 + control_width;
}

}  // namespace pet::settings

namespace {

constexpr Qt::Alignment INLINE_CONTROL_ALIGNMENT = Qt::AlignRight | Qt::AlignVCenter;
const QString DEFAULT_PREFIX = QStringLiteral("默认：");
const QString MODIFIED_MARK = QStringLiteral("· 已修改");

void keep_place_when_hidden(QWidget* widget) {
    QSizePolicy policy = widget->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(policy);
}

QLabel* hint_styled_label(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("settingHint"));
    return label;
}

QString trimmed_end(QString text) {
    while (!text.isEmpty() && text.back().isSpace()) {
        text.chop(1);
    }
    return text;
}

}  // namespace

SettingRow::SettingRow(const QString& key, const QString& title, const QString& hint,
                       QWidget* control_widget, QWidget* parent, bool stacked)
    : QFrame(parent), control(control_widget), key_(key) {
    setFrameShape(QFrame::NoFrame);
    setObjectName(pet::settings::SETTING_ROW_PREFIX + key);
    setProperty("stackedControl", stacked);
    setProperty("responsiveStacked", stacked);

    label = new QLabel(title, this);
    label->setObjectName(QStringLiteral("settingLabel"));
    label->setWordWrap(true);
    label->setBuddy(control);
    hint_label = hint_styled_label(hint, this);
    hint_label->setWordWrap(true);
    modified_mark = hint_styled_label(MODIFIED_MARK, this);
    // The mark line keeps its place while hidden, so that nothing below it
    // moves under the pointer when a row first changes; a long default is
    // cut rather than widening the row.
    modified_mark->setMinimumWidth(1);
    keep_place_when_hidden(modified_mark);
    modified_mark->hide();
    scope_note = hint_styled_label(QString(), this);
    scope_note->setWordWrap(false);
    scope_note->hide();
    scope_separator = hint_styled_label(QStringLiteral("·"), this);
    scope_separator->hide();
    default_reset_button = new QPushButton(QStringLiteral("改回默认"), this);
    default_reset_button->setObjectName(QStringLiteral("settingDefaultReset"));
    default_reset_button->setAutoDefault(false);
    default_reset_button->setDefault(false);
    default_reset_button->setToolTip(QStringLiteral(
        "把这一项改回默认值。保存时机跟这一项自己的语义一致：即时生效的开关会立刻写入配置，"
        "其余项随设置窗关闭保存。"));
    default_reset_button->setAccessibleName(QStringLiteral("把「") + title +
                                            QStringLiteral("」改回默认值"));
    keep_place_when_hidden(default_reset_button);
    default_reset_button->hide();

    if (control->accessibleName().isEmpty()) {
        control->setAccessibleName(title);
    }
    if (!hint.isEmpty() && control->accessibleDescription().isEmpty()) {
        control->setAccessibleDescription(hint);
    }

    auto* title_line = new QHBoxLayout();
    title_line->setContentsMargins(0, 0, 0, 0);
    title_line->setSpacing(6);
    title_line->addWidget(label);
    title_line->addWidget(scope_separator);
    title_line->addWidget(scope_note);
    title_line->addStretch();
    auto* mark_line = new QHBoxLayout();
    mark_line->setContentsMargins(0, 0, 0, 0);
    mark_line->setSpacing(8);
    mark_line->addWidget(modified_mark);
    mark_line->addWidget(default_reset_button);
    mark_line->addStretch();

    if (stacked) {
        box_ = new QVBoxLayout(this);
        box_->setContentsMargins(16, 10, 16, 10);
        box_->setSpacing(0);
        box_->addLayout(title_line);
        box_->addWidget(hint_label);
        box_->addLayout(mark_line);
        box_->addSpacing(7);
        box_->addWidget(control);
        return;
    }
    box_ = new QHBoxLayout(this);
    box_->setContentsMargins(16, 10, 16, 10);
    box_->setSpacing(18);
    auto* text_column = new QVBoxLayout();
    text_column->setContentsMargins(0, 0, 0, 0);
    text_column->setSpacing(2);
    text_column->addLayout(title_line);
    text_column->addWidget(hint_label);
    text_column->addLayout(mark_line);
    text_column->addStretch();
    box_->addLayout(text_column, 1);
    box_->addWidget(control, 0, INLINE_CONTROL_ALIGNMENT);
}

void SettingRow::set_scope_note(const QString& note) {
    if (!note.isEmpty()) {
        const QString hint = trimmed_end(hint_label->text());
        if (hint.endsWith(note)) {
            hint_label->setText(trimmed_end(hint.left(hint.size() - note.size())));
        }
    }
    scope_note->setText(note);
    scope_note->setVisible(!note.isEmpty());
    scope_separator->setVisible(!note.isEmpty());
    const QString description = control->accessibleDescription();
    if (!note.isEmpty() && !description.contains(note)) {
        control->setAccessibleDescription(description + note);
    }
}

void SettingRow::set_default_state(const std::optional<QString>& default_text, bool can_reset) {
    const bool modified = default_text.has_value();
    // The default goes on the mark's own line, whose place is kept: a line
    // added to the hint would push the control down.
    const QString mark =
        modified ? MODIFIED_MARK + QStringLiteral(" · ") + DEFAULT_PREFIX + *default_text
                 : MODIFIED_MARK;
    modified_mark->setText(mark);
    modified_mark->setToolTip(modified ? mark : QString());
    modified_mark->setVisible(modified);
    default_reset_button->setVisible(modified && can_reset);
}

bool SettingRow::wanted_on_screen() const {
    return std::all_of(visibility_dependencies.begin(), visibility_dependencies.end(),
                       [](const auto& entry) { return entry.second; });
}

void SettingRow::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    if (!property("stackedControl").toBool()) {
        update_arrangement();
    }
}

void SettingRow::update_arrangement() {
    pet::settings::InlineRowWidths widths{label->sizeHint().width(), control->minimumWidth(),
                                          control->sizeHint().width(), std::nullopt};
    if (const auto* hinted = dynamic_cast<const pet::settings::InlineWidthHint*>(control)) {
        widths.control_inline = hinted->preferred_inline_width();
    }
    const bool stacked = width() < pet::settings::inline_row_required_width(widths);
    if (stacked == property("responsiveStacked").toBool()) {
        return;
    }
    setProperty("responsiveStacked", stacked);
    box_->setDirection(stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    box_->setSpacing(stacked ? 7 : 18);
    box_->setAlignment(control, stacked ? Qt::Alignment() : INLINE_CONTROL_ALIGNMENT);
    box_->invalidate();
}
