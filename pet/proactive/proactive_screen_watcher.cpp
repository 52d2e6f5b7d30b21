#include "pet/proactive/proactive_screen_watcher.h"

#include <QDateTime>
#include <QMetaObject>

#include <chrono>
#include <exception>
#include <mutex>
#include <system_error>
#include <utility>

#include "pet/base/logging.h"
#include "pet/base/text_chars.h"
#include "pet/proactive/image_dhash.h"
#include "pet/proactive/proactive_rules.h"
#include "pet/vision/screen_capture.h"

namespace pet::proactive {

struct ProactiveScreenWatcher::Shared {
    std::mutex mutex;
    // Cleared by the watcher's destructor: from then on nothing is posted.
    ProactiveScreenWatcher* owner = nullptr;
    std::atomic<bool> worker_busy{false};
    std::atomic<bool> request_in_flight{false};
    std::atomic<long long> generation{0};

    bool alive() {
        std::lock_guard lock(mutex);
        return owner != nullptr;
    }

    // Runs `call` on the watcher's thread while the watcher lives; false
    // when it is gone already.
    template <typename Call>
    bool post(Call call) {
        std::lock_guard lock(mutex);
        if (owner == nullptr) {
            return false;
        }
        ProactiveScreenWatcher* target = owner;
        QMetaObject::invokeMethod(
            target, [target, call = std::move(call)] { call(*target); }, Qt::QueuedConnection);
        return true;
    }
};

struct ProactiveScreenWatcher::RequestJob {
    QByteArray jpeg;
    std::string app_text;
    chat::ProviderConfig provider;
    std::string system_prompt;
    std::string memory_context;
    std::string process;
    std::string title;
    std::string activity;
    std::string pet_name;
    long long generation = 0;
};

namespace {

std::string strip_blanks_and_bars(const std::string& text) {
    const auto first = text.find_first_not_of(" |");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" |") - first + 1);
}

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

ProactiveScreenWatcher::ProactiveScreenWatcher(ProactiveWatcherDeps deps)
    : deps_(std::move(deps)), shared_(std::make_shared<Shared>()) {
    if (!deps_.desktop) {
        deps_.desktop = std::make_shared<ProactiveDesktop>();
    }
    if (!deps_.vision) {
        deps_.vision = std::make_shared<ProactiveVisionClient>();
    }
    if (!deps_.clock) {
        deps_.clock = [] { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; };
    }
    shared_->owner = this;
    const std::filesystem::path dir = deps_.config->dir();
    limiter_ = std::make_shared<ProactiveLimiter>(dir / PROACTIVE_STATE_FILE,
                                                  deps_.config->get("proactive_screen", nullptr),
                                                  false, deps_.clock, deps_.today);
    memory_ =
        std::make_shared<chat::ProactiveMemory>(dir / chat::PROACTIVE_MEMORY_FILE, deps_.clock);
    timer_.setInterval(PROACTIVE_TICK_MS);
    connect(&timer_, &QTimer::timeout, this, &ProactiveScreenWatcher::tick);
    apply_config();
}

ProactiveScreenWatcher::~ProactiveScreenWatcher() {
    timer_.stop();
    std::lock_guard lock(shared_->mutex);
    shared_->owner = nullptr;
    ++shared_->generation;
}

chat::ProactiveConfig ProactiveScreenWatcher::effective() const {
    return chat::effective_proactive_config(deps_.config->get("proactive_screen", nullptr));
}

void ProactiveScreenWatcher::apply_config() {
    const chat::ProactiveConfig eff = effective();
    limiter_->update_config(eff, eff.dry_run);
    const bool wanted = deps_.desktop->supported() && eff.enabled && !eff.whitelist.empty();
    if (wanted) {
        if (!running_) {
            running_ = true;
            if (deps_.use_timer) {
                timer_.start();
            }
        }
        return;
    }
    ++shared_->generation;
    running_ = false;
    timer_.stop();
}

void ProactiveScreenWatcher::pause() {
    running_ = false;
    timer_.stop();
    current_window_ = 0;
    entered_ = 0.0;
    ++shared_->generation;
    shared_->worker_busy = false;
}

void ProactiveScreenWatcher::stop_all() {
    running_ = false;
    timer_.stop();
    ++shared_->generation;
    if (!join_workers(PROACTIVE_JOIN_BOUND_S)) {
        log::warning("主动识屏: 退出时仍有识屏线程未结束，已放手让它自行收尾");
    }
}

bool ProactiveScreenWatcher::is_running() const {
    return running_;
}

bool ProactiveScreenWatcher::worker_busy() const {
    return shared_->worker_busy.load();
}

bool ProactiveScreenWatcher::request_in_flight() const {
    return shared_->request_in_flight.load();
}

bool ProactiveScreenWatcher::join_workers(double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (const std::unique_ptr<NamedThread>& thread : threads_) {
        const double left =
            std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
        thread->join_for(left > 0.0 ? left : 0.0);
    }
    reap_threads();
    return threads_.empty();
}

void ProactiveScreenWatcher::reap_threads() {
    std::erase_if(threads_,
                  [](const std::unique_ptr<NamedThread>& thread) { return thread->join_for(0.0); });
}

void ProactiveScreenWatcher::forget_window() {
    current_window_ = 0;
    entered_ = 0.0;
    previous_hash_.reset();
}

void ProactiveScreenWatcher::tick() {
    if (shared_->worker_busy || shared_->request_in_flight) {
        return;
    }
    const chat::ProactiveConfig eff = effective();
    if (!eff.enabled || eff.whitelist.empty()) {
        running_ = false;
        timer_.stop();
        return;
    }
    ProactiveHost& host = *deps_.host;
    if (!should_watch(host.is_visible(), host.interacting(), host.mouse_through(),
                      eff.allow_when_mouse_through)) {
        return;
    }
    const std::optional<ForegroundWindow> window = deps_.desktop->foreground_window();
    if (!window || !match_process_whitelist(eff.whitelist, window->process, window->title)) {
        forget_window();
        return;
    }
    // The agent's own window stays quiet, and its dwell keeps counting.
    if (host.busy_agent_owns_process(window->process, window->title)) {
        return;
    }
    const double now = deps_.clock();
    if (window->window != current_window_) {
        current_window_ = window->window;
        entered_ = now;
        previous_hash_.reset();
        return;
    }
    if (!dwell_satisfied(entered_, now, eff.dwell_seconds)) {
        return;
    }
    if (eff.require_idle && !idle_satisfied(deps_.desktop->idle_seconds(), eff.min_idle_seconds)) {
        return;
    }
    if (!limiter_->allow().allowed) {
        return;
    }
    start_capture(*window);
}

void ProactiveScreenWatcher::start_capture(const ForegroundWindow& window) {
    reap_threads();
    shared_->worker_busy = true;
    auto thread = std::make_unique<NamedThread>("proactive-screen-worker");
    try {
        thread->start([shared = shared_, desktop = deps_.desktop, window,
                       generation = shared_->generation.load()] {
            bool posted = false;
            try {
                const auto same_window = [&] {
                    const std::optional<ForegroundWindow> now = desktop->foreground_window();
                    return now && now->window == window.window;
                };
                if (!same_window()) {
                    shared->worker_busy = false;
                    return;
                }
                const std::optional<QImage> image = desktop->capture(
                    QRect(window.rect.x, window.rect.y, window.rect.width, window.rect.height));
                // The user may have switched away during the grab.
                if (image && same_window()) {
                    Frame frame;
                    frame.hash = image_dhash(*image);
                    frame.app_text = strip_blanks_and_bars(window.process + " | " + window.title);
                    frame.window = window;
                    frame.generation = generation;
                    frame.jpeg = vision::encode_for_vision(*image);
                    posted = shared->post([frame = std::move(frame)](ProactiveScreenWatcher& w) {
                        w.handle_frame(frame);
                    });
                }
            } catch (...) {
                // Nothing shown, nothing counted: the next tick starts over.
            }
            if (!posted) {
                shared->worker_busy = false;
            }
        });
    } catch (const std::system_error& error) {
        shared_->worker_busy = false;
        log::warning(std::string("主动识屏: 无法启动截图线程: ") + error.what());
        return;
    }
    threads_.push_back(std::move(thread));
}

void ProactiveScreenWatcher::handle_frame(const Frame& frame) {
    struct Done {
        ProactiveScreenWatcher& w;
        ~Done() {
            w.shared_->worker_busy = false;
            emit w.frame_handled();
        }
    } done{*this};

    const chat::ProactiveConfig eff = effective();
    if (frame.generation != shared_->generation || !eff.enabled) {
        return;
    }
    if (previous_hash_) {
        const int distance = hamming_distance(*previous_hash_, frame.hash);
        if (distance < eff.change_threshold) {
            log::debug(QStringLiteral("主动识屏: 画面变化未达阈值 (dist=%1, thresh=%2)")
                           .arg(distance)
                           .arg(eff.change_threshold)
                           .toStdString());
            return;
        }
    }
    // A refused frame keeps the old hash, so the same change may pass later.
    if (!limiter_->try_acquire().allowed) {
        return;
    }
    previous_hash_ = frame.hash;
    if (limiter_->dry_run()) {
        const std::string shown = !frame.window.process.empty()
                                      ? frame.window.process
                                      : frame.app_text.substr(0, frame.app_text.find(" | "));
        log::info(QStringLiteral(
                      "主动识屏 [dry-run 模式]: 条件满足已触发! 前台: %1, 窗口: %2, dHash: 0x%3")
                      .arg(q(shown))
                      .arg(frame.window.window)
                      .arg(QString::number(frame.hash, 16))
                      .toStdString());
        return;
    }
    ProactiveHost& host = *deps_.host;
    host.hold_bubble(PROACTIVE_HOLD_BUBBLE_S);
    if (eff.pre_cue) {
        host.show_bubble(QString::fromUtf8(PROACTIVE_CUE_TEXT), PROACTIVE_CUE_MS);
    }

    RequestJob job;
    chat::ChatSettings chat_settings = deps_.config->chat_settings();
    job.provider = chat_settings.active_config();
    // The copy travels to another thread; the settings' record does not.
    job.provider.web_search = nullptr;
    job.provider.api_key = deps_.config->resolve_api_key(job.provider);
    if (!eff.prefer_free_provider) {
        job.provider.vision_same_as_chat = true;
    }
    job.system_prompt = chat_settings.default_system_prompt;
    job.jpeg = frame.jpeg;
    job.app_text = frame.app_text;
    job.process = text::trimmed(frame.window.process);
    job.title = text::trimmed(frame.window.title);
    job.activity = classify_activity(job.process, job.title);
    job.memory_context = build_memory_context(memory_->latest(), job.activity).value_or("");
    // The configuration is read on this thread only.
    job.pet_name = deps_.pet_name ? deps_.pet_name() : std::string();
    job.generation = shared_->generation;
    start_request(std::move(job));
}

void ProactiveScreenWatcher::start_request(RequestJob job) {
    reap_threads();
    shared_->request_in_flight = true;
    auto thread = std::make_unique<NamedThread>("proactive-vision-requester");
    try {
        thread->start([shared = shared_, limiter = limiter_, memory = memory_,
                       vision = deps_.vision, job = std::move(job)] {
            try {
                vision::VisionAsk ask;
                ask.app_info = job.app_text;
                ask.system_prompt = job.system_prompt;
                ask.memory_context = job.memory_context;
                ask.pet_name = job.pet_name;
                // Every real HTTP attempt, retries included, spends a unit.
                ask.budget = [limiter] { return limiter->consume_budget(); };
                const std::string reply = text::trimmed(vision->ask(job.jpeg, job.provider, ask));
                if (shared->generation != job.generation) {
                    // Paused or switched off meanwhile: counted neither way.
                } else if (!reply.empty() && shared->alive()) {
                    const int duration = bubble_duration_ms(reply);
                    shared->post([text = q(reply), duration](ProactiveScreenWatcher& w) {
                        w.present_reply(text, duration);
                    });
                    limiter->record_success();
                    if (!job.process.empty() || !job.activity.empty()) {
                        memory->record(job.process, "", job.activity);
                    }
                    // The reply itself stays out of the log: it may describe
                    // what was on the user's screen.
                    log::info(QStringLiteral("主动识屏回复: 前台进程=%1 活动=%2 长度=%3")
                                  .arg(q(job.process), q(job.activity))
                                  .arg(text::char_count(q(reply)))
                                  .toStdString());
                    shared->post([marker = q(build_sync_marker(job.process, job.activity)),
                                  text = q(reply)](ProactiveScreenWatcher& w) {
                        w.sync_reply(marker, text);
                    });
                } else {
                    limiter->record_failure();
                }
            } catch (const std::exception& error) {
                log::warning(std::string("主动识屏请求失败: ") + error.what());
                if (shared->generation == job.generation) {
                    limiter->record_failure();
                }
            } catch (...) {
                log::warning("主动识屏请求失败: unknown error");
                if (shared->generation == job.generation) {
                    limiter->record_failure();
                }
            }
            shared->request_in_flight = false;
            shared->post([](ProactiveScreenWatcher& w) { emit w.request_finished(); });
        });
    } catch (const std::system_error& error) {
        shared_->request_in_flight = false;
        log::warning(std::string("主动识屏: 无法启动识屏请求线程: ") + error.what());
        return;
    }
    threads_.push_back(std::move(thread));
}

void ProactiveScreenWatcher::present_reply(const QString& text, int duration_ms) {
    ProactiveHost& host = *deps_.host;
    if (host.quiet_blocked()) {
        host.defer_quiet(text);
        return;
    }
    host.show_bubble(text, duration_ms);
}

void ProactiveScreenWatcher::sync_reply(const QString& marker, const QString& reply) {
    ProactiveHost& host = *deps_.host;
    if (!host.offers_look_sync()) {
        return;
    }
    try {
        host.on_look_synced(marker, reply);
    } catch (const std::exception& error) {
        log::warning(std::string("主动识屏回复同步进会话失败: ") + error.what());
    }
}

}  // namespace pet::proactive
