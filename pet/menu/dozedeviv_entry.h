// The easter-egg first row of the modern context menu: a round avatar, a
// title and a small "click" hint. Clicking it closes the menu and then
// opens one more picture card.
#pragma once

#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QPixmap>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

#include "pet/base/json_dialect.h"

class QMenu;
class QWidgetAction;

namespace pet::menu {

using pet::json::Json;

inline constexpr char DEFAULT_EGG_TITLE[] = "厉害了我的鲸";
inline constexpr char DEFAULT_EGG_HINT[] = "请点击";
inline constexpr int EGG_ROW_WIDTH = 224;
inline constexpr int EGG_ROW_HEIGHT = 39;
inline constexpr int EGG_AVATAR_SIDE = 27;
inline constexpr int EGG_TITLE_WIDTH = 105;
inline constexpr int EGG_HINT_MAX_CHARS = 20;

// A text field of the easter-egg record, or `fallback` when it is missing
// or empty.
QString egg_text(const Json& config, const char* field, const char* fallback);

// A label that keeps its full text and shows it cut at the right with an
// ellipsis to its current width.
class ElidingLabel : public QLabel {
  public:
    explicit ElidingLabel(const QString& text, QWidget* parent = nullptr);
    void set_full_text(const QString& text);
    QString full_text() const { return full_text_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void refresh();
    QString full_text_;
};

// The pointer glyph with the hint beside it.
class DozedevivClickAccessory : public QWidget {
  public:
    DozedevivClickAccessory(const QString& hint, const QColor& foreground, QWidget* parent);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString hint_;
    QColor foreground_;
};

class DozedevivMenuEntry : public QWidget {
    Q_OBJECT
  public:
    DozedevivMenuEntry(QMenu* menu, Json config);
    QSize sizeHint() const override { return {EGG_ROW_WIDTH, EGG_ROW_HEIGHT}; }
    bool hovered() const { return hovered_; }
    QString title() const;

  public slots:
    // The registry calls it with a layout alias.
    void set_title(const QString& title);

  signals:
    void clicked();

  protected:
    void enterEvent(QEnterEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    bool pointer_inside() const;
    void set_hovered(bool hovered);
    void open_card_after_menu();

    Json config_;
    QMenu* menu_;
    QColor hover_;
    bool hovered_ = false;
    ElidingLabel* title_ = nullptr;
};

// The avatar: the picture's centred square in a circle of `side` logical px
// at `ratio`; the default picture when `path` does not load; a transparent
// canvas when neither does.
QPixmap round_avatar(const QString& path, int side, qreal ratio);

// The row as a widget action of `menu`, titled like the configured title.
QWidgetAction* add_dozedeviv_entry(QMenu* menu, const Json& config);

}  // namespace pet::menu
