#include "pet/profiles/profile_result.h"

namespace pet {

std::string ProfileResult::to_text() const {
    return "ProfileResult(" + status + ", reason='" + reason + "')";
}

ProfileResult make_profile_result(std::string status, std::string reason,
                                  const std::filesystem::path& path) {
    ProfileResult result;
    result.status = std::move(status);
    result.reason = std::move(reason);
    result.path = path;
    return result;
}

std::string status_of_write_error(const ConfigWriteError& error) {
    if (dynamic_cast<const WriteLockTimeout*>(&error) != nullptr) {
        return "lock-timeout";
    }
    if (dynamic_cast<const AtomicWriteFailed*>(&error) != nullptr) {
        return "write-failed";
    }
    return "lock-unavailable";
}

ProfileResult result_of_write_error(const ConfigWriteError& error,
                                    const std::filesystem::path& path) {
    return make_profile_result(status_of_write_error(error), error.what(), path);
}

}  // namespace pet
