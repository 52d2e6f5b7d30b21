// Hand-off marks for ThreadSanitizer. Qt from the distribution is not built
// with the sanitizer, and its locks and queues are futex operations that the
// sanitizer cannot see: what one thread hands another through Qt (a queued
// call, a thread's end seen by QThread::wait) reads as a race although Qt
// orders it. `mark_handed_over` where the data leaves a thread and
// `mark_taken_over` where the other thread takes it up, on the same address,
// state the order that Qt keeps. Only for hand-offs through Qt: an order our
// own code keeps is shown by its own locks and atomics. Without the sanitizer
// the marks are nothing.
#pragma once

#include <type_traits>
#include <utility>

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace pet {

// Everything this thread did so far is ordered before a `mark_taken_over`
// of `token` that comes later.
inline void mark_handed_over([[maybe_unused]] const void* token) {
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void*>(token));
#endif
}

inline void mark_taken_over([[maybe_unused]] const void* token) {
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<void*>(token));
#endif
}

// The work of a queued call to another thread (QMetaObject::invokeMethod
// with Qt::QueuedConnection): handed over where Qt stores it, taken over
// where it runs, and where it is destroyed, which is on the thread that
// drops Qt's last reference, the posting one or the running one.
template <typename Work>
class HandedOver {
  public:
    explicit HandedOver(Work work) : work_(std::move(work)) { mark_handed_over(this); }
    HandedOver(HandedOver&& other) : work_(std::move(other.work_)) { mark_handed_over(this); }
    HandedOver(const HandedOver&) = delete;
    HandedOver& operator=(const HandedOver&) = delete;
    HandedOver& operator=(HandedOver&&) = delete;
    ~HandedOver() { mark_taken_over(this); }

    void operator()() {
        mark_taken_over(this);
        work_();
        mark_handed_over(this);
    }

  private:
    Work work_;
};

template <typename Work>
HandedOver<std::decay_t<Work>> handed_over(Work&& work) {
    return HandedOver<std::decay_t<Work>>(std::forward<Work>(work));
}

}  // namespace pet
