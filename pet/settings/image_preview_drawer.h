// A panel laid over the right side of the settings window that shows an
// image folder's pictures in a masonry. A viewer only: it changes no
// setting. One drawer per window, hidden rather than closed.
#pragma once

#include <cstdint>

#include <QtCore/QPointer>
#include <QtWidgets/QFrame>

#include "pet/settings/image_folder_listing.h"

class QLabel;
class QPushButton;
class QScrollArea;

namespace pet::settings {

class ImageDecodePool;
class MasonryFlow;

// min(480, max(360, host width x 0.46 rounded to the nearest, ties to even)).
int image_drawer_width(int host_width);

class ImagePreviewDrawer : public QFrame {
    Q_OBJECT
  public:
    explicit ImagePreviewDrawer(QWidget* host);
    ~ImagePreviewDrawer() override;
    // Lists the folder on the worker pool; `loaded` once the list is shown.
    // An empty value names no folder and shows the empty state.
    void open_directory(const QString& value);

    QLabel* title_label;
    QLabel* count_label;
    QPushButton* close_button;
    QLabel* path_label;
    QScrollArea* scroll;
    MasonryFlow* flow;
    QLabel* empty_label;

  signals:
    void loaded();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void place();
    void show_pictures(std::uint64_t generation, std::vector<ListedPicture> pictures);

    QPointer<QWidget> host_;
    ImageDecodePool* pool_;
    std::uint64_t generation_ = 0;
};

}  // namespace pet::settings
