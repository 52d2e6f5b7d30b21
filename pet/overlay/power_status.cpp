#include "pet/overlay/power_status.h"

#include <fstream>
#include <string>
#include <system_error>

#include "pet/base/text_chars.h"

namespace pet::overlay {

namespace {

std::string read_attribute(const std::filesystem::path& supply, const char* name) {
    std::ifstream in(supply / name);
    std::string line;
    if (!in || !std::getline(in, line)) {
        return {};
    }
    return text::trimmed(line);
}

}  // namespace

bool read_power_status(const std::filesystem::path& root) {
    std::error_code error;
    std::filesystem::directory_iterator it(root, error);
    if (error) {
        return true;
    }
    bool discharging = false;
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error) {
            return true;
        }
        const std::filesystem::path supply = it->path();
        const std::string type = read_attribute(supply, "type");
        if (type == "Mains" || type == "USB") {
            if (read_attribute(supply, "online") == "1") {
                return true;
            }
        } else if (type == "Battery") {
            discharging = discharging || read_attribute(supply, "status") == "Discharging";
        }
    }
    return !discharging;
}

}  // namespace pet::overlay
