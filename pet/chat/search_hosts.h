// Where the search engines live, and the domains the result filters test.
// The environment variable KYV_PET_SEARCH_HOSTS (a JSON object naming any
// of the members below, for example {"baidu": "http://127.0.0.1:8080"})
// overrides them, so tests and the headless driver reach loopback fakes.
#pragma once

#include <string>

namespace pet::chat {

inline constexpr const char* SEARCH_HOSTS_ENV = "KYV_PET_SEARCH_HOSTS";

struct SearchHosts {
    // Base addresses (scheme and host, no path).
    std::string baidu = "https://www.baidu.com";
    std::string duckduckgo = "https://html.duckduckgo.com";
    std::string bocha = "https://api.bochaai.com";
    std::string tavily = "https://api.tavily.com";
    // The host of Baidu's human-verification service.
    std::string baidu_verify = "wappass.baidu.com";
    // The engines' own domains, whose search and advertisement links are
    // no results.
    std::string baidu_domain = "baidu.com";
    std::string duckduckgo_domain = "duckduckgo.com";
};

// The table with the environment's overrides; members that are missing or
// not text keep their constants, and a value that is not a JSON object
// overrides nothing.
SearchHosts search_hosts();
SearchHosts search_hosts_from(const std::string& overrides_json);

}  // namespace pet::chat
