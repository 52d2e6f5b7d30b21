#include "pet/settings/responsive_action_row.h"

#include <algorithm>

#include <QtWidgets/QGridLayout>

namespace pet::settings {
namespace {

constexpr int GAP = 6;

// The minimum width, or the minimum size hint when no minimum is set.
int minimum_of(const QWidget* widget) {
    const int minimum = widget->minimumWidth();
    return minimum > 0 ? minimum : widget->minimumSizeHint().width();
}

int effective_width(const QWidget* widget) {
    return std::max(minimum_of(widget), widget->sizeHint().width());
}

int minimum_height_of(const QWidget* widget) {
    const int minimum = widget->minimumHeight();
    return minimum > 0 ? minimum : widget->minimumSizeHint().height();
}

void empty_grid(QGridLayout* grid) {
    while (grid->count() > 0) {
        delete grid->takeAt(0);
    }
}

const char* mode_name(ActionRowMode mode) {
    switch (mode) {
        case ActionRowMode::inline_:
            return "inline";
        case ActionRowMode::stacked:
            return "stacked";
        case ActionRowMode::compact:
            break;
    }
    return "compact";
}

}  // namespace

ActionRowMode action_row_mode(int width, int preferred_inline_width, int action_line_width) {
    if (width >= preferred_inline_width) {
        return ActionRowMode::inline_;
    }
    return width >= action_line_width ? ActionRowMode::stacked : ActionRowMode::compact;
}

ResponsiveActionRow::ResponsiveActionRow(QWidget* primary, std::vector<QWidget*> actions,
                                         QWidget* parent)
    : QWidget(parent), primary_(primary), actions_(std::move(actions)) {
    grid_ = new QGridLayout(this);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setHorizontalSpacing(GAP);
    grid_->setVerticalSpacing(GAP);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setProperty("responsiveMode", QStringLiteral("compact"));
    setProperty("responsiveStacked", true);
    grid_->addWidget(primary_, 0, 0);
    for (std::size_t i = 0; i < actions_.size(); ++i) {
        grid_->addWidget(actions_[i], static_cast<int>(i) + 1, 0);
    }
}

int ResponsiveActionRow::preferred_inline_width() const {
    int total = effective_width(primary_);
    for (const QWidget* action : actions_) {
        total += effective_width(action);
    }
    return total + GAP * static_cast<int>(actions_.size());
}

QSize ResponsiveActionRow::minimumSizeHint() const {
    int width = minimum_of(primary_);
    int largest_action = 0;
    int heights = minimum_height_of(primary_);
    for (const QWidget* action : actions_) {
        width = std::max(width, minimum_of(action));
        largest_action = std::max(largest_action, minimum_height_of(action));
        heights += minimum_height_of(action);
    }
    switch (mode_) {
        case ActionRowMode::inline_:
            return {width, std::max(minimum_height_of(primary_), largest_action)};
        case ActionRowMode::stacked:
            return {width,
                    minimum_height_of(primary_) + (actions_.empty() ? 0 : GAP + largest_action)};
        case ActionRowMode::compact:
            break;
    }
    return {width, heights + GAP * static_cast<int>(actions_.size())};
}

void ResponsiveActionRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    int action_line = 0;
    for (const QWidget* action : actions_) {
        action_line += std::max(action->minimumWidth(), action->sizeHint().width());
    }
    action_line += GAP * std::max(0, static_cast<int>(actions_.size()) - 1);
    const ActionRowMode mode = action_row_mode(width(), preferred_inline_width(), action_line);
    if (mode != mode_) {
        reflow(mode);
    }
}

void ResponsiveActionRow::reflow(ActionRowMode mode) {
    mode_ = mode;
    setProperty("responsiveMode", QString::fromLatin1(mode_name(mode)));
    setProperty("responsiveStacked", mode != ActionRowMode::inline_);
    empty_grid(grid_);
    const int n = static_cast<int>(actions_.size());
    for (int column = 0; column <= n; ++column) {
        grid_->setColumnStretch(column, 0);
    }
    switch (mode) {
        case ActionRowMode::compact:
            grid_->addWidget(primary_, 0, 0);
            for (int i = 0; i < n; ++i) {
                grid_->addWidget(actions_[i], i + 1, 0);
            }
            break;
        case ActionRowMode::stacked:
            grid_->addWidget(primary_, 0, 0, 1, std::max(1, n));
            for (int i = 0; i < n; ++i) {
                grid_->addWidget(actions_[i], 1, i);
            }
            break;
        case ActionRowMode::inline_:
            grid_->addWidget(primary_, 0, 0);
            for (int i = 0; i < n; ++i) {
                grid_->addWidget(actions_[i], 0, i + 1);
            }
            break;
    }
    grid_->setColumnStretch(0, 1);
    updateGeometry();
    grid_->invalidate();
}

ResponsiveToggleActionRow::ResponsiveToggleActionRow(QWidget* toggle, QWidget* detail,
                                                     QWidget* action, QWidget* parent)
    : QWidget(parent), toggle_(toggle), detail_(detail), action_(action) {
    grid_ = new QGridLayout(this);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setHorizontalSpacing(GAP);
    grid_->setVerticalSpacing(GAP);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    stacked_ = false;
    reflow(true);
}

int ResponsiveToggleActionRow::preferred_inline_width() const {
    return toggle_->sizeHint().width() + detail_->sizeHint().width() + action_->sizeHint().width() +
           2 * GAP;
}

void ResponsiveToggleActionRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const bool stacked = width() < preferred_inline_width() + 48;
    if (stacked != stacked_) {
        reflow(stacked);
    }
}

void ResponsiveToggleActionRow::reflow(bool stacked) {
    stacked_ = stacked;
    setProperty("responsiveStacked", stacked);
    empty_grid(grid_);
    for (int column = 0; column < 3; ++column) {
        grid_->setColumnStretch(column, 0);
    }
    if (stacked) {
        grid_->addWidget(toggle_, 0, 0);
        grid_->addWidget(action_, 0, 1, Qt::AlignRight);
        grid_->addWidget(detail_, 1, 0, 1, 2);
        grid_->setColumnStretch(0, 1);
    } else {
        grid_->addWidget(toggle_, 0, 0);
        grid_->addWidget(detail_, 0, 1);
        grid_->addWidget(action_, 0, 2);
        grid_->setColumnStretch(1, 1);
    }
    updateGeometry();
    grid_->invalidate();
}

}  // namespace pet::settings
