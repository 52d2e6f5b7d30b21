// Rows of one control and its actions that reflow as their width shrinks:
// a primary control with action buttons (inline, stacked or compact), and
// a switch with a detail editor and one trailing action.
#pragma once

#include <vector>

#include <QtWidgets/QWidget>

#include "pet/settings/inline_width.h"

class QGridLayout;

namespace pet::settings {

enum class ActionRowMode { inline_, stacked, compact };

// "inline" when everything fits on one line, "stacked" when the actions
// fit on a line of their own, else "compact".
ActionRowMode action_row_mode(int width, int preferred_inline_width, int action_line_width);

class ResponsiveActionRow : public QWidget, public InlineWidthHint {
    Q_OBJECT
  public:
    ResponsiveActionRow(QWidget* primary, std::vector<QWidget*> actions, QWidget* parent = nullptr);
    int preferred_inline_width() const override;
    QSize minimumSizeHint() const override;
    ActionRowMode mode() const { return mode_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void reflow(ActionRowMode mode);

    QWidget* primary_;
    std::vector<QWidget*> actions_;
    QGridLayout* grid_;
    ActionRowMode mode_ = ActionRowMode::compact;
};

class ResponsiveToggleActionRow : public QWidget, public InlineWidthHint {
    Q_OBJECT
  public:
    ResponsiveToggleActionRow(QWidget* toggle, QWidget* detail, QWidget* action,
                              QWidget* parent = nullptr);
    int preferred_inline_width() const override;
    bool stacked() const { return stacked_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void reflow(bool stacked);

    QWidget* toggle_;
    QWidget* detail_;
    QWidget* action_;
    QGridLayout* grid_;
    bool stacked_ = true;
};

}  // namespace pet::settings
