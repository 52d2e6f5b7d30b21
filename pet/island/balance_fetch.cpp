#include "pet/island/balance_fetch.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QString>

#include <utility>

#include "pet/chat/request_fields.h"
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

// A JSON value as text: numbers in their shortest round-trip form.
std::string amount_text(const QJsonValue& value) {
    switch (value.type()) {
        case QJsonValue::String:
            return value.toString().toStdString();
        case QJsonValue::Double:
            return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest)
                .toStdString();
        case QJsonValue::Bool:
            return value.toBool() ? "true" : "false";
        default:
            return {};
    }
}

// (has money, is CNY): the ranking of one entry.
std::pair<bool, bool> entry_rank(const QJsonValue& entry) {
    if (!entry.isObject()) {
        return {false, false};
    }
    const QJsonObject object = entry.toObject();
    const QString total = QString::fromStdString(amount_text(object.value("total_balance")));
    bool number = true;
    const double amount = total.trimmed().isEmpty() ? 0.0 : total.trimmed().toDouble(&number);
    const bool positive = number && amount > 0.0;
    const bool cny = object.value("currency").toString().compare("CNY", Qt::CaseInsensitive) == 0;
    return {positive, cny};
}

// Money before currency, the earliest among equals.
QJsonObject pick_balance_info(const QJsonValue& infos) {
    if (infos.isObject()) {
        return infos.toObject();
    }
    const QJsonArray entries = infos.toArray();
    qsizetype best = 0;
    for (qsizetype i = 1; i < entries.size(); ++i) {
        if (entry_rank(entries.at(i)) > entry_rank(entries.at(best))) {
            best = i;
        }
    }
    return entries.at(best).toObject();
}

bool has_entries(const QJsonValue& infos) {
    return (infos.isArray() && !infos.toArray().isEmpty()) ||
           (infos.isObject() && !infos.toObject().isEmpty());
}

}  // namespace

BalanceInfo fetch_balance(const std::string& base_url, const std::string& api_key, bool verify_ssl,
                          int timeout_ms, const std::atomic<bool>* cancel) {
    if (api_key.empty()) {
        throw BalanceError("未配置 API Key");
    }
    net::FetchOptions options;
    options.headers = chat::build_browser_headers(
        {{"Authorization", QByteArray("Bearer ") + QByteArray::fromStdString(api_key)},
         {"Accept", "application/json"}});
    options.verify_tls = verify_ssl;
    options.timeout_ms = timeout_ms;
    options.cancel = cancel;
    options.max_body_bytes = BALANCE_BODY_MAX_BYTES;
    QJsonDocument document;
    try {
        document = net::fetch_json(balance_url(base_url).toStdString(), options);
    } catch (const net::FetchError& error) {
        if (error.status() != 0) {
            throw BalanceError("HTTP " + std::to_string(error.status()));
        }
        throw BalanceError(error.what());
    }
    const QJsonObject root = document.object();
    const QJsonValue infos = root.value("balance_infos");
    if (!document.isObject() || !has_entries(infos)) {
        throw BalanceError("响应中没有余额信息");
    }
    const QJsonObject entry = pick_balance_info(infos);
    BalanceInfo info;
    info.is_available = root.value("is_available").toBool(true);
    info.total = amount_text(entry.value("total_balance"));
    info.granted = amount_text(entry.value("granted_balance"));
    info.topped_up = amount_text(entry.value("topped_up_balance"));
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
