// The four web search engines faked on 127.0.0.1, one fake server each,
// with KYV_PET_SEARCH_HOSTS pointing the search code at them for the
// fixture's lifetime, and the authored result pages under
// tests/chat/fixtures/.
#pragma once

#include <QByteArray>

#include <string>

#include "tests/support/fake_chat_provider.h"
#include "tests/support/scoped_env.h"

namespace pet::test {

// A 200 page (or another status) with the given type and body.
FakeReply page_reply(const QByteArray& body,
                     const QByteArray& content_type = "text/html; charset=utf-8", int status = 200);

// The bytes of tests/chat/fixtures/<name>.
QByteArray search_fixture(const char* name);

class FakeSearchEngines {
  public:
    FakeSearchEngines();

    // The JSON object KYV_PET_SEARCH_HOSTS holds, for child processes.
    std::string hosts_json() const;

    FakeChatProvider baidu;
    FakeChatProvider duckduckgo;
    FakeChatProvider bocha;
    FakeChatProvider tavily;

  private:
    pet::testing::ScopedEnv env_;
};

}  // namespace pet::test
