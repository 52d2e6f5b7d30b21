#include "pet/island/balance_fetch.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include "pet/net/http_fetch.h"

namespace pet::island {

namespace {

QString balance_url(const std::string& base_url) {
    QString base = QString::fromStdString(base_url).trimmed();
    while (base.endsWith('/')) {
        base.chop(1);
    }
    if (base.endsWith("/v1")) {
        base.chop(3);
    }
    return base + QString::fromUtf8(BALANCE_PATH.data(), static_cast<int>(BALANCE_PATH.size()));
}

std::string amount_text(const QJsonValue& value) {
    if (value.isString()) {
        return value.toString().toStdString();
    }
    if (value.isDouble()) {
        return QString::number(value.toDouble(), 'f', 2).toStdString();
    }
    return {};
}

}  // namespace

BalanceInfo fetch_balance(const std::string& base_url, const std::string& api_key, bool verify_ssl,
                          int timeout_ms, const std::atomic<bool>* cancel) {
    if (api_key.empty()) {
        throw BalanceError("未配置 API Key");
    }
    net::FetchOptions options;
    options.headers.push_back(
        {"Authorization", QByteArray("Bearer ") + QByteArray::fromStdString(api_key)});
    options.verify_tls = verify_ssl;
    options.timeout_ms = timeout_ms;
    options.cancel = cancel;
    QJsonDocument document;
    try {
        document = net::fetch_json(balance_url(base_url).toStdString(), options);
    } catch (const net::FetchError& error) {
        throw BalanceError(error.what());
    }
    if (!document.isObject()) {
        throw BalanceError("返回数据无效");
    }
    const QJsonObject root = document.object();
    const QJsonArray infos = root.value("balance_infos").toArray();
    if (infos.isEmpty() || !infos.first().isObject()) {
        throw BalanceError("响应中没有余额信息");
    }
    // The first entry is the account's main currency.
    const QJsonObject first = infos.first().toObject();
    BalanceInfo info;
    info.is_available = root.value("is_available").toBool(false);
    info.total = amount_text(first.value("total_balance"));
    info.granted = amount_text(first.value("granted_balance"));
    info.topped_up = amount_text(first.value("topped_up_balance"));
    return info;
}

std::string format_balance(const BalanceInfo& info) {
    if (info.total.empty()) {
        return "余额信息为空";
    }
    if (!info.topped_up.empty() && !info.granted.empty()) {
        return "余额 ¥" + info.total + "（充值 ¥" + info.topped_up + " / 赠送 ¥" + info.granted +
               "）";
    }
    return "余额 ¥" + info.total;
}

}  // namespace pet::island
