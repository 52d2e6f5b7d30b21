#include "pet/chat/search_hosts.h"

#include <QByteArray>

#include "pet/base/json_dialect.h"

namespace pet::chat {
namespace {

void take(const json::Json& overrides, const char* name, std::string& value) {
    if (const json::Json* given = json::member(overrides, name); given && given->is_string()) {
        value = given->get<std::string>();
    }
}

}  // namespace

SearchHosts search_hosts_from(const std::string& overrides_json) {
    SearchHosts hosts;
    if (overrides_json.empty()) {
        return hosts;
    }
    json::Json overrides;
    try {
        overrides = json::parse(overrides_json);
    } catch (const std::exception&) {
        return hosts;
    }
    take(overrides, "baidu", hosts.baidu);
    take(overrides, "duckduckgo", hosts.duckduckgo);
    take(overrides, "bocha", hosts.bocha);
    take(overrides, "tavily", hosts.tavily);
    take(overrides, "baidu_verify", hosts.baidu_verify);
    take(overrides, "baidu_domain", hosts.baidu_domain);
    take(overrides, "duckduckgo_domain", hosts.duckduckgo_domain);
    return hosts;
}

SearchHosts search_hosts() {
    return search_hosts_from(qgetenv(SEARCH_HOSTS_ENV).toStdString());
}

}  // namespace pet::chat
