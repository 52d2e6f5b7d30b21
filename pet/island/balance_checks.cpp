#include "pet/island/balance_checks.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QObject>
#include <QRandomGenerator>
#include <QSaveFile>

#include <algorithm>
#include <exception>
#include <system_error>
#include <utility>

#include <unistd.h>

#include "pet/base/logging.h"
#include "pet/base/monotonic_clock.h"
#include "pet/base/named_thread.h"
#include "pet/island/balance_texts.h"

namespace pet::island {

namespace {

constexpr const char* SALT_FILE = "balance_cache.salt";

QJsonObject info_json(const BalanceInfo& info) {
    return QJsonObject{{"is_available", info.is_available},
                       {"total", QString::fromStdString(info.total)},
                       {"granted", QString::fromStdString(info.granted)},
                       {"topped_up", QString::fromStdString(info.topped_up)}};
}

BalanceInfo info_of(const QJsonValue& value) {
    const QJsonObject object = value.toObject();
    BalanceInfo info;
    info.is_available = object.value("is_available").toBool(true);
    info.total = object.value("total").toString().toStdString();
    info.granted = object.value("granted").toString().toStdString();
    info.topped_up = object.value("topped_up").toString().toStdString();
    return info;
}

// Whole-file replacement: readers in other processes never see a half.
bool replace_file(const std::filesystem::path& path, const QByteArray& bytes) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    const auto tmp =
        path.parent_path() / (path.stem().string() + "." + std::to_string(::getpid()) + ".tmp");
    QFile file(QString::fromStdString(tmp.string()));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    if (!written) {
        std::filesystem::remove(tmp, error);
        return false;
    }
    std::filesystem::rename(tmp, path, error);
    if (error) {
        std::filesystem::remove(tmp, error);
        return false;
    }
    return true;
}

QByteArray read_bytes(const std::filesystem::path& path) {
    QFile file(QString::fromStdString(path.string()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct FetchOutcome {
    bool ok = false;
    std::string text;  // the balance, else why it failed
    BalanceInfo info;
};

// Worker thread: one request, cached when it succeeds.
FetchOutcome fetch_and_cache(const BalanceRequest& request, const std::string& provider_key,
                             BalanceCache& cache, int timeout_ms, const std::atomic<bool>& cancel) {
    try {
        const BalanceInfo info = fetch_balance(request.base_url, request.api_key,
                                               request.verify_ssl, timeout_ms, &cancel);
        std::string text = format_balance(info);
        cache.store({text, info}, provider_key);
        return {true, std::move(text), info};
    } catch (const std::exception& error) {
        return {false, error.what(), {}};
    }
}

}  // namespace

std::string balance_provider_key(const BalanceRequest& request, const std::string& install_salt) {
    const QByteArray digest = QMessageAuthenticationCode::hash(
        QByteArray::fromStdString(request.api_key), QByteArray::fromStdString(install_salt),
        QCryptographicHash::Sha256);
    return request.provider_id + "|" + request.base_url + "|" +
           digest.toHex().left(16).toStdString();
}

BalanceCache::BalanceCache(std::filesystem::path path) : path_(std::move(path)) {}

std::string BalanceCache::install_salt() {
    std::lock_guard guard(lock_);
    if (!salt_.empty()) {
        return salt_;
    }
    const auto path = path_.parent_path() / SALT_FILE;
    QByteArray salt = read_bytes(path).trimmed();
    if (salt.size() < 32) {
        QByteArray fresh(32, '\0');
        for (auto& byte : fresh) {
            byte = static_cast<char>(QRandomGenerator::system()->bounded(256));
        }
        replace_file(path, fresh.toHex());
        // Another process may have won the race: its salt is the one kept.
        salt = read_bytes(path).trimmed();
        if (salt.size() < 32) {
            salt = fresh.toHex();
        }
    }
    salt_ = salt.toStdString();
    return salt_;
}

std::optional<BalancePayload> BalanceCache::read_file(const std::string& provider_key) const {
    const QJsonDocument document = QJsonDocument::fromJson(read_bytes(path_));
    if (!document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject entry = document.object();
    const double age = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0 -
                       entry.value("ts").toDouble(-1e18);
    const std::string text = entry.value("text").toString().toStdString();
    if (entry.value("provider").toString().toStdString() != provider_key || age < 0.0 ||
        age >= BALANCE_CACHE_S || text.empty()) {
        return std::nullopt;
    }
    return BalancePayload{text, info_of(entry.value("info"))};
}

std::optional<BalancePayload> BalanceCache::lookup(const std::string& provider_key) {
    std::lock_guard guard(lock_);
    const auto now = Clock::now();
    if (memory_ && std::get<2>(*memory_) == provider_key &&
        std::chrono::duration<double>(now - std::get<0>(*memory_)).count() < BALANCE_CACHE_S) {
        return std::get<1>(*memory_);
    }
    auto from_file = read_file(provider_key);
    if (from_file) {
        memory_.emplace(now, *from_file, provider_key);
    }
    return from_file;
}

void BalanceCache::store(const BalancePayload& payload, const std::string& provider_key) {
    std::lock_guard guard(lock_);
    memory_.emplace(Clock::now(), payload, provider_key);
    const QJsonObject entry{
        {"ts", static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0},
        {"text", QString::fromStdString(payload.text)},
        {"info", info_json(payload.info)},
        {"provider", QString::fromStdString(provider_key)}};
    replace_file(path_, QJsonDocument(entry).toJson(QJsonDocument::Compact));
}

BalanceChecks::BalanceChecks(BalanceDeps deps)
    : deps_(std::move(deps)),
      cache_(std::make_shared<BalanceCache>(deps_.cache_path)),
      worker_("pet-balance", "余额查询线程未在退出时限内结束，已放弃其结果"),
      quiet_worker_("pet-balance-quiet", "灵动岛余额查询线程未在退出时限内结束，已放弃其结果") {
    QObject::connect(&timer_, &QTimer::timeout, worker_.context(), [this] { show_balance(); });
}

BalanceChecks::~BalanceChecks() {
    shutdown();
}

void BalanceChecks::shutdown(double bound_s) {
    timer_.stop();
    // One bound for both: they wait side by side.
    const auto begun = std::chrono::steady_clock::now();
    worker_.shutdown(bound_s);
    const double spent =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
    quiet_worker_.shutdown(std::max(0.0, bound_s - spent));
}

void BalanceChecks::apply_timer() {
    timer_.stop();
    const bool island = deps_.island_active && deps_.island_active();
    const long long minutes = deps_.refresh_minutes ? std::max(0LL, deps_.refresh_minutes()) : 0;
    if (island && minutes > 0) {
        timer_.start(static_cast<int>(std::min<long long>(minutes, 1440) * 60000));
    }
}

void BalanceChecks::show_balance(AskingPet host) {
    if (!deps_.island_active || !deps_.island_active()) {
        log::info("灵动岛模块未激活，忽略「DeepSeek 余额」请求");
        return;
    }
    if (!host) {
        host = deps_.default_host;
    }
    BalanceSpeaker* asking = host ? host() : nullptr;
    if (asking == nullptr || busy_->load() || worker_.shut_down() || !asking->is_visible()) {
        return;
    }
    BalanceRequest request = deps_.request ? deps_.request() : BalanceRequest{};
    const std::string provider_key = balance_provider_key(request, cache_->install_salt());
    if (auto cached = cache_->lookup(provider_key)) {
        deliver(host, true, cached->text, cached->info);
        update_island(cached->text, true);
        return;
    }
    if (!request.verify_ssl) {
        log::warning("余额查询：服务商「" + request.provider_id +
                     "」已关闭 TLS 证书校验，连接内容可能被他人截获");
    }
    busy_->store(true);
    QTimer::singleShot(0, worker_.context(), [host] {
        if (BalanceSpeaker* shown = host()) {
            shown->show_bubble("让我看看余额…", BALANCE_BUBBLE_MS);
        }
    });
    try {
        // The answer runs only while the worker's context lives, so `this` does too.
        worker_.start([request = std::move(request), provider_key, cache = cache_, busy = busy_,
                       host, timeout = deps_.timeout_ms,
                       this](const std::atomic<bool>& cancel) -> std::function<void()> {
            FetchOutcome outcome = fetch_and_cache(request, provider_key, *cache, timeout, cancel);
            const bool ok = outcome.ok;
            const std::string text = ok ? std::move(outcome.text) : "余额查询失败：" + outcome.text;
            busy->store(false);
            return [this, host, ok, text, info = outcome.info] {
                deliver(host, ok, text, info);
                if (ok) {
                    update_island(text, true);
                }
            };
        });
    } catch (const std::exception& error) {
        busy_->store(false);
        const std::string text = std::string("余额查询失败：") + error.what();
        QTimer::singleShot(0, worker_.context(),
                           [this, host, text] { deliver(host, false, text); });
    }
}

void BalanceChecks::deliver(const AskingPet& host, bool ok, const std::string& text,
                            const BalanceInfo& info) {
    BalanceSpeaker* shown = host ? host() : nullptr;
    if (shown == nullptr) {
        log::info("余额结果到达时发起桌宠已不在，取消本次呈现（缓存仍更新）");
        return;
    }
    if (!ok) {
        shown->show_bubble(text, BALANCE_BUBBLE_MS);
        return;
    }
    const std::string said = text.empty() ? std::string("余额信息为空") : text;
    const QString line =
        phrases::persona_text(picker_, deps_.dialogue, "balance.result",
                              QStringLiteral("余额情况：{text}"), json::Json{{"text", said}});
    const BalanceSubtitle subtitle = deps_.bubble_hint ? deps_.bubble_hint() : BalanceSubtitle{};
    shown->show_balance_bubble(format_balance_display(line.toStdString()), subtitle,
                               BALANCE_BUBBLE_MS);
    if (const auto percent = balance_percent(info.total)) {
        shown->request_link_anim(BALANCE_EVENT_NAMES[balance_event_index(*percent)]);
    }
}

double BalanceChecks::now_s() const {
    if (deps_.monotonic_s) {
        return deps_.monotonic_s();
    }
    return pet::monotonic_seconds();
}

BalanceCard* BalanceChecks::card() const {
    return deps_.island_card ? deps_.island_card() : nullptr;
}

void BalanceChecks::set_card_text(const std::string& text) {
    if (BalanceCard* island = card()) {
        island->set_balance_info(deps_.tier_hint ? deps_.tier_hint() : std::string(), text);
    }
}

void BalanceChecks::update_island(const std::string& text, bool animate) {
    BalanceCard* island = card();
    if (island == nullptr) {
        return;
    }
    set_card_text(text.empty() ? std::string("余额 --") : text);
    if (animate) {
        island->notify_event("balance");
    }
}

void BalanceChecks::quiet_refresh() {
    if (card() == nullptr || quiet_busy_->load() || quiet_worker_.shut_down() ||
        !deps_.island_active || !deps_.island_active()) {
        return;
    }
    if (!deps_.chat_enabled) {
        set_card_text("此版本无余额查询");
        return;
    }
    BalanceRequest request = deps_.request ? deps_.request() : BalanceRequest{};
    if (request.api_key.empty()) {
        set_card_text("未配置 API Key（设置 → 聊天）");
        return;
    }
    const std::string provider_key = balance_provider_key(request, cache_->install_salt());
    if (auto cached = cache_->lookup(provider_key)) {
        update_island(cached->text, false);
        return;
    }
    const double now = now_s();
    if (quiet_last_s_ && now - *quiet_last_s_ < QUIET_BALANCE_GAP_S) {
        set_card_text("刚刚查询过，稍后自动更新");
        return;
    }
    quiet_last_s_ = now;
    set_card_text("查询中…");
    quiet_busy_->store(true);
    try {
        quiet_worker_.start([request = std::move(request), provider_key, cache = cache_,
                             busy = quiet_busy_, timeout = deps_.timeout_ms,
                             this](const std::atomic<bool>& cancel) -> std::function<void()> {
            FetchOutcome outcome = fetch_and_cache(request, provider_key, *cache, timeout, cancel);
            busy->store(false);
            return
                [this, outcome = std::move(outcome)] { deliver_quiet(outcome.ok, outcome.text); };
        });
    } catch (const std::exception& error) {
        quiet_busy_->store(false);
        const std::string text = error.what();
        QTimer::singleShot(0, quiet_worker_.context(),
                           [this, text] { deliver_quiet(false, text); });
    }
}

void BalanceChecks::deliver_quiet(bool ok, const std::string& text) {
    if (ok) {
        update_island(text, false);
    } else {
        set_card_text("余额查询失败");
    }
}

}  // namespace pet::island
