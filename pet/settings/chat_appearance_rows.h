// The look of the chat windows on the AI page: the window style, and for
// each style its own background (solid colour, built-in theme or image)
// with opacity, fill mode and crop, plus the modern window's card opacity.
// The background controls always edit the style chosen at that moment;
// each style keeps its values in a slot of its own until the page saves,
// and a style whose background was never touched here is not written, so
// another writer's change to it survives.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtGui/QPixmap>

#include "pet/settings/crop_box.h"
#include "pet/settings/setting_row.h"

class QPushButton;
class QSpinBox;

namespace pet {
class ConfigView;
}

namespace pet::settings {

class FormStepView;
class ModernSelect;
class ResourcePathPicker;

// The select's data for "自定义图片"; the value itself is the path.
inline constexpr char CUSTOM_BACKGROUND[] = "custom";

class ChatAppearanceRows : public QObject {
    Q_OBJECT
  public:
    // The image of a background value; a null pixmap when it has none.
    using PixmapResolver = std::function<QPixmap(std::string_view value)>;

    // One style's background as the page holds it.
    struct StyleSlot {
        QString background;
        int opacity = 100;
        QString fill;
    };
    // A crop waiting for the save: a box, or the wish for the theme's own
    // framing.
    struct PendingCrop {
        bool remove = false;
        CropBox box;
    };

    // Builds the controls (children of `page`) from the stored values.
    // Without a resolver, backgrounds load as the chat windows load them.
    ChatAppearanceRows(pet::ConfigView& config, QWidget* page, PixmapResolver resolve = {});

    // The seven rows, children of the page; call it once.
    std::vector<SettingRow*> appearance_rows();
    // The appearance block of the page's save.
    void save(FormStepView& view);

    // "modern" or "classic".
    const std::string& current_style() const { return current_style_; }
    const std::set<std::string>& edited_styles() const { return edited_; }
    const std::map<QString, PendingCrop>& pending_crops() const { return pending_crops_; }
    StyleSlot slot(const std::string& style) const;
    // The select's data, or the trimmed path for a custom image.
    QString background_value() const;
    void open_crop_editor();
    void update_visibility();

    ModernSelect* style_select = nullptr;
    ModernSelect* background_select = nullptr;
    ResourcePathPicker* file_picker = nullptr;
    QSpinBox* opacity_spin = nullptr;
    ModernSelect* fill_select = nullptr;
    QPushButton* crop_button = nullptr;
    QSpinBox* card_opacity_spin = nullptr;

  private:
    void fill_controls(const std::string& style);
    void store_controls(const std::string& style);
    void change_style();
    void mark_edited();
    std::optional<CropBox> initial_crop(const QString& value);

    pet::ConfigView& config_;
    QWidget* page_;
    PixmapResolver resolve_;
    std::string current_style_;
    std::map<std::string, StyleSlot> slots_;
    std::set<std::string> edited_;
    std::map<QString, PendingCrop> pending_crops_;
    bool loading_ = false;
    std::vector<std::pair<QString, QString>> themes_;

    QPointer<SettingRow> file_row_;
    std::vector<QPointer<SettingRow>> detail_rows_;
    QPointer<SettingRow> crop_row_;
    QPointer<SettingRow> card_opacity_row_;
};

}  // namespace pet::settings
