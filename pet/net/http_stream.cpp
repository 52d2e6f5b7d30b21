#include "pet/net/http_stream.h"

#include <QUrl>

#include <algorithm>
#include <chrono>

#include "pet/net/http_exchange.h"

namespace pet::net {
namespace {

using Clock = std::chrono::steady_clock;

// How often a wait looks at the cancel flag, which nobody signals.
constexpr auto CANCEL_POLL = std::chrono::milliseconds(20);

bool cancelled(const std::atomic<bool>* cancel) {
    return cancel != nullptr && cancel->load();
}

class StreamedResponse : public HttpResponse {
  public:
    StreamedResponse(std::shared_ptr<HttpExchange> exchange, const HttpRequest& request)
        : exchange_(std::move(exchange)),
          read_timeout_(std::chrono::milliseconds(std::max(1, request.read_timeout_ms))),
          cancel_(request.cancel) {
        std::lock_guard lock(exchange_->mutex);
        status_ = exchange_->status;
        headers_ = exchange_->headers;
    }
    ~StreamedResponse() override { close(); }

    int status() const override { return status_; }

    QByteArray header(const QByteArray& name) const override {
        const QByteArray wanted = name.toLower();
        for (const auto& [key, value] : headers_) {
            if (key == wanted) {
                return value;
            }
        }
        return {};
    }

    QByteArray read(qsizetype max_bytes) override {
        std::unique_lock lock(exchange_->mutex);
        const auto deadline = Clock::now() + read_timeout_;
        for (;;) {
            if (exchange_->closed || cancelled(cancel_)) {
                lock.unlock();
                close();
                throw HttpError(HttpError::Kind::Closed, "请求已关闭");
            }
            if (!exchange_->body.isEmpty()) {
                const qsizetype taken =
                    std::min<qsizetype>(std::max<qsizetype>(1, max_bytes), exchange_->body.size());
                QByteArray bytes = exchange_->body.left(taken);
                exchange_->body.remove(0, taken);
                const bool resume = exchange_->held_back;
                lock.unlock();
                if (resume) {
                    resume_exchange(exchange_);
                }
                return bytes;
            }
            if (exchange_->failure) {
                throw exchange_->failure->error();
            }
            if (exchange_->ended) {
                return {};
            }
            const auto now = Clock::now();
            if (now >= deadline) {
                exchange_->failure = HttpFailure{HttpError::Kind::Timeout, "读取超时"};
                lock.unlock();
                release_exchange(exchange_);
                throw HttpError(HttpError::Kind::Timeout, "读取超时");
            }
            const auto wait = cancel_ != nullptr
                                  ? std::min<Clock::duration>(deadline - now, CANCEL_POLL)
                                  : deadline - now;
            exchange_->changed.wait_for(lock, wait);
        }
    }

    void close() override {
        {
            std::lock_guard lock(exchange_->mutex);
            if (exchange_->closed) {
                return;
            }
            exchange_->closed = true;
        }
        exchange_->changed.notify_all();
        release_exchange(exchange_);
    }

  private:
    std::shared_ptr<HttpExchange> exchange_;
    const std::chrono::milliseconds read_timeout_;
    const std::atomic<bool>* cancel_;
    int status_ = 0;
    HttpHeaders headers_;
};

}  // namespace

std::shared_ptr<HttpResponse> open(const HttpRequest& request) {
    const QUrl url(QString::fromStdString(request.url));
    if (!url.isValid() || url.host().isEmpty() ||
        (url.scheme() != "http" && url.scheme() != "https")) {
        throw HttpError(HttpError::Kind::Io, "服务地址无效");
    }
    if (cancelled(request.cancel)) {
        throw HttpError(HttpError::Kind::Closed, "请求已取消");
    }
    auto exchange = std::make_shared<HttpExchange>();
    if (!start_exchange(exchange, request)) {
        throw HttpError(HttpError::Kind::Connection, "网络模块未就绪");
    }
    const auto deadline =
        Clock::now() + std::chrono::milliseconds(std::max(1, request.connect_timeout_ms));
    std::unique_lock lock(exchange->mutex);
    for (;;) {
        if (exchange->head_ready) {
            lock.unlock();
            return std::make_shared<StreamedResponse>(std::move(exchange), request);
        }
        HttpFailure failure{HttpError::Kind::Io, {}};
        bool failed = true;
        if (exchange->failure) {
            failure = *exchange->failure;
        } else if (cancelled(request.cancel)) {
            failure = HttpFailure{HttpError::Kind::Closed, "请求已取消"};
        } else if (Clock::now() >= deadline) {
            failure = HttpFailure{HttpError::Kind::Timeout, "连接超时"};
        } else {
            failed = false;
        }
        if (failed) {
            exchange->closed = true;
            lock.unlock();
            release_exchange(exchange);
            throw failure.error();
        }
        exchange->changed.wait_until(lock, std::min(deadline, Clock::now() + CANCEL_POLL));
    }
}

}  // namespace pet::net
