#include "pet/platform/run_key_registry.h"

namespace pet::platform {
namespace {

class NoRegistry final : public RunKeyRegistry {
  public:
    std::optional<std::string> read_value(const std::string&) override { fail(); }
    void write_value(const std::string&, const std::string&) override { fail(); }
    void delete_value(const std::string&) override { fail(); }

  private:
    [[noreturn]] static void fail() { throw RegistryError("此系统没有注册表"); }
};

}  // namespace

std::shared_ptr<RunKeyRegistry> system_run_key_registry() {
    return std::make_shared<NoRegistry>();
}

}  // namespace pet::platform
