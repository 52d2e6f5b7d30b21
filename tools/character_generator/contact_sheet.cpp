#include "contact_sheet.h"

#include <QFont>
#include <QImage>
#include <QPainter>

#include "animation.h"

namespace chargen {

QString write_contact_sheet(const QString& png_path, double frame_share) {
    const auto& specs = all_animations();
    constexpr int COLS = 6;
    constexpr double SCALE = 0.5;
    const int cell_w = static_cast<int>(CANVAS_W * SCALE);
    const int cell_h = static_cast<int>(CANVAS_H * SCALE) + 22;
    const int rows = (static_cast<int>(specs.size()) + COLS - 1) / COLS;
    QImage sheet(cell_w * COLS, cell_h * rows, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(236, 240, 246));
    QPainter p(&sheet);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QFont font;
    font.setPixelSize(14);
    p.setFont(font);
    for (size_t i = 0; i < specs.size(); ++i) {
        const AnimationSpec& s = specs[i];
        const int col = static_cast<int>(i) % COLS, row = static_cast<int>(i) / COLS;
        const QRect cell(col * cell_w, row * cell_h, cell_w, cell_h);
        p.fillRect(cell.adjusted(2, 2, -2, -2),
                   (row + col) % 2 ? QColor(250, 250, 252) : QColor(226, 234, 244));
        const int index =
            std::clamp(static_cast<int>(frame_share * (s.frames - 1) + 0.5), 0, s.frames - 1);
        const QImage frame = render_frame(s, index);
        p.drawImage(QRectF(cell.left(), cell.top(), cell_w, cell_h - 22), frame);
        p.setPen(QColor(40, 40, 60));
        p.drawText(QRect(cell.left() + 4, cell.bottom() - 21, cell_w - 8, 20), Qt::AlignCenter,
                   QString("%1 %2 [%3]").arg(i + 1).arg(s.name, s.folder));
    }
    p.end();
    if (!sheet.save(png_path, "PNG")) {
        return QStringLiteral("cannot write ") + png_path;
    }
    return {};
}

}  // namespace chargen

namespace chargen {

QString write_preview(const QString& png_path, const QStringList& names, int steps) {
    std::vector<const AnimationSpec*> picked;
    for (const AnimationSpec& s : all_animations()) {
        if (names.contains(s.name)) {
            picked.push_back(&s);
        }
    }
    if (picked.empty() || steps < 1) {
        return QStringLiteral("nothing to preview");
    }
    const int cell = 360;
    QImage sheet(cell * steps, cell * static_cast<int>(picked.size()),
                 QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(236, 240, 246));
    QPainter p(&sheet);
    for (size_t r = 0; r < picked.size(); ++r) {
        for (int c = 0; c < steps; ++c) {
            const int index = steps == 1 ? 0 : c * (picked[r]->frames - 1) / (steps - 1);
            const QImage frame = render_frame(*picked[r], index);
            p.drawImage(QPoint(c * cell, static_cast<int>(r) * cell), frame,
                        QRect((CANVAS_W - cell) / 2, 0, cell, cell));
        }
    }
    p.end();
    return sheet.save(png_path, "PNG") ? QString() : QStringLiteral("cannot write ") + png_path;
}

}  // namespace chargen
