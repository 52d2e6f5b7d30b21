// 100,000 random operations on the alert queue of a fake host, checked
// after each one: the queue stays sorted and bounded, the overflow counter
// matches the warnings, every outcome tells the truth, and an alert only
// vanishes by a rule that lets it go.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "pet/bubble/alert_queue.h"
#include "pet/bubble/bubble_gates.h"
#include "tests/bubble/fake_pet_host.h"
#include "tests/support/captured_log.h"

namespace pet::bubble {
namespace {

using testing::FakeHost;

constexpr int OPERATIONS = 100000;

class QueueModel {
  public:
    explicit QueueModel(std::uint32_t seed) : random_(seed) {}

    void step() {
        before_ = live_records();
        allowed_.clear();
        evictable_.clear();
        evictions_ = 0;
        const int remembered_before = int(host_.quiet.remembered.size());
        std::optional<AlertRecord> old_current = host_.state.current;
        std::optional<std::pair<QString, AlertOutcome>> shown;

        const int op = roll(0, 99);
        if (op < 40) {
            shown = show();
        } else if (op < 48) {
            host_.pump_alerts_entry();
            check_pumped();
        } else if (op < 53) {
            hide_bubble(host_);
            allow_current(old_current);
        } else if (op < 63) {
            host_.bubble.time_out();
            if (old_current && !old_current->sticky) {
                allow_current(old_current);
            }
        } else if (op < 68) {
            const QString id = random_id();
            resolve_alert(host_, id);
            for (const auto& [text, record] : before_) {
                if (record.id == id) {
                    allowed_.insert(text);
                }
            }
        } else if (op < 72) {
            host_.quiet.manual = !host_.quiet.manual;
        } else if (op < 76) {
            set_bubble_suppressed(host_, !host_.state.bubble_suppressed);
            allow_current_unless_survivor(old_current);
        } else if (op < 80) {
            host_.visible = !host_.visible;
            host_.redirect_accepts = roll(0, 1) == 0;
            if (!host_.visible) {
                host_.bubble.hide();  // a hidden host hides its bubble
            } else {
                present_after_shown(host_);
                allow_current(old_current);  // a timed alert whose time ran out
            }
        } else if (op < 84) {
            host_.flying = !host_.flying;
            if (!host_.flying) {
                restore_after_suppression(host_);
                allow_current_unless_survivor(old_current);
            }
        } else if (op < 94) {
            host_.now += roll(0, 4000) / 1000.0;
        } else if (op < 99) {
            note_bubble_covered(host_);
            host_.bubble.show_text(QStringLiteral("a line"), {}, 3200, {});
        } else {
            clear_alerts(host_);
            for (const auto& entry : before_) {
                allowed_.insert(entry.first);
            }
        }
        // Texts handed to do-not-disturb at the head of the queue.
        for (int i = remembered_before; i < host_.quiet.remembered.size(); ++i) {
            allowed_.insert(host_.quiet.remembered[i]);
        }
        for (const std::string& line : warnings_.texts()) {
            evictions_in(line);
        }
        warnings_.clear();
        check(shown);
    }

  private:
    int roll(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); }
    QString random_id() { return QStringLiteral("id%1").arg(roll(0, 90)); }

    std::optional<std::pair<QString, AlertOutcome>> show() {
        static const QString TYPES[] = {QStringLiteral("watchdog"), QStringLiteral("approval"),
                                        QStringLiteral("lifecycle"), QString()};
        AlertRequest request;
        request.text = QStringLiteral("t%1").arg(++serial_);
        request.id = roll(0, 3) == 0 ? QString() : random_id();
        request.priority = roll(0, 5);
        request.sticky = roll(0, 1) == 0;
        request.duration_ms = roll(0, 1) == 0 ? 0 : roll(500, 8000);
        request.alert_type = TYPES[roll(0, 3)];
        if (roll(0, 4) == 0) {
            request.buttons = {{QStringLiteral("好"), [] {}}};
        }
        // Replaced waiting records and a merged or preempted current one.
        for (const auto& [text, record] : before_) {
            if (!request.id.isEmpty() && record.id == request.id) {
                allowed_.insert(text);
            }
        }
        const std::optional<AlertRecord> current = host_.state.current;
        const AlertOutcome outcome = show_alert(host_, request);
        const bool merged = current && !request.id.isEmpty() && current->id == request.id;
        const bool preempted =
            current && !merged &&
            (!host_.state.current || host_.state.current->serial != current->serial);
        if (preempted) {
            // Dropped only by the rule; put back and evicted, the warning
            // names it.
            if (current->priority < 2) {
                allowed_.insert(current->text);
            }
            if (!current->sticky && current->shown_at &&
                (host_.now - *current->shown_at) * 1000.0 >= current->shown_ms) {
                allowed_.insert(current->text);  // its time had run out
            }
        }
        return std::make_pair(request.text, outcome);
    }

    void allow_current(const std::optional<AlertRecord>& current) {
        if (current) {
            allowed_.insert(current->text);
        }
    }
    void allow_current_unless_survivor(const std::optional<AlertRecord>& current) {
        if (current && !alert_survives_suppression(current->alert_type, current->sticky,
                                                   !current->buttons.empty(), current->priority)) {
            allowed_.insert(current->text);
        }
    }

    void evictions_in(const std::string& line) {
        const std::string marker = "droppedId=";
        const auto at = line.find(marker);
        ASSERT_NE(at, std::string::npos) << line;
        const auto end = line.find(' ', at);
        const QString dropped =
            QString::fromStdString(line.substr(at + marker.size(), end - at - marker.size()));
        ++warnings_seen_;
        if (line.find("：evict") == std::string::npos) {
            return;
        }
        ++evictions_;
        for (const auto& [text, record] : before_) {
            if (record.id == dropped) {
                evictable_.insert(text);
            }
        }
    }

    std::map<QString, AlertRecord> live_records() const {
        std::map<QString, AlertRecord> live;
        for (const AlertRecord& record : host_.state.queue) {
            live.emplace(record.text, record);
        }
        if (host_.state.current) {
            live.emplace(host_.state.current->text, *host_.state.current);
        }
        return live;
    }

    void check_pumped() {
        if (host_.visible && !bubble_blocked(host_) && !host_.state.current) {
            EXPECT_TRUE(host_.state.queue.empty()) << "a waiting alert was not shown";
        }
    }

    void check(const std::optional<std::pair<QString, AlertOutcome>>& shown) {
        const AlertQueueState& state = host_.state;
        ASSERT_LE(state.queue.size(), std::size_t(ALERT_QUEUE_LIMIT));
        for (std::size_t i = 1; i < state.queue.size(); ++i) {
            ASSERT_LE(state.queue[i - 1].priority, state.queue[i].priority) << "not sorted";
        }
        ASSERT_EQ(state.overflow_count, warnings_seen_);
        if (state.current && state.current->sticky) {
            ASSERT_TRUE(state.sticky_bubble_active);
            ASSERT_EQ(state.sticky_text, state.current->text);
        }
        const std::map<QString, AlertRecord> after = live_records();
        ASSERT_EQ(after.size(), state.queue.size() + (state.current ? 1 : 0)) << "a duplicate";
        int evicted = 0;
        for (const auto& [text, record] : before_) {
            if (after.contains(text) || allowed_.contains(text)) {
                continue;
            }
            ASSERT_TRUE(evictable_.contains(text))
                << "lost " << text.toStdString() << " id=" << record.id.toStdString()
                << " priority=" << record.priority;
            ++evicted;
        }
        ASSERT_LE(evicted, evictions_) << "more vanished than the warnings name";
        for (const auto& entry : after) {
            if (!before_.contains(entry.first)) {
                ASSERT_TRUE(shown && shown->first == entry.first) << "appeared from nowhere";
            }
        }
        if (!shown) {
            return;
        }
        const auto& [text, outcome] = *shown;
        switch (outcome) {
            case AlertOutcome::Shown:
                ASSERT_TRUE(state.current && state.current->text == text);
                ASSERT_TRUE(host_.visible && !bubble_blocked(host_));
                break;
            case AlertOutcome::Queued:
                ASSERT_TRUE(after.contains(text));
                break;
            case AlertOutcome::Deferred:
                ASSERT_EQ(host_.quiet.remembered.back(), text);
                ASSERT_FALSE(after.contains(text));
                break;
            case AlertOutcome::Redirected:
            case AlertOutcome::Dropped:
                ASSERT_FALSE(after.contains(text));
                break;
        }
    }

    std::mt19937 random_;
    pet::testing::CapturedLog warnings_{log::Level::Warning};
    FakeHost host_;
    std::map<QString, AlertRecord> before_;
    std::set<QString> allowed_;
    // Records that an eviction warning of this step may name, and how many
    // evictions it wrote.
    std::set<QString> evictable_;
    int evictions_ = 0;
    int serial_ = 0;
    int warnings_seen_ = 0;
};

TEST(AlertQueueModel, HundredThousandRandomOperationsKeepTheInvariants) {
    QueueModel model(20261215);
    for (int i = 0; i < OPERATIONS; ++i) {
        model.step();
        if (::testing::Test::HasFatalFailure()) {
            FAIL() << "at operation " << i;
        }
    }
}

}  // namespace
}  // namespace pet::bubble
