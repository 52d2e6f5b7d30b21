// The one test clip of the media benchmarks: a moving test picture inside an
// opaque disc on a clear 640×360 canvas, VP9 with alpha at 24 frames per
// second, the shape of the character clips.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

#include <sys/resource.h>

#include "pet/platform/process_spawner.h"

namespace pet::media::bench {

inline void make_alpha_disc_webm(const std::filesystem::path& ffmpeg,
                                 const std::filesystem::path& out, int frames) {
    const auto child = pet::platform::spawn_process(
        {ffmpeg.string(),
         "-nostdin",
         "-v",
         "error",
         "-y",
         "-f",
         "lavfi",
         "-i",
         "testsrc2=s=640x360:r=24,format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':"
         "a='if(lt(hypot(X-320,Y-180),150),255,0)'",
         "-frames:v",
         std::to_string(frames),
         "-c:v",
         "libvpx-vp9",
         "-pix_fmt",
         "yuva420p",
         "-b:v",
         "1M",
         "-deadline",
         "good",
         "-cpu-used",
         "4",
         out.string()},
        {false, false});
    if (child->wait_for(120.0).value_or(1) != 0) {
        throw std::runtime_error("ffmpeg could not make the benchmark clip");
    }
}

// User and system CPU seconds of RUSAGE_SELF or RUSAGE_CHILDREN (reaped).
inline double rusage_cpu_seconds(int who) {
    rusage usage{};
    ::getrusage(who, &usage);
    const auto secs = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return secs(usage.ru_utime) + secs(usage.ru_stime);
}

}  // namespace pet::media::bench
