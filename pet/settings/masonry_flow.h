// The drawer's masonry of picture cards in three columns. Cards are made
// a batch per event-loop turn and decoded on the pool when first shown,
// so a large folder never stalls the GUI thread.
#pragma once

#include <cstdint>
#include <vector>

#include <QtWidgets/QWidget>

class QTimer;

#include "pet/settings/image_folder_listing.h"

namespace pet::settings {

class ImageDecodePool;
class MasonryImageCard;
class MasonryLayout;

class MasonryFlow : public QWidget {
    Q_OBJECT
  public:
    explicit MasonryFlow(QWidget* parent = nullptr, int columns = 3,
                         ImageDecodePool* pool = nullptr);
    // Replaces every card (the old ones are deleted on a later turn).
    void set_pictures(std::vector<ListedPicture> pictures);
    // Minimum height = the layout's height for max(300, width).
    void recompute_height();
    const std::vector<MasonryImageCard*>& cards() const { return cards_; }
    MasonryLayout* masonry() const { return layout_; }
    // Cards still waiting to be made, and pictures decoded so far.
    bool building() const { return next_ < pending_.size(); }
    int decoded_count() const { return decoded_; }

  signals:
    void cards_built();

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void build_batch();
    void request_decode(MasonryImageCard* card, QSize pixels, qreal ratio);

    MasonryLayout* layout_;
    ImageDecodePool* pool_;
    std::vector<MasonryImageCard*> cards_;
    std::vector<ListedPicture> pending_;
    std::size_t next_ = 0;
    QTimer* build_timer_;
    // Results of decodes asked for an older set of cards are dropped.
    std::uint64_t generation_ = 0;
    int decoded_ = 0;
};

}  // namespace pet::settings
