// The click-sound pack: a select of four sources, with a file or folder
// field for the custom ones. Both fields keep their text while the other
// source is selected; only value() decides what is reported.
#pragma once

#include <QtWidgets/QWidget>

#include "pet/base/json_dialect.h"

class QStackedWidget;

namespace pet::settings {

class ModernSelect;
class ResourcePathPicker;

class ClickSoundPackPicker : public QWidget {
    Q_OBJECT
  public:
    explicit ClickSoundPackPicker(const pet::json::Json& pack = {}, QWidget* parent = nullptr);
    // {"kind", "id", "path"}.
    pet::json::Json value() const;
    void set_pack(const pet::json::Json& pack);

    ModernSelect* mode_select;
    ResourcePathPicker* file_picker;
    ResourcePathPicker* folder_picker;
    QStackedWidget* stack;

  signals:
    void changed();

  private:
    void show_page_for_selection();
};

}  // namespace pet::settings
