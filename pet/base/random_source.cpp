#include "pet/base/random_source.h"

namespace pet {

StdRandomSource::StdRandomSource() : engine_(std::random_device{}()) {}

int StdRandomSource::randint(int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(engine_);
}

std::size_t StdRandomSource::pick_index(std::size_t count) {
    return std::uniform_int_distribution<std::size_t>(0, count - 1)(engine_);
}

double StdRandomSource::uniform() {
    return std::uniform_real_distribution<double>(0.0, 1.0)(engine_);
}

RandomSource& default_random_source() {
    thread_local StdRandomSource source;
    return source;
}

}  // namespace pet
