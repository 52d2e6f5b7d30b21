// Which composite windows are visible, process-wide. The cursor probe runs
// only while one is: a hidden window takes no input, so whether clicks pass
// through it cannot matter.
#pragma once

#include <functional>
#include <vector>

#include <QObject>
#include <QPointer>

namespace pet::overlay {

class OverlayVisibilityGate {
  public:
    using Subscriber = std::function<void()>;

    // The gate of this process.
    static OverlayVisibilityGate& instance();

    // A window is held weakly: once destroyed it drops out by itself,
    // without a notification.
    void note(const QObject* window, bool visible);
    bool any_visible() const;

    // Subscribers are told when the answer of any_visible() flips between
    // none and some. A subscriber is dropped once `owner` is destroyed.
    int subscribe(const QObject* owner, Subscriber subscriber);
    void unsubscribe(int id);

  private:
    struct Entry {
        int id;
        QPointer<const QObject> owner;
        Subscriber call;
    };
    void prune() const;

    mutable std::vector<QPointer<const QObject>> visible_;
    std::vector<Entry> subscribers_;
    int next_id_ = 1;
};

// The entry through which every composite window reports its show and hide.
void note_overlay_visibility(const QObject* window, bool visible);

}  // namespace pet::overlay
