#include "pet/settings/masonry_flow.h"

#include <algorithm>

#include <QtCore/QPointer>
#include <QtCore/QTimer>

#include "pet/settings/image_decode_pool.h"
#include "pet/settings/masonry_image_card.h"
#include "pet/settings/masonry_layout.h"

namespace pet::settings {
namespace {

// Cards made per event-loop turn: a few milliseconds of widget creation.
constexpr std::size_t CARDS_PER_TURN = 20;

}  // namespace

MasonryFlow::MasonryFlow(QWidget* parent, int columns, ImageDecodePool* pool)
    : QWidget(parent), pool_(pool) {
    setObjectName(QStringLiteral("imageMasonryFlow"));
    if (!pool_) {
        pool_ = new ImageDecodePool(this);
    }
    layout_ = new MasonryLayout(this, columns, 10);
    // A timer, not a posted call: posted calls that post the next one can
    // run back to back without the other timers of the loop getting a turn.
    build_timer_ = new QTimer(this);
    build_timer_->setSingleShot(true);
    build_timer_->setInterval(0);
    connect(build_timer_, &QTimer::timeout, this, &MasonryFlow::build_batch);
}

void MasonryFlow::set_pictures(std::vector<ListedPicture> pictures) {
    ++generation_;
    pool_->cancel_pending();
    for (MasonryImageCard* card : cards_) {
        layout_->removeWidget(card);
        card->hide();
        card->deleteLater();
    }
    cards_.clear();
    decoded_ = 0;
    build_timer_->stop();
    pending_ = std::move(pictures);
    next_ = 0;
    build_batch();
}

void MasonryFlow::build_batch() {
    const std::size_t end = std::min(pending_.size(), next_ + CARDS_PER_TURN);
    auto request = [this](MasonryImageCard* card, QSize pixels, qreal ratio) {
        request_decode(card, pixels, ratio);
    };
    for (; next_ < end; ++next_) {
        auto* card =
            new MasonryImageCard(pending_[next_].path, pending_[next_].size, request, this);
        cards_.push_back(card);
        layout_->addWidget(card);
        card->show();
    }
    recompute_height();
    if (building()) {
        build_timer_->start();
        return;
    }
    pending_.clear();
    next_ = 0;
    emit cards_built();
}

void MasonryFlow::request_decode(MasonryImageCard* card, QSize pixels, qreal ratio) {
    const std::uint64_t generation = generation_;
    QPointer<MasonryImageCard> target(card);
    pool_->decode(card->path(), pixels, ratio, MasonryImageCard::CARD_RADIUS,
                  [this, generation, target](QImage picture) {
                      if (generation != generation_ || !target) {
                          return;
                      }
                      target->set_picture(picture);
                      ++decoded_;
                  });
}

void MasonryFlow::recompute_height() {
    setMinimumHeight(layout_->heightForWidth(std::max(300, width())));
}

void MasonryFlow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    recompute_height();
}

}  // namespace pet::settings
