#include "pet/overlay/pet_self_talk.h"

#include <QFileInfo>
#include <QObject>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "pet/base/config_value_rules.h"
#include "pet/base/monotonic_clock.h"
#include "pet/bubble/click_lines.h"
#include "pet/bubble/self_talk.h"
#include "pet/bubble/self_talk_images.h"

namespace pet::overlay {

namespace {

// How often a pet looks whether its pictures still exist.
constexpr double IMAGE_CHECK_INTERVAL_S = 60.0;

double number(const SettingReader& view, const char* key, double fallback, double low,
              double high) {
    return config::float_or_default(view(key, json::Json(fallback)), fallback, low, high);
}

}  // namespace

bubble::SelfTalkSettings read_pet_self_talk_settings(const SettingReader& view) {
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

PetSelfTalk::PetSelfTalk(PetSelfTalkDeps deps, RandomSource* random)
    : deps_(std::move(deps)), random_(random) {
    if (!random_) {
        own_random_ = std::make_unique<StdRandomSource>();
        random_ = own_random_.get();
    }
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [this] { fire(); });
}

PetSelfTalk::~PetSelfTalk() {
    timer_.stop();
}

void PetSelfTalk::reload() {
    const SettingReader view = deps_.view();
    state_.settings = read_pet_self_talk_settings(view);
    if (deps_.images && deps_.image_dir) {
        const json::Json dir = view("self_talk_image_dir", json::Json(""));
        state_.settings.images = bubble::list_self_talk_images(deps_.image_dir(
            dir.is_string() ? QString::fromStdString(dir.get<std::string>()) : QString()));
    }
    images_checked_at_ = monotonic_seconds();
    state_.last_text.reset();
    warm_images();
    schedule_self_talk_entry(false);
}

void PetSelfTalk::warm_images() {
    if (deps_.images && !state_.settings.images.isEmpty()) {
        deps_.images->warm(state_.settings.images,
                           deps_.image_edge ? deps_.image_edge() : self_talk_image_cache_edge(1.0),
                           false);
    }
}

bool PetSelfTalk::show_random_self_talk_entry() {
    if (!is_visible() || alerts_.sticky_bubble_active || alerts_.current) {
        return false;
    }
    QStringList& images = state_.settings.images;
    const double now = monotonic_seconds();
    if (now - images_checked_at_ > IMAGE_CHECK_INTERVAL_S) {
        images_checked_at_ = now;
        images.erase(std::remove_if(images.begin(), images.end(),
                                    [](const QString& path) { return !QFileInfo(path).isFile(); }),
                     images.end());
    }
    const auto choice = bubble::pick_self_talk_choice(
        state_.settings.texts, images, bubble::self_talk_image_chance(*this), random());
    if (!choice) {
        return false;
    }
    if (choice->first == bubble::SelfTalkKind::Text) {
        state_.last_text = choice->second;
        return show_self_talk_text_entry(choice->second);
    }
    state_.last_text.reset();
    const std::optional<QImage> decoded =
        deps_.images ? deps_.images->cached(choice->second) : std::nullopt;
    if (!decoded) {
        // Not decoded yet: the picture comes on a later pick, and the pet
        // says its first line meanwhile (the line list is never empty).
        warm_images();
        if (state_.settings.texts.isEmpty()) {
            return false;
        }
        state_.last_text = state_.settings.texts.front();
        return show_self_talk_text_entry(state_.settings.texts.front());
    }
    return deps_.show_image &&
           deps_.show_image(*decoded, display_ms(), state_.settings.image_scale);
}

void PetSelfTalk::fire() {
    bubble::on_self_talk_timeout(*this);
}

void PetSelfTalk::stop() {
    timer_.stop();
}

bool PetSelfTalk::show_click_line(const QString& click_name) {
    // The click may come before the first settings were read.
    state_.settings.texts = bubble::read_self_talk_texts(deps_.view()("self_talk_texts", {}));
    const bool shown = bubble::show_click_self_talk(*this, click_name);
    if (shown) {
        schedule_self_talk_entry(true);
    }
    return shown;
}

bool PetSelfTalk::is_visible() const {
    return !deps_.can_speak || deps_.can_speak();
}

double PetSelfTalk::scale() const {
    return deps_.scale ? deps_.scale() : 1.0;
}

double PetSelfTalk::monotonic_seconds() const {
    if (deps_.monotonic) {
        return deps_.monotonic();
    }
    return pet::monotonic_seconds();
}

json::Json PetSelfTalk::config_value(std::string_view key, const json::Json& fallback) const {
    return deps_.view()(key, fallback);
}

void PetSelfTalk::start_self_talk_timer(int ms) {
    timer_.start(ms);
}

QStringList PetSelfTalk::click_talk_texts_for(const QString& character,
                                              const QString& animation) const {
    return deps_.click_texts ? deps_.click_texts(character, animation) : QStringList();
}

int PetSelfTalk::display_ms() const {
    return int(std::nearbyint(state_.settings.duration_seconds * 1000.0));
}

bool PetSelfTalk::show_self_talk_text_entry(const QString& text) {
    if (!is_visible() || !deps_.show_text) {
        return false;
    }
    return deps_.show_text(text, display_ms());
}

}  // namespace pet::overlay
