#include "pet/base/gui_stall_sampler.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <memory>
#include <thread>

#include <QObject>

#include "pet/base/logging.h"
#include "pet/base/monotonic_clock.h"
#include "pet/platform/thread_name.h"

namespace pet::gui_stall_sampler {
namespace {

std::string file_name_only(const std::string& path) {
    const auto cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

class Sampler {
  public:
    Sampler() : capture_(platform::capture_for_current_thread()) {
        thread_ = std::thread([this] { run(); });
    }
    ~Sampler() { stop(); }
    Sampler(const Sampler&) = delete;
    Sampler& operator=(const Sampler&) = delete;

    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) {
            thread_.join();  // bounded: one period plus one capture timeout
        }
    }

    const SampleRing& ring() const { return ring_; }

  private:
    void run() {
        platform::set_current_thread_name(THREAD_NAME);
        std::unique_lock lock(mutex_);
        while (!wake_.wait_for(lock, std::chrono::duration<double>(SAMPLE_INTERVAL_S),
                               [this] { return stopping_; })) {
            lock.unlock();
            if (auto frames = capture_->capture(TOP_FRAMES)) {
                ring_.append(pet::monotonic_seconds(), summarize(*frames));
            }
            lock.lock();
        }
    }

    std::unique_ptr<platform::ThreadStackCapture> capture_;
    SampleRing ring_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

struct Registry {
    std::mutex mutex;
    std::map<std::thread::id, std::shared_ptr<Sampler>> samplers;
};

Registry& registry() {
    static Registry r;
    return r;
}

std::shared_ptr<Sampler> sampler_of_this_thread() {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    const auto it = r.samplers.find(std::this_thread::get_id());
    return it == r.samplers.end() ? nullptr : it->second;
}

}  // namespace

std::string summarize(const std::vector<platform::StackFrame>& innermost_first) {
    const std::size_t n = std::min<std::size_t>(innermost_first.size(), TOP_FRAMES);
    std::string out;
    for (std::size_t i = n; i-- > 0;) {
        const auto& frame = innermost_first[i];
        std::string text;
        if (frame.file.empty() && frame.line == 0) {
            text = frame.function;
        } else {
            text = file_name_only(frame.file) + ":" + std::to_string(frame.line) + ":" +
                   frame.function;
        }
        out += (out.empty() ? "" : " <- ") + text;
    }
    return out;
}

std::vector<std::string> gap_report(const std::vector<Sample>& samples, double now, double gap_s) {
    std::vector<const Sample*> selected;
    for (const auto& sample : samples) {
        if (sample.time >= now - gap_s - SAMPLE_INTERVAL_S) {
            selected.push_back(&sample);
        }
    }
    std::vector<std::string> lines;
    if (selected.empty()) {
        return lines;
    }
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, "GUI 冻结现场（%.0fms，%d 个采样点，旧→新）：",
                  gap_s * 1000.0, static_cast<int>(selected.size()));
    lines.emplace_back(buffer);
    const std::string* last = nullptr;
    for (const Sample* sample : selected) {
        if (last && *last == sample->summary) {
            continue;
        }
        std::snprintf(buffer, sizeof buffer, "  [t-%.0fms] ", (now - sample->time) * 1000.0);
        lines.push_back(buffer + sample->summary);
        last = &sample->summary;
    }
    return lines;
}

void SampleRing::append(double time, std::string summary) {
    std::lock_guard lock(mutex_);
    samples_.push_back({time, std::move(summary)});
    while (samples_.size() > RING_CAPACITY) {
        samples_.pop_front();
    }
}

std::vector<Sample> SampleRing::copy() const {
    std::lock_guard lock(mutex_);
    return {samples_.begin(), samples_.end()};
}

void attach(QObject* window) {
    if (!window || sampler_of_this_thread()) {
        return;
    }
    const auto gui_thread = std::this_thread::get_id();
    auto sampler = std::make_shared<Sampler>();
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        r.samplers[gui_thread] = sampler;
    }
    // Non-owning watch of the window: its end ends the sampler.
    std::weak_ptr<Sampler> weak = sampler;
    QObject::connect(window, &QObject::destroyed, [gui_thread, weak] {
        std::shared_ptr<Sampler> ended;
        {
            auto& r = registry();
            std::lock_guard lock(r.mutex);
            const auto it = r.samplers.find(gui_thread);
            if (it != r.samplers.end() && it->second == weak.lock()) {
                ended = std::move(it->second);
                r.samplers.erase(it);
            }
        }
        if (ended) {
            ended->stop();
        }
    });
}

void dump_gap(double gap_s) {
    const auto sampler = sampler_of_this_thread();
    if (!sampler) {
        return;
    }
    for (const auto& line : gap_report(sampler->ring().copy(), pet::monotonic_seconds(), gap_s)) {
        log::warning(line);
    }
}

bool attached() {
    return sampler_of_this_thread() != nullptr;
}

}  // namespace pet::gui_stall_sampler
