#include "pet/island/island_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "pet/island/agent_status.h"

namespace pet::island {

namespace {

QString qtext(const std::string& text) {
    return QString::fromStdString(text);
}

QString color_sheet(const QColor& color) {
    return "color: " + color.name(QColor::HexRgb) + ";";
}

QString rgba(const QColor& color, double alpha) {
    return QString("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(alpha);
}

// Paints the island's status dot; the island supplies the painting.
class CardStatusDot final : public QWidget {
  public:
    explicit CardStatusDot(QWidget* parent) : QWidget(parent) {
        setFixedSize(STATUS_DOT_SIZE_PX, STATUS_DOT_SIZE_PX);
    }
    std::function<void(QPainter&, const QRectF&)> paint;

  protected:
    void paintEvent(QPaintEvent*) override {
        if (!paint) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paint(painter, QRectF(0, 0, STATUS_DOT_SIZE_PX, STATUS_DOT_SIZE_PX));
    }
};

class CardSeparator final : public QWidget {
  public:
    explicit CardSeparator(QWidget* parent) : QWidget(parent) { setFixedHeight(CARD_SEPARATOR_PX); }
    void set_color(const QColor& color) {
        if (color != color_) {
            color_ = color;
            update();
        }
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), color_);
    }

  private:
    QColor color_;
};

// A section: top margin, separator and gap when it has a head.
QVBoxLayout* section(QWidget* widget, QWidget** separator) {
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, CARD_SECTION_GAP, 0, 0);
    layout->setSpacing(0);
    if (separator != nullptr) {
        *separator = new CardSeparator(widget);
        layout->addWidget(*separator);
        layout->addSpacing(CARD_SECTION_GAP);
    }
    return layout;
}

}  // namespace

IslandCard::IslandCard(QWidget* parent) : QWidget(parent) {
    setObjectName("dynamic-island-card");
    setStyleSheet("background: transparent;");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(CARD_MARGIN_X, CARD_MARGIN_TOP, CARD_MARGIN_X, CARD_MARGIN_BOTTOM);
    layout->setSpacing(0);

    overview_ = new QWidget(this);
    auto* overview = new QVBoxLayout(overview_);
    overview->setContentsMargins(0, 0, 0, 0);
    overview->setSpacing(CARD_LINE_GAP);
    balance_ = new QLabel(overview_);
    tier_ = new QLabel(overview_);
    status_row_ = new QWidget(overview_);
    auto* status = new QHBoxLayout(status_row_);
    status->setContentsMargins(0, 0, 0, 0);
    status->setSpacing(CARD_STATUS_GAP);
    status_dot_ = new CardStatusDot(status_row_);
    status_ = new QLabel(status_row_);
    status->addWidget(status_dot_, 0, Qt::AlignVCenter);
    status->addWidget(status_, 0, Qt::AlignVCenter);
    status->addStretch(1);
    overview->addWidget(balance_);
    overview->addWidget(tier_);
    overview->addWidget(status_row_);
    layout->addWidget(overview_);

    metrics_ = new QWidget(this);
    rows_layout_ = section(metrics_, &metrics_separator_);
    layout->addWidget(metrics_);

    message_section_ = new QWidget(this);
    QVBoxLayout* message = section(message_section_, &message_separator_);
    message_ = new QLabel(message_section_);
    message_->setWordWrap(true);
    message_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    message->addWidget(message_);
    layout->addWidget(message_section_);

    actions_ = new QWidget(this);
    QVBoxLayout* actions = section(actions_, nullptr);
    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(CARD_COLUMN_GAP);
    // Readings, balances and replies are shown as text, never as markup.
    for (QLabel* label : {balance_, tier_, status_, message_}) {
        label->setTextFormat(Qt::PlainText);
    }
    toggle_ = new QPushButton(QStringLiteral("显隐桌宠"), actions_);
    chat_ = new QPushButton(QStringLiteral("聊天"), actions_);
    settings_ = new QPushButton(QStringLiteral("设置"), actions_);
    for (QPushButton* button : {toggle_, chat_, settings_}) {
        button->setFixedHeight(CARD_BUTTON_H);
        button->setFocusPolicy(Qt::NoFocus);
        button->setCursor(Qt::PointingHandCursor);
        buttons->addWidget(button);
    }
    actions->addLayout(buttons);
    layout->addWidget(actions_);
    connect(toggle_, &QPushButton::clicked, this, &IslandCard::toggle_pet_requested);
    connect(chat_, &QPushButton::clicked, this, &IslandCard::open_chat_requested);
    connect(settings_, &QPushButton::clicked, this, &IslandCard::open_settings_requested);
    hide();
}

void IslandCard::set_dot_painter(std::function<void(QPainter&, const QRectF&)> paint) {
    static_cast<CardStatusDot*>(status_dot_)->paint = std::move(paint);
}

void IslandCard::apply_style(QWidget* widget, const QString& sheet) {
    // Setting a style sheet always re-polishes, and the tick runs each second.
    if (widget->styleSheet() != sheet) {
        widget->setStyleSheet(sheet);
        ++style_sets_;
    }
}

void IslandCard::apply_font(QWidget* widget, const QFont& font) {
    if (widget->font() != font) {
        widget->setFont(font);
    }
}

void IslandCard::sync(const CardView& view, const CardMetrics& metrics) {
    const CardGeometry& g = view.geometry;
    apply_font(balance_, view.primary_font);
    for (QWidget* label : {static_cast<QWidget*>(tier_), static_cast<QWidget*>(status_),
                           static_cast<QWidget*>(message_)}) {
        apply_font(label, view.aux_font);
    }
    apply_style(balance_, color_sheet(view.primary));
    apply_style(tier_, color_sheet(view.secondary));
    apply_style(message_, color_sheet(view.secondary));
    apply_style(status_, color_sheet(view.status_color));
    const QString button_sheet =
        QString(
            "QPushButton { color: %1; background: %2; border: 1px solid %3; "
            "border-radius: 14px; padding: 4px 12px; }"
            "QPushButton:hover { background: %4; border: 1px solid %5; }"
            "QPushButton:pressed { background: %6; }")
            .arg(view.primary.name(QColor::HexRgb), rgba(view.accent, 0.10),
                 rgba(view.accent, 0.45), rgba(view.accent, 0.20), rgba(view.accent, 0.70),
                 rgba(view.accent, 0.30));
    for (QPushButton* button : {toggle_, chat_, settings_}) {
        apply_font(button, view.name_font);
        apply_style(button, button_sheet);
    }
    const QString toggle =
        view.pet_visible ? QStringLiteral("隐藏桌宠") : QStringLiteral("显示桌宠");
    if (toggle_->text() != toggle) {
        toggle_->setText(toggle);
    }
    const auto set_text = [](QLabel* label, const QString& text) {
        if (label->text() != text) {
            label->setText(text);
        }
    };
    set_text(balance_, qtext(view.balance));
    set_text(tier_, qtext(view.tier));
    set_text(status_, qtext(view.status));
    set_text(message_, qtext(view.message));

    if (view.signature != rows_signature_) {
        rebuild_rows(view);
    }
    const QColor detail_color(view.secondary.red(), view.secondary.green(), view.secondary.blue(),
                              static_cast<int>(std::nearbyint(view.secondary.alpha() * 0.7)));
    for (std::size_t i = 0; i < rows_.size() && i < view.rows.size(); ++i) {
        const CardMetricRow& row = view.rows[i];
        const RowWidgets& widgets = rows_[i];
        set_text(widgets.name, qtext(elide_to_width(row.name, g.name_w, metrics.name)));
        set_text(widgets.value, qtext(elide_to_width(row.value, g.value_w, metrics.value)));
        const std::string detail =
            !wider_than(row.detail(), g.detail_w, metrics.aux)
                ? row.detail()
                : elide_to_width(row.detail_short(), g.detail_w, metrics.aux);
        set_text(widgets.detail, qtext(detail));
        apply_style(widgets.name, color_sheet(view.secondary));
        apply_style(widgets.value, color_sheet(i < view.value_colors.size() ? view.value_colors[i]
                                                                            : view.primary));
        // The alpha is carried by the sheet, so rgba() rather than a name.
        apply_style(widgets.detail, "color: " + rgba(detail_color, detail_color.alphaF()) + ";");
        const QString hint = qtext(row.hint);
        for (QLabel* label : {widgets.value, widgets.detail}) {
            if (label->toolTip() != hint) {
                label->setToolTip(hint);
                label->setAccessibleDescription(hint);
            }
        }
    }

    static_cast<CardSeparator*>(metrics_separator_)->set_color(view.divider);
    static_cast<CardSeparator*>(message_separator_)->set_color(view.divider);
    overview_->setFixedHeight(g.overview);
    balance_->setFixedHeight(metrics.primary.height().value_or(0));
    tier_->setFixedHeight(metrics.aux.height().value_or(0));
    status_row_->setFixedHeight(std::max(metrics.aux.height().value_or(0), STATUS_DOT_SIZE_PX));
    metrics_->setFixedHeight(std::max(1, g.metrics));
    metrics_->setVisible(!view.rows.empty());
    message_section_->setFixedHeight(g.message);
    message_->setFixedHeight(view.message_lines *
                             metrics.aux.line_spacing().value_or(metrics.aux.height().value_or(0)));
    actions_->setFixedHeight(g.actions);
    status_dot_->update();
}

void IslandCard::rebuild_rows(const CardView& view) {
    for (RowWidgets& row : rows_) {
        rows_layout_->removeWidget(row.row);
        delete row.row;
    }
    rows_.clear();
    const CardGeometry& g = view.geometry;
    for (std::size_t i = 0; i < view.rows.size(); ++i) {
        RowWidgets widgets;
        widgets.row = new QWidget(metrics_);
        widgets.row->setFixedHeight(g.row_height);
        auto* layout = new QHBoxLayout(widgets.row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(CARD_COLUMN_GAP);
        const struct {
            QLabel** label;
            const QFont* font;
            int width;
            int offset;
        } columns[] = {{&widgets.name, &view.name_font, g.name_w, g.name_offset},
                       {&widgets.value, &view.value_font, g.value_w, g.value_offset},
                       {&widgets.detail, &view.aux_font, g.detail_w, g.aux_offset}};
        for (const auto& column : columns) {
            auto* label = new QLabel(widgets.row);
            label->setTextFormat(Qt::PlainText);
            label->setFont(*column.font);
            label->setFixedWidth(column.width);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            label->setContentsMargins(0, column.offset, 0, 0);
            layout->addWidget(label);
            *column.label = label;
        }
        rows_layout_->addWidget(widgets.row);
        rows_.push_back(widgets);
    }
    rows_signature_ = view.signature;
    ++row_rebuilds_;
}

QString IslandCard::balance_text() const {
    return balance_->text();
}

QString IslandCard::tier_text() const {
    return tier_->text();
}

QString IslandCard::status_text() const {
    return status_->text();
}

QString IslandCard::message_text() const {
    return message_->text();
}

QString IslandCard::toggle_text() const {
    return toggle_->text();
}

QString IslandCard::row_text(int row, int column) const {
    const RowWidgets& widgets = rows_.at(static_cast<std::size_t>(row));
    const QLabel* labels[] = {widgets.name, widgets.value, widgets.detail};
    return labels[column]->text();
}

QString IslandCard::row_tooltip(int row) const {
    return rows_.at(static_cast<std::size_t>(row)).value->toolTip();
}

bool IslandCard::metrics_section_visible() const {
    return !metrics_->isHidden();
}

}  // namespace pet::island
