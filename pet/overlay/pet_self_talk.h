// What one pet of the overlay says to itself: at random intervals one of
// its own lines, and after a click a line bound to the click animation it
// played. Each mounted pet owns one, made when it is mounted: it reads the
// pet's own settings view and runs its own single-shot timer; its lines go
// to the bubble its owner gives.
#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

#include "pet/base/random_source.h"
#include "pet/bubble/self_talk_host.h"
#include "pet/overlay/self_talk_images.h"
#include "pet/sprite/slingshot_controller.h"

namespace pet::overlay {

struct PetSelfTalkDeps {
    // The pet's configuration view, asked afresh at each read.
    std::function<SettingReader()> view;
    // The lines bound to a click animation of a character.
    std::function<QStringList(const QString& character, const QString& animation)> click_texts;
    // Shows a line over the pet for a time; true when it showed.
    std::function<bool(const QString& text, int duration_ms)> show_text;
    // Shows a decoded picture over the pet; true when it showed.
    std::function<bool(const QImage& image, int duration_ms, double image_scale)> show_image;
    // The folder of the pictures for a setting; empty for none.
    std::function<QString(const QString& setting)> image_dir;
    // The loader every pet's pictures are decoded by, and the edge they
    // are decoded to fit; without a loader the pet only speaks lines.
    std::shared_ptr<SelfTalkImageLoader> images;
    std::function<int()> image_edge;
    // The pet can speak now (mounted, shown, its window visible).
    std::function<bool()> can_speak;
    std::function<double()> scale;
    std::function<double()> monotonic;
};

class PetSelfTalk final : public bubble::SelfTalkHost {
  public:
    explicit PetSelfTalk(PetSelfTalkDeps deps, RandomSource* random = nullptr);
    ~PetSelfTalk() override;

    // Re-reads the settings and schedules the next line.
    void reload();
    void stop();
    // After a click: a bound line or a random one; when something showed,
    // the next timed line waits for the display time too.
    bool show_click_line(const QString& click_name);
    // The running timer's interval, else -1.
    int pending_ms() const { return timer_.isActive() ? timer_.interval() : -1; }
    // The expiry, as the timer runs it.
    void fire();

    bool is_visible() const override;
    double scale() const override;
    bubble::AlertQueueState& alert_state() override { return alerts_; }
    bubble::HostBubble* speech_bubble() override { return nullptr; }
    QRect bubble_anchor_rect() const override { return {}; }
    double monotonic_seconds() const override;
    json::Json config_value(std::string_view key, const json::Json& fallback) const override;
    bubble::SelfTalkState& self_talk_state() override { return state_; }
    RandomSource& random() override { return *random_; }
    void start_self_talk_timer(int ms) override;
    void stop_self_talk_timer() override { timer_.stop(); }
    QStringList click_talk_texts_for(const QString& character,
                                     const QString& animation) const override;
    bool show_self_talk_text_entry(const QString& text) override;
    bool show_random_self_talk_entry() override;

  private:
    void warm_images();
    int display_ms() const;

    PetSelfTalkDeps deps_;
    bubble::AlertQueueState alerts_;
    bubble::SelfTalkState state_;
    std::unique_ptr<StdRandomSource> own_random_;
    RandomSource* random_;
    QTimer timer_;
    double images_checked_at_ = 0.0;
};

// The settings of a view, cleaned as the configuration cleans them.
bubble::SelfTalkSettings read_pet_self_talk_settings(const SettingReader& view);

}  // namespace pet::overlay
