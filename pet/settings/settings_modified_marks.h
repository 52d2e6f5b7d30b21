// "· 已修改" on every settings row whose control differs from the factory
// default, with a line naming the default and a button that puts the
// control back to it. The factory defaults of the configuration are the
// one source: a catalogue row carries its key's, and for the other rows
// this only says which configuration entry a row stands for.
// A reset changes the control alone: the row's own wiring decides when
// that reaches the configuration.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <optional>
#include <vector>

#include "pet/base/json_dialect.h"
#include "pet/settings/setting_row.h"

namespace pet::settings {

struct RowDefaultPath {
    const char* key;
    const char* path;
    double factor = 1.0;
};

// Rows outside the row catalogue whose default is not the top-level entry
// named by their key (a catalogue row carries its own default).
const std::vector<RowDefaultPath>& row_default_paths();

// The row's default in its control's unit; nothing when it has none.
std::optional<pet::json::Json> row_default(const QString& key);
// Equal as values, else both numbers (or texts spelling numbers) within
// 0.000001; true counts as 1, false as 0.
bool values_equal(const QVariant& value, const pet::json::Json& expected);

class ModifiedMarks : public QObject {
    Q_OBJECT
  public:
    // Wires every eligible row under `window` and refreshes once.
    explicit ModifiedMarks(QWidget* window);
    void refresh();
    void reset(SettingRow* row);
    int wired_count() const { return static_cast<int>(wired_.size()); }

  private:
    struct Wired {
        QPointer<SettingRow> row;
        QPointer<QWidget> control;
        pet::json::Json fallback;
    };
    std::vector<Wired> wired_;
};

}  // namespace pet::settings
