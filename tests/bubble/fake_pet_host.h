// A pet host for the queue and self-talk tests: a recording bubble that
// runs the hidden handler synchronously as the real one does, a settable
// clock, a do-not-disturb state and a scripted random source.
#pragma once

#include <QString>
#include <QStringList>

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "pet/bubble/alert_queue.h"
#include "pet/bubble/pet_host.h"
#include "pet/bubble/self_talk_host.h"

namespace pet::bubble::testing {

struct Shown {
    QString text;
    int duration_ms = 0;
    bool sticky = false;
    int buttons = 0;
    QString subtitle;
    QString image;
    bool subtitle_rich = false;
};

class FakeBubble final : public HostBubble {
  public:
    explicit FakeBubble(PetHost& host) : host_(host) {}

    bool show_text(const QString& text, const QRect&, int duration_ms,
                   BubbleTextOptions options) override {
        if (destroyed) {
            return false;
        }
        // A button bubble ignores a plain text, as the real one does.
        if (visible && current.buttons > 0 && options.buttons.empty()) {
            return true;
        }
        current = {text,
                   duration_ms,
                   options.sticky,
                   int(options.buttons.size()),
                   options.subtitle,
                   {},
                   options.subtitle_rich};
        visible = true;
        shows.push_back(current);
        return true;
    }
    bool show_image(const QString& path, const QRect&, int duration_ms,
                    BubbleImageOptions) override {
        if (destroyed || !image_loads) {
            return false;
        }
        current = {{}, duration_ms, false, 0, {}, path};
        visible = true;
        shows.push_back(current);
        return true;
    }
    void dismiss() override { hide(); }
    void hide() override {
        if (destroyed || !visible) {
            return;
        }
        visible = false;
        on_speech_bubble_hidden(host_);
    }
    void set_interactive(bool on) override { interactive = on; }
    // The bubble's own hide timer ran out.
    void time_out() { hide(); }

    bool visible = false;
    bool destroyed = false;
    bool image_loads = true;
    bool interactive = false;
    Shown current;
    std::vector<Shown> shows;

  private:
    PetHost& host_;
};

class FakeQuiet final : public QuietStatePort {
  public:
    bool suppression_active(bool also_on_fullscreen) override {
        return manual || (fullscreen && also_on_fullscreen);
    }
    void remember(const QString& text) override {
        const QString kept = text.trimmed().left(60);
        if (!kept.isEmpty()) {
            held.append(kept);
        }
        remembered.append(text);
    }
    std::optional<QStringList> take_report() override {
        if (manual || !entered) {
            return std::nullopt;
        }
        return held;
    }
    void ack_report() override {
        entered = false;
        held.clear();
    }

    bool manual = false;
    bool fullscreen = false;
    bool entered = false;
    QStringList held;
    QStringList remembered;  // every text handed over, uncut
};

// Uniform numbers from a script (0.5 when it runs out); picks take the
// first element unless scripted.
class ScriptedRandom final : public RandomSource {
  public:
    int randint(int lo, int) override { return lo; }
    std::size_t pick_index(std::size_t count) override {
        if (picks.empty()) {
            return 0;
        }
        const std::size_t index = picks.front() % count;
        picks.pop_front();
        return index;
    }
    double uniform() override {
        if (uniforms.empty()) {
            return 0.5;
        }
        const double value = uniforms.front();
        uniforms.pop_front();
        return value;
    }
    std::deque<double> uniforms;
    std::deque<std::size_t> picks;
};

class FakeHost : public SelfTalkHost {
  public:
    FakeHost() : bubble(*this) {}

    bool is_visible() const override { return visible; }
    double scale() const override { return 1.0; }
    AlertQueueState& alert_state() override { return state; }
    HostBubble* speech_bubble() override { return bubble_gone ? nullptr : &bubble; }
    QRect bubble_anchor_rect() const override { return QRect(100, 100, 50, 50); }
    double monotonic_seconds() const override { return now; }
    json::Json config_value(std::string_view key, const json::Json& fallback) const override {
        const auto found = config.find(std::string(key));
        return found == config.end() ? fallback : found->second;
    }
    QuietStatePort* quiet_state() override { return &quiet; }
    bool has_own_bubble_gate() const override { return true; }
    bool own_bubble_blocked() override { return state.bubble_suppressed || flying; }
    bool sprite_in_flight() override { return flying; }
    bool has_hidden_bubble_redirect() const override { return redirect_accepts.has_value(); }
    bool hidden_bubble_redirect(const QString& text, const QString& subtitle,
                                int duration_ms) override {
        redirected.push_back({text, duration_ms, false, 0, subtitle, {}});
        return *redirect_accepts;
    }

    SelfTalkState& self_talk_state() override { return talk; }
    RandomSource& random() override { return dice; }
    void start_self_talk_timer(int ms) override { timer_ms = ms; }
    void stop_self_talk_timer() override { timer_ms.reset(); }
    QStringList click_talk_texts_for(const QString& character,
                                     const QString& animation) const override {
        const auto found = bindings.find((character + "/" + animation).toStdString());
        return found == bindings.end() ? QStringList() : found->second;
    }
    bool has_self_talk_speaker() const override { return true; }
    void speak_self_talk(const QString& text) override { spoken.append(text); }

    AlertQueueState state;
    SelfTalkState talk;
    ScriptedRandom dice;
    std::optional<int> timer_ms;                  // the armed self-talk timer
    std::map<std::string, QStringList> bindings;  // "character/animation"
    QStringList spoken;
    FakeBubble bubble;
    FakeQuiet quiet;
    bool visible = true;
    bool flying = false;
    bool bubble_gone = false;
    double now = 1000.0;
    std::optional<bool> redirect_accepts;  // nothing: the host has no redirect
    std::vector<Shown> redirected;
    std::map<std::string, json::Json> config;
};

inline AlertRequest alert(const QString& id, int priority = 3, bool sticky = true,
                          const QString& type = QStringLiteral("watchdog")) {
    AlertRequest request;
    request.id = id;
    request.text = QStringLiteral("text of ") + id;
    request.priority = priority;
    request.sticky = sticky;
    request.alert_type = type;
    return request;
}

inline QStringList queued_ids(const AlertQueueState& state) {
    QStringList ids;
    for (const AlertRecord& record : state.queue) {
        ids.append(record.id);
    }
    return ids;
}

}  // namespace pet::bubble::testing
