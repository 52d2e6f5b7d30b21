// The one gate every close of the settings window passes: the save button,
// Esc, the title-bar X and a close from outside. It writes the form once;
// when that fails it says why and offers exactly two ways out, keep
// editing (the default: nothing is lost) or throw the unsaved drafts away
// and close. While the session ends it never opens a box: one best-effort
// write, then the window closes.
#pragma once

#include <QtCore/QString>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pet/config/slot_routed_config.h"
#include "pet/dialogs/dialog_presenter.h"

class QWidget;

namespace pet {
class ConfigView;
}

namespace pet::settings {

enum class CloseOutcome { Saved, Discard, KeepEditing };

// "saved", "discard", "keep-editing".
std::string_view outcome_text(CloseOutcome outcome);

inline const QString KEEP_LABEL = QStringLiteral("继续编辑");
inline const QString DISCARD_LABEL = QStringLiteral("放弃未保存的改动并关闭");
inline const QString DISCARD_UNVERIFIED_TITLE = QStringLiteral("改动已放弃，但没能核对磁盘");

// What the gate needs of the window it guards.
class SaveGateHost {
  public:
    virtual ~SaveGateHost() = default;
    // Writes the form; false leaves the reason in write_failure(). May throw.
    virtual bool write_config() = 0;
    // Brings the system autostart entry in line with the form. May throw.
    virtual void apply_autostart() = 0;
    virtual std::shared_ptr<pet::ConfigView> gate_config() const = 0;
    virtual const std::optional<pet::SaveFailure>& write_failure() const = 0;
    // The parent of the boxes.
    virtual QWidget* gate_parent() = 0;
    // Whether the session (or the process) is ending: no box may wait then.
    virtual bool session_ending() const = 0;

    // The decision for this close is made; later passes go straight through.
    bool close_decided = false;
    // Written by the window's own button, or outside the window (a reset).
    bool saved_via_button = false;
};

CloseOutcome save_before_close(SaveGateHost& host);

pet::SaveFailure layout_failure(const std::vector<std::string>& diagnostics);
// The host's own failure, else the routed view's last one, else a disk
// failure naming the configuration's file; the kind is never guessed.
pet::SaveFailure failure_of(const SaveGateHost& host);

struct SaveFailureBox {
    pet::dialogs::MessageBoxRequest request;
    int keep_button = 0;
    int discard_button = 1;
};
SaveFailureBox build_save_failure_box(QWidget* parent, const pet::SaveFailure& failure);
// True only when the user chose to discard.
bool confirm_discard_unsaved(QWidget* parent, const pet::SaveFailure& failure);

// (verified, path): the drafts are thrown away; verified when the disk was
// read back.
std::pair<bool, std::string> discard_unsaved_drafts(SaveGateHost& host);
QString discard_unverified_copy(const std::string& path);
void notify_discard_unverified(QWidget* parent, const std::string& path);

}  // namespace pet::settings
