// Shared pieces of the configuration store tests: an in-memory credential
// store and a log capture.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "pet/credential_store.h"
#include "pet/logging.h"

namespace pet::testing {

class FakeCredentialStore : public CredentialStore {
  public:
    bool is_available = true;
    bool refuse_writes = false;
    std::map<std::string, std::string> entries;

    bool available() override { return is_available; }
    std::string get(const std::string& ref) override {
        if (!is_available || ref.empty()) {
            return "";
        }
        const auto it = entries.find(ref);
        return it == entries.end() ? "" : it->second;
    }
    bool set(const std::string& ref, const std::string& value) override {
        if (!is_available || refuse_writes || ref.empty()) {
            return false;
        }
        entries[ref] = value;
        return true;
    }
};

// Collects log lines for the lifetime of the object.
class LogCapture {
  public:
    LogCapture()
        : previous_(log::set_sink(
              [this](log::Level, std::string_view message) { lines.emplace_back(message); })) {}
    ~LogCapture() { log::set_sink(previous_); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    int count_containing(std::string_view part) const {
        int count = 0;
        for (const std::string& line : lines) {
            count += line.find(part) != std::string::npos ? 1 : 0;
        }
        return count;
    }

    std::vector<std::string> lines;

  private:
    log::Sink previous_;
};

}  // namespace pet::testing
