// The legacy pet window's stable body box: where the character's body sits
// inside the window, from the catalogue's body box of the assets that are
// playing. It is a stable measure; it does not follow the visible pixels of
// the current frame, which can swing by a hundred pixels in an effect.
#pragma once

#include <QRect>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pet::media {
class ClipLibrary;
}

namespace pet::sprite {

// What a legacy window offers for its body box. The libraries are borrowed
// for the call.
struct BodyBoxHost {
    std::string character;                        // its "character" value; empty when unset
    const media::ClipLibrary* library = nullptr;  // its movie library, when it has one
    // The libraries of the host's sprites, in sprite order (a host holding
    // sprites instead of playing itself).
    std::vector<const media::ClipLibrary*> sprite_libraries;
    double scale = 1.0;
    int width = 0;  // the window's frame size
    int height = 0;
    int capture_headroom = 0;  // extra rows above the frame in capture mode
};

// The asset root of what the host is playing: its library's geometry root,
// else that of the first sprite library that has one, else nothing. A
// library that fails to answer is passed over.
std::optional<std::filesystem::path> host_geometry_root(const BodyBoxHost& host);

// The body box in the window's own coordinates; the whole window when the
// character has no body box.
QRect stable_body_local_rect(const BodyBoxHost& host);

}  // namespace pet::sprite
