// The two kinds of request of the search engines and the page reader: a
// page fetched as text in its own character set, and a JSON API call.
// Both read at most MAX_PAGE_BYTES and fail with WebSearchError.
#pragma once

#include <QByteArray>
#include <QString>

#include <string>

#include "pet/base/json_dialect.h"
#include "pet/chat/web_search.h"
#include "pet/net/http_stream.h"

namespace pet::chat {

struct PageResponse {
    QString text;
    // Empty when the response named none.
    QByteArray content_type;
};

// The character set named by `content_type`, else by a meta tag within the
// first 4096 bytes, else UTF-8; an unknown name decodes as UTF-8 and
// invalid bytes become replacement characters.
QString decode_page(const QByteArray& bytes, const QByteArray& content_type);

// A GET with the browser headers and the HTML accept header; with a policy,
// only addresses it lets are reached, on every hop.
PageResponse http_get(const std::string& url, double timeout, bool verify_ssl,
                      const WebRequestControl& control, net::AddressPolicy policy = {});

// A POST of `body` as JSON, with the browser headers, the JSON content
// headers and then `headers`; gives the parsed reply.
json::Json http_post_json(const std::string& url, const json::Json& body,
                          const net::HttpHeaders& headers, double timeout, bool verify_ssl,
                          const WebRequestControl& control);

}  // namespace pet::chat
