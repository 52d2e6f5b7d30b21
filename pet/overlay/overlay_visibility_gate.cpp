#include "pet/overlay/overlay_visibility_gate.h"

#include <algorithm>
#include <exception>

#include "pet/base/logging.h"

namespace pet::overlay {

OverlayVisibilityGate& OverlayVisibilityGate::instance() {
    static OverlayVisibilityGate gate;
    return gate;
}

void OverlayVisibilityGate::prune() const {
    std::erase_if(visible_, [](const QPointer<const QObject>& window) { return window.isNull(); });
}

bool OverlayVisibilityGate::any_visible() const {
    prune();
    return !visible_.empty();
}

void OverlayVisibilityGate::note(const QObject* window, bool visible) {
    if (!window) {
        return;
    }
    const bool before = any_visible();
    const auto found = std::find(visible_.begin(), visible_.end(), window);
    if (visible && found == visible_.end()) {
        visible_.emplace_back(window);
    } else if (!visible && found != visible_.end()) {
        visible_.erase(found);
    }
    if (any_visible() == before) {
        return;
    }
    std::erase_if(subscribers_, [](const Entry& entry) { return entry.owner.isNull(); });
    // A copy: a subscriber may unsubscribe itself or another while called.
    const auto subscribers = subscribers_;
    for (const auto& entry : subscribers) {
        try {
            entry.call();
        } catch (const std::exception& e) {
            log::debug(std::string("overlay 可见性订阅者失败: ") + e.what());
        } catch (...) {
            log::debug("overlay 可见性订阅者失败");
        }
    }
}

int OverlayVisibilityGate::subscribe(const QObject* owner, Subscriber subscriber) {
    const int id = next_id_++;
    subscribers_.push_back({id, owner, std::move(subscriber)});
    return id;
}

void OverlayVisibilityGate::unsubscribe(int id) {
    std::erase_if(subscribers_, [id](const Entry& entry) { return entry.id == id; });
}

void note_overlay_visibility(const QObject* window, bool visible) {
    OverlayVisibilityGate::instance().note(window, visible);
}

}  // namespace pet::overlay
