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
    using std::runtime_error::runtime_error;
};

struct FetchOptions {
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    bool verify_tls = true;
    int timeout_ms = 10000;
    // Setting it ends the request soon ("已取消").
    const std::atomic<bool>* cancel = nullptr;
};

// Throws FetchError: "服务器返回 HTTP <status>", "请求超时", "网络连接失败："
// with the cause, "返回数据无效" (not JSON), "已取消". Only http and https
// addresses are fetched.
QJsonDocument fetch_json(const std::string& url, const FetchOptions& options);

}  // namespace pet::net
