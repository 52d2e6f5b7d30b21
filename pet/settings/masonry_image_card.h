// One picture of the image drawer with its file name under it. The picture
// is decoded off the GUI thread the first time the card is painted (that
// is, scrolled into view), at the size it is shown.
#pragma once

#include <functional>

#include <QtGui/QImage>
#include <QtWidgets/QWidget>

class QPainter;

namespace pet::settings {

// 96 without a known picture size; else w x height / width, rounded to
// the nearest (ties to even) and clamped to 72..230.
int masonry_image_height(QSize picture, int width);

class MasonryImageCard : public QWidget {
    Q_OBJECT
  public:
    // Asks for the finished picture of `pixels` at `ratio` with corners of
    // CARD_RADIUS; the answer comes through set_picture.
    using DecodeRequest = std::function<void(MasonryImageCard*, QSize pixels, qreal ratio)>;
    static constexpr qreal CARD_RADIUS = 9;

    MasonryImageCard(const QString& path, QSize picture_size, DecodeRequest request,
                     QWidget* parent = nullptr);
    QString path() const { return path_; }
    void set_picture(const QImage& picture);
    const QImage& picture() const { return picture_; }
    bool decode_requested() const { return requested_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return {120, heightForWidth(120)}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void draw_name(QPainter& painter, int image_height);

    QString path_;
    QSize picture_size_;
    DecodeRequest request_;
    QImage picture_;
    bool requested_ = false;
};

}  // namespace pet::settings
