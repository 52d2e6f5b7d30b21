// How one quick-launch entry looks in the editor's list: the list draws
// the check box and the icon; this row, transparent to the mouse so that
// ticking, selecting and dragging stay with the list, draws the name over
// a detail line.
#pragma once

#include <QtGui/QIcon>
#include <QtWidgets/QWidget>

class QLabel;
class QListWidgetItem;

namespace pet::settings {

inline constexpr int QUICK_LAUNCH_ICON_SIZE = 22;

struct QuickLaunchEntry {
    QString name;
    QString path;
    // "application" or "default_browser".
    QString kind;
    bool is_browser() const { return kind == QLatin1String("default_browser"); }
};

class QuickLaunchItemRow : public QWidget {
    Q_OBJECT
  public:
    QuickLaunchItemRow(const QuickLaunchEntry& entry, QWidget* parent = nullptr);
    QLabel* name_label;
    QLabel* detail_label;
};

// The list entry's icon, tool tip and height for `list`; the vector icons
// are remembered for a theme change.
void dress_quick_launch_item(QListWidgetItem* item, const QuickLaunchEntry& entry, QWidget* list);

}  // namespace pet::settings
