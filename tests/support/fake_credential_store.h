// An in-memory credential store that can be made unavailable or refusing.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "pet/config/credential_store.h"

namespace pet::testing {

class FakeCredentialStore : public CredentialStore {
  public:
    bool is_available = true;
    bool refuse_writes = false;
    std::map<std::string, std::string> entries;
    // Runs at every get and set, where the real store would run its nested
    // event loop.
    std::function<void()> on_call;

    bool available() override { return is_available; }
    std::string get(const std::string& ref) override {
        if (on_call) {
            on_call();
        }
        if (!is_available || ref.empty()) {
            return "";
        }
        const auto it = entries.find(ref);
        return it == entries.end() ? "" : it->second;
    }
    bool set(const std::string& ref, const std::string& value) override {
        if (on_call) {
            on_call();
        }
        if (!is_available || refuse_writes || ref.empty()) {
            return false;
        }
        entries[ref] = value;
        return true;
    }
    bool remove(const std::string& ref) override {
        if (on_call) {
            on_call();
        }
        if (!is_available || refuse_writes || ref.empty()) {
            return false;
        }
        entries.erase(ref);
        return true;
    }
};

}  // namespace pet::testing
