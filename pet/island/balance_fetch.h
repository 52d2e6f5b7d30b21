// The account balance of the chat service: one GET of the provider's
// balance endpoint, and the texts made of its answer. The fetch blocks its
// thread, so it runs on a worker, never on the GUI thread.
#pragma once

#include <QtGlobal>

#include <atomic>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace pet::island {

// Relative to the provider's base URL without its trailing "/v1".
inline constexpr std::string_view BALANCE_PATH = "/user/balance";
inline constexpr int BALANCE_TIMEOUT_MS = 10000;
// A balance answer is a few hundred bytes; a longer body is not one.
inline constexpr qint64 BALANCE_BODY_MAX_BYTES = 64 * 1024;

struct BalanceInfo {
    bool is_available = true;
    // Decimal amounts as the service wrote them.
    std::string total;
    std::string granted;
    std::string topped_up;
};

// A short reason a user can read; it never carries the key or a header.
class BalanceError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Throws BalanceError: "未配置 API Key", "HTTP " and the status, "请求超时",
// "网络连接失败：" with the cause, "返回数据无效", "响应中没有余额信息".
// Of several entries the first CNY one with money wins, then the first
// with money, then the first CNY one, then the first.
// Setting `cancel` ends the request soon ("已取消").
BalanceInfo fetch_balance(const std::string& base_url, const std::string& api_key, bool verify_ssl,
                          int timeout_ms = BALANCE_TIMEOUT_MS,
                          const std::atomic<bool>* cancel = nullptr);

// "余额 ¥{total}（充值 ¥{topped} / 赠送 ¥{granted}）", "余额 ¥{total}", or
// "余额信息为空".
std::string format_balance(const BalanceInfo& info);

}  // namespace pet::island
