#include "tests/support/fake_search_engines.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace pet::test {

FakeReply page_reply(const QByteArray& body, const QByteArray& content_type, int status) {
    FakeReply reply;
    reply.status = status;
    if (!content_type.isEmpty()) {
        reply.headers = {{"Content-Type", content_type}};
    }
    reply.chunks = {{body, 0}};
    return reply;
}

QByteArray search_fixture(const char* name) {
    QFile file(qEnvironmentVariable("PET_TEST_SOURCE_DIR") + "/tests/chat/fixtures/" + name);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

FakeSearchEngines::FakeSearchEngines() : env_("KYV_PET_SEARCH_HOSTS", hosts_json()) {}

std::string FakeSearchEngines::hosts_json() const {
    const QJsonObject hosts{
        {"baidu", QString::fromStdString(baidu.base_url())},
        {"duckduckgo", QString::fromStdString(duckduckgo.base_url())},
        {"bocha", QString::fromStdString(bocha.base_url())},
        {"tavily", QString::fromStdString(tavily.base_url())},
    };
    return QJsonDocument(hosts).toJson(QJsonDocument::Compact).toStdString();
}

}  // namespace pet::test
