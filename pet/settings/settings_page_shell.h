// The frame of one settings page: a header as wide as the scrolled
// content (at most the reading width) over a scroll area, and the list
// that pairs sidebar item i with page i of the page stack.
#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

class QListWidget;
class QScrollArea;
class QStackedWidget;

namespace pet::settings {

inline constexpr int CONTENT_READING_MAX_WIDTH = 800;
// The page builder's left (30) and right (28) margins.
inline constexpr int PAGE_SIDE_MARGINS = 58;

// The header's width: the viewport's when it is laid out, else the
// shell's less the page margins; capped at the content's maximum width.
int page_header_width(int content_max_width, int viewport_width, int shell_width);

class SettingsPageShell : public QWidget {
    Q_OBJECT
  public:
    explicit SettingsPageShell(int content_max_width, QWidget* parent = nullptr);
    int content_max_width() const { return content_max_width_; }

    // The page header; the page builder sets it.
    QPointer<QWidget> heading_host;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void fit_header();

    int content_max_width_;
    QPointer<QScrollArea> scroll_;
};

// A page titled `title` with `content` in its scroll area, framed at most
// `contentMaxWidth` (when the content sets it) or 800 px wide.
SettingsPageShell* page_shell(const QString& title, QWidget* content);
// The same page made inside `parent` from the start: a page built inside a
// styled window is polished once there instead of again when it moves in.
SettingsPageShell* page_shell(const QString& title, QWidget* content, QWidget* parent);

// The sidebar and the page stack of a settings window, kept in step.
class SettingsPageList {
  public:
    SettingsPageList(QListWidget* sidebar, QStackedWidget* pages);
    void add_page(const QString& label, const QString& icon_name, QWidget* page);
    // Selects the first item whose text is the trimmed label; false, and
    // nothing changes, when there is none.
    bool select_page(const QString& label);

  private:
    QListWidget* sidebar_;
    QStackedWidget* pages_;
};

}  // namespace pet::settings
