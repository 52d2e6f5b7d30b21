// One blocking GET that answers JSON, for the shell's worker threads (the
// balance and the update check), over the HTTP layer; never call it on the
// GUI thread.
#pragma once

#include <QByteArray>
#include <QJsonDocument>

#include <atomic>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace pet::net {

// A short reason a user can read; never a header or a key.
class FetchError : public std::runtime_error {
  public:
    explicit FetchError(const std::string& what, int status = 0)
        : std::runtime_error(what), status_(status) {}
    // The HTTP status of a refused answer; 0 for any other failure.
    int status() const { return status_; }

  private:
    int status_ = 0;
};

struct FetchOptions {
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    bool verify_tls = true;
    int timeout_ms = 10000;
    // Setting it ends the request soon ("已取消").
    const std::atomic<bool>* cancel = nullptr;
    // A longer body fails as "返回数据无效"; 0: no bound.
    qint64 max_body_bytes = 0;
};

// Throws FetchError: "服务器返回 HTTP <status>", "请求超时", "网络连接失败："
// with the cause, "返回数据无效" (not JSON, or longer than the bound),
// "已取消". Only http and https addresses are fetched. An "Accept" among
// the options' headers replaces the JSON one.
QJsonDocument fetch_json(const std::string& url, const FetchOptions& options);

}  // namespace pet::net
