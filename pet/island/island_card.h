// The island's expanded card: ordinary child widgets laid over the panel
// the island paints below its capsule. It shows what the island hands it
// in a CardView and never measures a reading: the geometry comes with the
// view. Style sheets are set only when their text changes, and the row
// widgets are rebuilt only when the rows' structure does, so the 1 s tick
// costs a few label texts.
#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "pet/island/card_rows.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace pet::island {

struct CardView {
    std::string balance;
    std::string tier;
    std::string status;
    std::string message;  // already elided to two content widths
    int message_lines = 1;
    bool pet_visible = true;
    QColor primary;
    QColor secondary;
    QColor status_color;
    QColor accent;
    QColor divider;
    QFont primary_font;
    QFont value_font;
    QFont name_font;
    QFont aux_font;
    std::vector<CardMetricRow> rows;
    std::vector<QColor> value_colors;  // one per row
    CardGeometry geometry;
    // Rows' ids, states and notes, the fonts and the width.
    std::string signature;
};

class IslandCard : public QWidget {
    Q_OBJECT

  public:
    explicit IslandCard(QWidget* parent);
    void set_dot_painter(std::function<void(QPainter&, const QRectF&)> paint);
    void sync(const CardView& view, const CardMetrics& metrics);

    // What a test reads.
    QString balance_text() const;
    QString tier_text() const;
    QString status_text() const;
    QString message_text() const;
    QString toggle_text() const;
    int row_count() const { return static_cast<int>(rows_.size()); }
    QString row_text(int row, int column) const;
    QString row_tooltip(int row) const;
    int row_rebuilds() const { return row_rebuilds_; }
    int style_sets() const { return style_sets_; }
    bool metrics_section_visible() const;
    QPushButton* toggle_button() const { return toggle_; }
    QPushButton* chat_button() const { return chat_; }
    QPushButton* settings_button() const { return settings_; }

  signals:
    void toggle_pet_requested();
    void open_chat_requested();
    void open_settings_requested();

  private:
    struct RowWidgets {
        QWidget* row = nullptr;
        QLabel* name = nullptr;
        QLabel* value = nullptr;
        QLabel* detail = nullptr;
    };
    void apply_style(QWidget* widget, const QString& sheet);
    void apply_font(QWidget* widget, const QFont& font);
    void rebuild_rows(const CardView& view);

    QWidget* overview_ = nullptr;
    QLabel* balance_ = nullptr;
    QLabel* tier_ = nullptr;
    QWidget* status_row_ = nullptr;
    QWidget* status_dot_ = nullptr;
    QLabel* status_ = nullptr;
    QWidget* metrics_ = nullptr;
    QVBoxLayout* rows_layout_ = nullptr;
    QWidget* metrics_separator_ = nullptr;
    QWidget* message_section_ = nullptr;
    QWidget* message_separator_ = nullptr;
    QLabel* message_ = nullptr;
    QWidget* actions_ = nullptr;
    QPushButton* toggle_ = nullptr;
    QPushButton* chat_ = nullptr;
    QPushButton* settings_ = nullptr;
    std::vector<RowWidgets> rows_;
    std::string rows_signature_;
    int row_rebuilds_ = 0;
    int style_sets_ = 0;
};

}  // namespace pet::island
