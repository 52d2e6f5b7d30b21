// Pure readers of the engines' result pages and of HTML fragments. The
// pages are the engines' own markup, outside this program: the markers
// below are all the readers rely on.
#pragma once

#include <QString>

#include <vector>

#include "pet/chat/search_hosts.h"
#include "pet/chat/web_search.h"

namespace pet::chat {

// A fragment as one line of text: script, style, noscript and svg elements
// dropped with their content, tags removed, character references decoded,
// white space collapsed and trimmed.
QString clean_html_text(const QString& fragment);

// Results in page order, at most `limit`; the domains of `hosts` tell the
// engines' own links from results.
std::vector<SearchResult> parse_baidu_html(const QString& page, int limit,
                                           const SearchHosts& hosts = {});
std::vector<SearchResult> parse_duckduckgo_html(const QString& page, int limit,
                                                const SearchHosts& hosts = {});

}  // namespace pet::chat
