// The credential store as the configuration store sees it: the operating
// system's keyring, addressed by reference texts such as "provider/<id>".
// An interface so that the configuration store can be given an in-memory
// store in tests; the program uses the system one.
#pragma once

#include <memory>
#include <string>

namespace pet {

class CredentialStore {
  public:
    virtual ~CredentialStore() = default;
    // True only when a backend that really stores is there.
    virtual bool available() = 0;
    // The stored text, or "" when unavailable, empty reference, nothing
    // stored or a read failure.
    virtual std::string get(const std::string& ref) = 0;
    // True when stored. The configuration store only reads and adds
    // entries; the settings page forgets a deleted provider's keys.
    virtual bool set(const std::string& ref, const std::string& value) = 0;
    // True when the entry is gone (also when there was none).
    virtual bool remove(const std::string& ref) = 0;
};

// The operating system's store (Secret Service on Linux), shared by the
// stores of this process.
std::shared_ptr<CredentialStore> system_credential_store();

}  // namespace pet
