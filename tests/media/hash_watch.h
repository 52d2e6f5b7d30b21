// Watches the hashing of source videos while it lives: how many chunks of
// each video were read, and whether on the GUI thread. An action may run
// at each chunk, on the hashing thread.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include <QCoreApplication>
#include <QThread>

#include "pet/media/frameseq_store.h"

namespace pet::media::testing {

class HashWatch {
  public:
    HashWatch() {
        previous_ = set_source_hash_observer(
            [state = state_](const std::filesystem::path& video, long long) {
                const bool gui = QCoreApplication::instance() != nullptr &&
                                 QThread::currentThread() == QCoreApplication::instance()->thread();
                std::function<void()> action;
                {
                    std::lock_guard guard(state->lock);
                    ++state->chunks[video];
                    ++(gui ? state->on_gui : state->elsewhere);
                    action = state->on_chunk;
                }
                if (action)
                    action();
            });
    }
    ~HashWatch() { set_source_hash_observer(previous_); }
    HashWatch(const HashWatch&) = delete;
    HashWatch& operator=(const HashWatch&) = delete;

    // Set before the hashing starts.
    void on_chunk(std::function<void()> action) {
        std::lock_guard guard(state_->lock);
        state_->on_chunk = std::move(action);
    }
    int chunks(const std::filesystem::path& video) const {
        std::lock_guard guard(state_->lock);
        const auto found = state_->chunks.find(video);
        return found == state_->chunks.end() ? 0 : found->second;
    }
    int on_gui_thread() const {
        std::lock_guard guard(state_->lock);
        return state_->on_gui;
    }
    int elsewhere() const {
        std::lock_guard guard(state_->lock);
        return state_->elsewhere;
    }

  private:
    // Shared with the observer, which a late hash may still run.
    struct State {
        std::mutex lock;
        std::map<std::filesystem::path, int> chunks;
        int on_gui = 0;
        int elsewhere = 0;
        std::function<void()> on_chunk;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
    SourceHashObserver previous_;
};

}  // namespace pet::media::testing
