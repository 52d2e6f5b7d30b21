// The button that asks the system for the frame-rate capture permission,
// and the grant behind it. A grant blocks on the system's elevation prompt,
// so it runs on a worker; there is one per settings process, shared by
// every settings window the process opens, and it outlives the window that
// started it: a window opened meanwhile waits for the same result.
#pragma once

#include <QtCore/QString>

#include <string>

namespace pet::settings {

class ModernSettingsDialog;

inline constexpr int FPS_PERMISSION_POLL_MS = 200;
inline constexpr char FPS_GRANT_THREAD[] = "fps-permission-grant";
inline constexpr char FPS_PERMISSION_WAITING[] = "等待系统授权…";

// The button's text and whether it can be clicked, by the permission's
// status.
QString fps_permission_text(const std::string& status);
bool fps_permission_clickable(const std::string& status);

// Makes the button (object `game_fps_permission_btn`) where the permission
// is supported and the window has none yet.
void create_fps_permission_button(ModernSettingsDialog& dialog);
// The click: disables the button, starts the process's grant unless one
// is running, and polls for its result.
void start_fps_permission_grant(ModernSettingsDialog& dialog);
// With a result: the timer stops and the button shows the status asked
// afresh, the tooltip the result's detail (empty after "ok").
void poll_fps_permission_grant(ModernSettingsDialog& dialog);

// Whether this process has a grant whose worker has not ended.
bool fps_permission_grant_running();

}  // namespace pet::settings
