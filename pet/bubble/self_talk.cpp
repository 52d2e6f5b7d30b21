#include "pet/bubble/self_talk.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cmath>

#include "pet/base/config_value_rules.h"
#include "pet/base/text_chars.h"
#include "pet/bubble/alert_queue.h"
#include "pet/bubble/bubble_gates.h"

namespace pet::bubble {

namespace {

QStringList default_self_talk_texts() {
    QStringList lines;
    for (std::string_view line : config::DEFAULT_SELF_TALK_TEXTS) {
        lines.append(QString::fromUtf8(line.data(), qsizetype(line.size())));
    }
    return lines;
}

int display_ms(const SelfTalkState& state) {
    return int(std::nearbyint(state.settings.duration_seconds * 1000.0));
}

BubbleTextOptions line_options(SelfTalkHost& host) {
    BubbleTextOptions options;
    options.pet_scale = host.scale();
    return options;
}

}  // namespace

bool SelfTalkHost::show_self_talk_text_entry(const QString& text) {
    return show_self_talk_text(*this, text);
}

bool SelfTalkHost::show_random_self_talk_entry() {
    return show_random_self_talk(*this);
}

void SelfTalkHost::schedule_self_talk_entry(bool after_display) {
    schedule_self_talk(*this, after_display);
}

QStringList read_self_talk_texts(const json::Json& value) {
    if (!value.is_array()) {
        return default_self_talk_texts();
    }
    QStringList lines;
    QSet<QString> seen;
    for (const json::Json& item : value) {
        const QString line =
            text::left_chars(QString::fromStdString(config::value_as_text(item)).trimmed(),
                             SELF_TALK_TEXT_MAX_CHARS);
        if (line.isEmpty() || seen.contains(line)) {
            continue;
        }
        seen.insert(line);
        lines.append(line);
    }
    return lines.isEmpty() ? default_self_talk_texts() : lines;
}

void schedule_self_talk(SelfTalkHost& host, bool after_display) {
    host.stop_self_talk_timer();
    const SelfTalkState& state = host.self_talk_state();
    const SelfTalkSettings& settings = state.settings;
    if (!settings.enabled || (settings.texts.isEmpty() && settings.images.isEmpty())) {
        return;
    }
    const double low = settings.min_interval;
    const double high = std::max(settings.min_interval, settings.max_interval);
    double delay_s = low + host.random().uniform() * (high - low);
    if (after_display) {
        // The next line does not follow straight after one just shown.
        delay_s += settings.duration_seconds;
    }
    host.start_self_talk_timer(std::max(1000, int(std::nearbyint(delay_s * 1000.0))));
}

void on_self_talk_timeout(SelfTalkHost& host) {
    SelfTalkState& state = host.self_talk_state();
    if (host.monotonic_seconds() < state.bubble_busy_until) {
        // A reserved bubble takes precedence.
        host.schedule_self_talk_entry(false);
        return;
    }
    bool shown = false;
    if (state.settings.enabled && host.is_visible()) {
        shown = host.show_random_self_talk_entry();
    }
    host.schedule_self_talk_entry(shown);
}

bool show_self_talk_text(SelfTalkHost& host, const QString& text) {
    HostBubble* bubble = host.speech_bubble();
    if (bubble_blocked(host) || bubble == nullptr) {
        return false;
    }
    bubble->set_interactive(host.has_quick_chat_opener());
    // The line may cover a timed alert, which then gets its remaining time
    // back when the line hides.
    note_bubble_covered(host);
    return bubble->show_text(text, host.bubble_anchor_rect(), display_ms(host.self_talk_state()),
                             line_options(host));
}

bool show_random_self_talk(SelfTalkHost& host) {
    AlertQueueState& alerts = host.alert_state();
    if (bubble_blocked(host) || alerts.sticky_bubble_active || alerts.current) {
        return false;
    }
    SelfTalkState& state = host.self_talk_state();
    QStringList& images = state.settings.images;
    images.erase(std::remove_if(images.begin(), images.end(),
                                [](const QString& path) { return !QFileInfo(path).isFile(); }),
                 images.end());
    const auto choice = pick_self_talk_choice(state.settings.texts, images,
                                              self_talk_image_chance(host), host.random());
    if (!choice) {
        return false;
    }
    if (choice->first == SelfTalkKind::Image) {
        state.last_text.reset();
        HostBubble* bubble = host.speech_bubble();
        if (bubble == nullptr) {
            return false;
        }
        bubble->set_interactive(host.has_quick_chat_opener());
        BubbleImageOptions options;
        options.pet_scale = host.scale();
        options.image_scale = state.settings.image_scale;
        return bubble->show_image(choice->second, host.bubble_anchor_rect(), display_ms(state),
                                  std::move(options));
    }
    state.last_text = choice->second;
    return host.show_self_talk_text_entry(choice->second);
}

int self_talk_image_chance(const PetHost& host) {
    return int(config::int_or_default(
        host.config_value("self_talk_image_chance", json::Json(DEFAULT_IMAGE_CHANCE)),
        DEFAULT_IMAGE_CHANCE, 0, 100));
}

std::optional<std::pair<SelfTalkKind, QString>> pick_self_talk_choice(const QStringList& texts,
                                                                      const QStringList& images,
                                                                      int image_chance,
                                                                      RandomSource& random) {
    QStringList lines;
    for (const QString& line : texts) {
        if (!line.trimmed().isEmpty()) {
            lines.append(line);
        }
    }
    const auto pick = [&random](SelfTalkKind kind, const QStringList& pool) {
        return std::make_pair(kind, pool[qsizetype(random.pick_index(std::size_t(pool.size())))]);
    };
    if (lines.isEmpty() && images.isEmpty()) {
        return std::nullopt;
    }
    if (images.isEmpty()) {
        return pick(SelfTalkKind::Text, lines);
    }
    if (lines.isEmpty()) {
        return pick(SelfTalkKind::Image, images);
    }
    // The chance is the real share of pictures, whatever the pool sizes.
    const int chance = std::clamp(image_chance, 0, 100);
    if (random.uniform() * 100.0 < chance) {
        return pick(SelfTalkKind::Image, images);
    }
    return pick(SelfTalkKind::Text, lines);
}

}  // namespace pet::bubble
