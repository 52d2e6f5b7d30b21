#include "pet/app/sprite_self_talk.h"

#include <QObject>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "pet/base/config_value_rules.h"
#include "pet/bubble/click_lines.h"
#include "pet/bubble/self_talk.h"

namespace pet::app {

namespace {

double number(const motion::SettingReader& view, const char* key, double fallback, double low,
              double high) {
    return config::float_or_default(view(key, json::Json(fallback)), fallback, low, high);
}

}  // namespace

bubble::SelfTalkSettings read_sprite_self_talk_settings(const motion::SettingReader& view) {
    bubble::SelfTalkSettings settings;
    settings.enabled = config::is_truthy(view("self_talk_enabled", json::Json(false)));
    settings.texts = bubble::read_self_talk_texts(view("self_talk_texts", json::Json()));
    settings.min_interval =
        std::max(5.0, number(view, "self_talk_min_interval", config::DEFAULT_SELF_TALK_MIN_INTERVAL,
                             0.0, 86400.0));
    settings.max_interval = std::max(settings.min_interval,
                                     number(view, "self_talk_max_interval",
                                            config::DEFAULT_SELF_TALK_MAX_INTERVAL, 0.0, 86400.0));
    settings.duration_seconds = number(view, "self_talk_duration_seconds",
                                       config::DEFAULT_SELF_TALK_DURATION_SECONDS, 1.0, 300.0);
    settings.image_scale = number(view, "self_talk_image_scale", 100.0, 50.0, 300.0) / 100.0;
    return settings;
}

SpriteSelfTalk::SpriteSelfTalk(SpriteSelfTalkDeps deps, RandomSource* random)
    : deps_(std::move(deps)), random_(random) {
    if (!random_) {
        own_random_ = std::make_unique<StdRandomSource>();
        random_ = own_random_.get();
    }
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [this] { fire(); });
}

SpriteSelfTalk::~SpriteSelfTalk() {
    timer_.stop();
}

void SpriteSelfTalk::reload() {
    state_.settings = read_sprite_self_talk_settings(deps_.view());
    state_.last_text.reset();
    schedule_self_talk_entry(false);
}

void SpriteSelfTalk::fire() {
    bubble::on_self_talk_timeout(*this);
}

void SpriteSelfTalk::stop() {
    timer_.stop();
}

bool SpriteSelfTalk::show_click_line(const QString& click_name) {
    // The click may come before the first settings were read.
    state_.settings.texts = bubble::read_self_talk_texts(deps_.view()("self_talk_texts", {}));
    const bool shown = bubble::show_click_self_talk(*this, click_name);
    if (shown) {
        schedule_self_talk_entry(true);
    }
    return shown;
}

bool SpriteSelfTalk::is_visible() const {
    return !deps_.can_speak || deps_.can_speak();
}

double SpriteSelfTalk::scale() const {
    return deps_.scale ? deps_.scale() : 1.0;
}

double SpriteSelfTalk::monotonic_seconds() const {
    if (deps_.monotonic) {
        return deps_.monotonic();
    }
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

json::Json SpriteSelfTalk::config_value(std::string_view key, const json::Json& fallback) const {
    return deps_.view()(key, fallback);
}

void SpriteSelfTalk::start_self_talk_timer(int ms) {
    timer_.start(ms);
}

QStringList SpriteSelfTalk::click_talk_texts_for(const QString& character,
                                                 const QString& animation) const {
    return deps_.click_texts ? deps_.click_texts(character, animation) : QStringList();
}

bool SpriteSelfTalk::show_self_talk_text_entry(const QString& text) {
    if (!is_visible() || !deps_.show_text) {
        return false;
    }
    return deps_.show_text(text, int(std::nearbyint(state_.settings.duration_seconds * 1000.0)));
}

void SpriteSelfTalkSet::on_mounted(motion::PetSprite& sprite) {
    auto& host = hosts_[&sprite];
    host = factory_(sprite);
    if (host) {
        host->reload();
    }
}

void SpriteSelfTalkSet::on_leaving(motion::PetSprite& sprite) {
    hosts_.erase(&sprite);
}

void SpriteSelfTalkSet::reload_all() {
    for (auto& [sprite, host] : hosts_) {
        if (host) {
            host->reload();
        }
    }
}

void SpriteSelfTalkSet::stop_all() {
    for (auto& [sprite, host] : hosts_) {
        if (host) {
            host->stop();
        }
    }
}

bool SpriteSelfTalkSet::show_click_line(motion::PetSprite& sprite, const QString& click_name) {
    SpriteSelfTalk* host = of(sprite);
    return host && host->show_click_line(click_name);
}

SpriteSelfTalk* SpriteSelfTalkSet::of(motion::PetSprite& sprite) const {
    const auto found = hosts_.find(&sprite);
    return found == hosts_.end() ? nullptr : found->second.get();
}

}  // namespace pet::app
