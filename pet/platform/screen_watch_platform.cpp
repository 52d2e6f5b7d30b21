#include "pet/platform/screen_watch_platform.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#include <xcb/xcb.h>

#include <QString>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "pet/platform/x11_display.h"

namespace pet::platform {

namespace {

// One property's items; errors (a window that vanished meanwhile) come back
// in the reply, never through Xlib's process-wide error handler.
struct Property {
    xcb_atom_t type = XCB_ATOM_NONE;
    int format = 0;
    std::vector<char> bytes;
    std::vector<std::uint32_t> cardinals() const {
        std::vector<std::uint32_t> items;
        if (format == 32) {
            items.resize(bytes.size() / 4);
            std::memcpy(items.data(), bytes.data(), items.size() * 4);
        }
        return items;
    }
};

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    const auto cookie = xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(c, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

std::optional<Property> property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name,
                                 xcb_atom_t type = XCB_GET_PROPERTY_TYPE_ANY) {
    // Titles are short; 64 KiB is far more than any window sets.
    const auto cookie = xcb_get_property(c, 0, window, name, type, 0, 16384);
    xcb_generic_error_t* error = nullptr;
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(c, cookie, &error), &std::free);
    std::free(error);
    if (!reply || reply->type == XCB_ATOM_NONE) {
        return std::nullopt;
    }
    Property result;
    result.type = reply->type;
    result.format = reply->format;
    const auto* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
    result.bytes.assign(data, data + xcb_get_property_value_length(reply.get()));
    return result;
}

std::optional<std::uint32_t> cardinal(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name) {
    const auto value = property(c, window, name);
    if (!value) {
        return std::nullopt;
    }
    const auto items = value->cardinals();
    if (items.empty()) {
        return std::nullopt;
    }
    return items.front();
}

std::string process_name(std::uint32_t pid) {
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
    return error ? std::string() : exe.filename().string();
}

std::string window_title(xcb_connection_t* c, xcb_window_t window) {
    if (const auto name = property(c, window, atom(c, "_NET_WM_NAME"), atom(c, "UTF8_STRING"));
        name && !name->bytes.empty()) {
        return QString::fromUtf8(name->bytes.data(), qsizetype(name->bytes.size()))
            .trimmed()
            .toStdString();
    }
    if (const auto name = property(c, window, XCB_ATOM_WM_NAME); name && !name->bytes.empty()) {
        const QString text =
            name->type == XCB_ATOM_STRING
                ? QString::fromLatin1(name->bytes.data(), qsizetype(name->bytes.size()))
                : QString::fromUtf8(name->bytes.data(), qsizetype(name->bytes.size()));
        return text.trimmed().toStdString();
    }
    return {};
}

std::optional<WindowRect> frame_rect(xcb_connection_t* c, xcb_window_t root, xcb_window_t window) {
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr), &std::free);
    std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> origin(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, root, 0, 0),
                                        nullptr),
        &std::free);
    if (!geometry || !origin) {
        return std::nullopt;
    }
    WindowRect rect{origin->dst_x, origin->dst_y, geometry->width, geometry->height};
    // The decorations the window manager draws around the client.
    if (const auto extents = property(c, window, atom(c, "_NET_FRAME_EXTENTS"))) {
        const auto e = extents->cardinals();
        if (e.size() == 4) {
            rect.x -= int(e[0]);
            rect.y -= int(e[2]);
            rect.width += int(e[0] + e[1]);
            rect.height += int(e[2] + e[3]);
        }
    }
    if (rect.width <= 0 || rect.height <= 0) {
        return std::nullopt;
    }
    return rect;
}

std::optional<ForegroundWindow> x11_foreground_window(xcb_connection_t* c) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    const xcb_window_t root = xcb_setup_roots_iterator(setup).data->root;
    const auto active = property(c, root, atom(c, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    if (!active || active->cardinals().empty() || active->cardinals().front() == XCB_WINDOW_NONE) {
        return std::nullopt;
    }
    const xcb_window_t window = active->cardinals().front();

    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr),
        &std::free);
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) {
        return std::nullopt;
    }
    if (const auto states = property(c, window, atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM)) {
        const xcb_atom_t hidden = atom(c, "_NET_WM_STATE_HIDDEN");
        for (const std::uint32_t state : states->cardinals()) {
            if (state == hidden) {
                return std::nullopt;
            }
        }
    }
    // On another virtual desktop: there but not seen. 0xFFFFFFFF is "all".
    const auto desktop = cardinal(c, window, atom(c, "_NET_WM_DESKTOP"));
    const auto current = cardinal(c, root, atom(c, "_NET_CURRENT_DESKTOP"));
    if (desktop && current && *desktop != 0xFFFFFFFFu && *desktop != *current) {
        return std::nullopt;
    }
    const auto rect = frame_rect(c, root, window);
    if (!rect) {
        return std::nullopt;
    }
    ForegroundWindow record;
    record.window = window;
    record.rect = *rect;
    record.title = window_title(c, window);
    record.pid = cardinal(c, window, atom(c, "_NET_WM_PID")).value_or(0);
    if (record.pid != 0) {
        record.process = process_name(record.pid);
    }
    return record;
}

class X11ScreenWatch final : public ScreenWatchPlatform {
  public:
    bool proactive_screen_supported() const override { return toolkit_xcb_connection() != nullptr; }

    std::optional<ForegroundWindow> foreground_window() const override {
        xcb_connection_t* c = toolkit_xcb_connection();
        if (!c || xcb_connection_has_error(c)) {
            return std::nullopt;
        }
        return x11_foreground_window(c);
    }

    double idle_seconds() const override {
        Display* display = toolkit_x11_display();
        int event_base = 0;
        int error_base = 0;
        if (!display || !XScreenSaverQueryExtension(display, &event_base, &error_base)) {
            return 0.0;
        }
        XScreenSaverInfo* info = XScreenSaverAllocInfo();
        if (!info) {
            return 0.0;
        }
        double seconds = 0.0;
        if (XScreenSaverQueryInfo(display, DefaultRootWindow(display), info)) {
            seconds = double(info->idle) / 1000.0;
        }
        XFree(info);
        return seconds < 0.0 ? 0.0 : seconds;
    }
};

}  // namespace

ScreenWatchPlatform& screen_watch_platform() {
    static X11ScreenWatch backend;
    return backend;
}

}  // namespace pet::platform
