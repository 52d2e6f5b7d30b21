#include "pet/config/credential_store.h"

#include "pet/chat/secret_store.h"

namespace pet {

namespace {

class SystemCredentialStore final : public CredentialStore {
  public:
    bool available() override { return store_.available(); }
    std::string get(const std::string& ref) override { return store_.get(ref); }
    bool set(const std::string& ref, const std::string& value) override {
        return store_.set(ref, value);
    }
    bool remove(const std::string& ref) override { return store_.remove(ref); }

  private:
    chat::SecretStore store_;
};

}  // namespace

std::shared_ptr<CredentialStore> system_credential_store() {
    // One per process: the availability probe and its warning happen once.
    static const std::shared_ptr<CredentialStore> store = std::make_shared<SystemCredentialStore>();
    return store;
}

}  // namespace pet
