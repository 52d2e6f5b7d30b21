// An external opener that records what would be opened and starts nothing.
#pragma once

#include <vector>

#include "pet/menu/external_opener.h"

namespace pet::menu::testing {

class RecordingOpener final : public ExternalOpener {
  public:
    bool open_url(const QUrl& url) override {
        urls.push_back(url);
        return accept;
    }
    bool start_detached(const QString& program, const QStringList& arguments) override {
        programs.push_back(QStringList{program} + arguments);
        return accept;
    }

    bool accept = true;
    std::vector<QUrl> urls;
    std::vector<QStringList> programs;
};

}  // namespace pet::menu::testing
