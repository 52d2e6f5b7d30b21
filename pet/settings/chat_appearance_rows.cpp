#include "pet/settings/chat_appearance_rows.h"

#include <algorithm>
#include <cmath>

#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include "pet/base/json_text.h"
#include "pet/chat_windows/chat_background.h"
#include "pet/chat_windows/chat_themes.h"
#include "pet/config/config_view.h"
#include "pet/config_schema/config_keys.h"
#include "pet/dialogs/dialog_presenter.h"
#include "pet/settings/browser_spin_box.h"
#include "pet/settings/crop_dialog.h"
#include "pet/settings/modern_select.h"
#include "pet/settings/resource_path_picker.h"
#include "pet/settings/settings_card.h"
#include "pet/settings/settings_form_writer.h"

namespace pet::settings {

using pet::json::Json;

namespace {

constexpr char MODERN[] = "modern";
constexpr char CLASSIC[] = "classic";
constexpr char CROP_TEXT[] = "裁切取景…";
constexpr char STYLE_KEY[] = "chat_ui_style";
constexpr char CARD_OPACITY_KEY[] = "modern_chat_card_opacity";
constexpr char CROPS_KEY[] = "chat_bg_crops";
// Shows the background rows only for what they apply to.
constexpr char BACKGROUND_DEPENDENCY[] = "chat_background_choice";

// The three stored keys of a style's background.
struct StyleKeys {
    const char* background;
    const char* opacity;
    const char* fill;
};

StyleKeys keys_of(const std::string& style) {
    if (style == CLASSIC) {
        return {"chat_background", "chat_background_opacity", "chat_background_fill"};
    }
    return {"modern_chat_background", "modern_chat_background_opacity",
            "modern_chat_background_fill"};
}

struct RowText {
    const char* key;
    const char* title;
    const char* hint;
};

constexpr RowText ROW_TEXTS[] = {
    {"chat_ui_style", "对话窗口", "zu版 DeepSeek 提供宽屏现代体验；zu牌小手机保留紧凑经典体验。"},
    {"chat_background", "对话背景", "zu版 DeepSeek 与zu牌小手机均支持纯色、内置主题或自定义图片。"},
    {"chat_background_file", "自定义背景图片", "支持常见图片格式，使用绝对路径。"},
    {"chat_background_opacity", "图片不透明度", "调节背景图可见强度；消息卡片会独立保证正文可读。"},
    {"chat_background_fill", "填充方式",
     "选择裁剪铺满、完整显示或拉伸铺满窗口；仅「填充裁剪」支持自定义取景。"},
    {"chat_bg_crops", "裁切取景",
     "拖拽移动 + 滚轮缩放选区，决定背景取哪一块；不裁则按主题默认主体取景。"},
    {"modern_chat_card_opacity", "消息卡片不透明度", "调节zu版 DeepSeek 消息卡片透出背景的程度。"},
};

QString from_view(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString style_label(const std::string& style) {
    const QString label = from_view(pet::chat_windows::chat_ui_style_label(style));
    return label.isEmpty() ? QString::fromStdString(style) : label;
}

const pet::config::ConfigKey& key_row(std::string_view name) {
    return *pet::config::find_config_key(name);
}

// A stored percentage; 0, blanks and non-numbers read as the key's default.
int stored_percent(const pet::ConfigView& config, const char* key) {
    const auto& row = key_row(key);
    const int fallback = row.default_value.get<int>();
    const QString text = QString::fromStdString(pet::json_as_text(config.get(key))).trimmed();
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value) || value == 0.0) {
        return fallback;
    }
    return static_cast<int>(std::clamp(std::trunc(value), row.minimum, row.maximum));
}

QString stored_fill(const pet::ConfigView& config, const char* key) {
    const QString text = QString::fromStdString(pet::json_as_text(config.get(key))).trimmed();
    for (std::string_view choice : key_row(key).choices) {
        if (text == from_view(choice)) {
            return text;
        }
    }
    return QString::fromStdString(key_row(key).default_value.get<std::string>());
}

BrowserSpinBox* percent_spin(const char* key, QWidget* parent) {
    const auto& row = key_row(key);
    auto* spin = new BrowserSpinBox(parent);
    spin->setRange(static_cast<int>(row.minimum), static_cast<int>(row.maximum));
    spin->setSuffix(QStringLiteral(" %"));
    return spin;
}

void set_row_shown(SettingRow* row, bool shown) {
    if (!row) {
        return;
    }
    row->visibility_dependencies[BACKGROUND_DEPENDENCY] = shown;
    row->setVisible(row->wanted_on_screen());
}

}  // namespace

ChatAppearanceRows::ChatAppearanceRows(pet::ConfigView& config, QWidget* page,
                                       PixmapResolver resolve)
    : QObject(page),
      config_(config),
      page_(page),
      resolve_(resolve ? std::move(resolve) : PixmapResolver([](std::string_view value) {
          return pet::chat_windows::resolve_bg_pixmap(value);
      })) {
    for (const auto& [id, name] : pet::chat_windows::theme_names()) {
        themes_.emplace_back(from_view(id), from_view(name));
    }
    for (const std::string style : {MODERN, CLASSIC}) {
        const StyleKeys keys = keys_of(style);
        slots_[style] = {QString::fromStdString(pet::json_as_text(config_.get(keys.background))),
                         stored_percent(config_, keys.opacity), stored_fill(config_, keys.fill)};
    }

    style_select = new ModernSelect(page, 190);
    for (const std::string style : {MODERN, CLASSIC}) {
        style_select->addItem(style_label(style), QString::fromStdString(style));
    }
    style_select->setCurrentData(
        QString::fromStdString(pet::json_as_text(config_.get(STYLE_KEY, MODERN))));
    if (style_select->currentIndex() < 0) {
        style_select->setCurrentIndex(0);
    }
    const QString chosen = style_select->currentData().toString();
    current_style_ = chosen.isEmpty() ? MODERN : chosen.toStdString();

    background_select = new ModernSelect(page, 180);
    file_picker = new ResourcePathPicker(QString(), false, IMAGE_NAME_FILTER, false,
                                         QStringLiteral("选择背景图片"), page);
    opacity_spin = percent_spin("chat_background_opacity", page);
    fill_select = new ModernSelect(page, 160);
    fill_select->addItem(QStringLiteral("填充裁剪"), QStringLiteral("cover"));
    fill_select->addItem(QStringLiteral("完整适应"), QStringLiteral("contain"));
    fill_select->addItem(QStringLiteral("拉伸铺满"), QStringLiteral("stretch"));
    crop_button = new QPushButton(QString::fromUtf8(CROP_TEXT), page);
    card_opacity_spin = percent_spin(CARD_OPACITY_KEY, page);
    card_opacity_spin->setValue(stored_percent(config_, CARD_OPACITY_KEY));

    fill_controls(current_style_);

    connect(style_select, &ModernSelect::currentIndexChanged, this, [this] { change_style(); });
    connect(background_select, &ModernSelect::currentIndexChanged, this, [this] {
        mark_edited();
        update_visibility();
    });
    connect(file_picker->edit, &QLineEdit::textChanged, this, [this] {
        mark_edited();
        update_visibility();
    });
    connect(opacity_spin, &QSpinBox::valueChanged, this, [this] { mark_edited(); });
    connect(fill_select, &ModernSelect::currentIndexChanged, this, [this] {
        mark_edited();
        update_visibility();
    });
    connect(crop_button, &QPushButton::clicked, this, [this] { open_crop_editor(); });
}

std::vector<SettingRow*> ChatAppearanceRows::appearance_rows() {
    QWidget* controls[] = {style_select, background_select, file_picker,      opacity_spin,
                           fill_select,  crop_button,       card_opacity_spin};
    std::vector<SettingRow*> rows;
    for (std::size_t i = 0; i < std::size(ROW_TEXTS); ++i) {
        rows.push_back(new SettingRow(QString::fromUtf8(ROW_TEXTS[i].key),
                                      QString::fromUtf8(ROW_TEXTS[i].title),
                                      QString::fromUtf8(ROW_TEXTS[i].hint), controls[i], page_));
    }
    file_row_ = rows[2];
    detail_rows_ = {rows[3], rows[4], rows[5]};
    crop_row_ = rows[5];
    card_opacity_row_ = rows[6];
    update_visibility();
    return rows;
}

ChatAppearanceRows::StyleSlot ChatAppearanceRows::slot(const std::string& style) const {
    const auto found = slots_.find(style);
    return found == slots_.end() ? StyleSlot{} : found->second;
}

QString ChatAppearanceRows::background_value() const {
    const QString data = background_select->currentData().toString();
    return data == QLatin1String(CUSTOM_BACKGROUND) ? file_picker->text() : data;
}

void ChatAppearanceRows::fill_controls(const std::string& style) {
    loading_ = true;
    background_select->clear();
    background_select->addItem(QStringLiteral("纯色背景"), QString());
    for (const auto& [id, name] : themes_) {
        background_select->addItem(name, QStringLiteral("builtin:") + id);
    }
    background_select->addItem(QStringLiteral("自定义图片"), QString::fromUtf8(CUSTOM_BACKGROUND));

    const StyleSlot values = slot(style);
    const QString& value = values.background;
    if (value.startsWith(QLatin1String("builtin:")) && background_select->findData(value) >= 0) {
        background_select->setCurrentData(value);
        file_picker->setText(QString());
    } else if (!value.isEmpty()) {
        // A theme that is gone shows as the path it spells, not as nothing.
        background_select->setCurrentData(QString::fromUtf8(CUSTOM_BACKGROUND));
        file_picker->setText(value);
    } else {
        background_select->setCurrentIndex(0);
        file_picker->setText(QString());
    }
    opacity_spin->setValue(values.opacity);
    fill_select->setCurrentData(values.fill);
    loading_ = false;
    update_visibility();
}

void ChatAppearanceRows::store_controls(const std::string& style) {
    const QString fill = fill_select->currentData().toString();
    slots_[style] = {background_value(), opacity_spin->value(),
                     fill.isEmpty() ? QStringLiteral("cover") : fill};
}

void ChatAppearanceRows::change_style() {
    store_controls(current_style_);
    const QString chosen = style_select->currentData().toString();
    current_style_ = chosen.isEmpty() ? MODERN : chosen.toStdString();
    fill_controls(current_style_);
}

void ChatAppearanceRows::mark_edited() {
    if (!loading_) {
        edited_.insert(current_style_);
    }
}

void ChatAppearanceRows::update_visibility() {
    if (crop_row_) {
        const QString data = background_select->currentData().toString();
        set_row_shown(file_row_, data == QLatin1String(CUSTOM_BACKGROUND));
        for (const auto& row : detail_rows_) {
            set_row_shown(row, !data.isEmpty());
        }
        set_row_shown(crop_row_, !data.isEmpty() && fill_select->currentData().toString() ==
                                                        QLatin1String("cover"));
        if (auto* card = qobject_cast<SettingsCard*>(crop_row_->parentWidget())) {
            card->refresh_separators();
        }
        set_row_shown(card_opacity_row_, current_style_ == MODERN);
        const QString title = QStringLiteral("裁切取景（%1）").arg(style_label(current_style_));
        if (crop_row_->label->text() != title) {
            crop_row_->label->setText(title);
            crop_button->setAccessibleName(title);
        }
    }
    crop_button->setText(QString::fromUtf8(CROP_TEXT));
    crop_button->setEnabled(true);
}

std::optional<CropBox> ChatAppearanceRows::initial_crop(const QString& value) {
    std::optional<CropBox> box;
    if (const auto pending = pending_crops_.find(value); pending != pending_crops_.end()) {
        if (!pending->second.remove) {
            box = pending->second.box;
        }
    } else {
        const Json crops = config_.get(CROPS_KEY);
        if (crops.is_object()) {
            if (const Json* stored = pet::json::member(crops, value.toStdString())) {
                box = crop_box_from_json(*stored);
            }
        }
    }
    if (!box && value.startsWith(QLatin1String("builtin:"))) {
        if (const auto* theme = pet::chat_windows::get_theme(value.mid(8).toStdString())) {
            box = CropBox{theme->focus.x, theme->focus.y, theme->focus.w, theme->focus.h};
        }
    }
    return box;
}

void ChatAppearanceRows::open_crop_editor() {
    // The chat windows may have stored crops since the page opened.
    config_.reload();
    const QString value = background_value();
    const QPixmap pixmap = value.isEmpty() ? QPixmap() : resolve_(value.toStdString());
    if (pixmap.isNull()) {
        crop_button->setText(QStringLiteral("无可裁背景"));
        crop_button->setEnabled(false);
        return;
    }
    double aspect = pet::chat_windows::chat_ui_view_aspect(current_style_);
    if (!(aspect > 0.0)) {
        aspect = pet::chat_windows::chat_ui_view_aspect(CLASSIC);
    }
    CropDialog dialog(pixmap, initial_crop(value), page_, style_label(current_style_), aspect);
    if (pet::dialogs::dialog_presenter().run_dialog(dialog) != QDialog::Accepted) {
        return;
    }
    const auto [reset, box] = dialog.result_box();
    if (reset) {
        pending_crops_[value] = PendingCrop{true, {}};
    } else {
        pending_crops_[value] = PendingCrop{false, rounded_crop_box(box)};
    }
}

void ChatAppearanceRows::save(FormStepView& view) {
    const QString chosen = style_select->currentData().toString();
    view.set(STYLE_KEY, chosen.isEmpty() ? std::string(MODERN) : chosen.toStdString());
    store_controls(current_style_);
    for (const std::string style : {CLASSIC, MODERN}) {
        if (!edited_.count(style)) {
            continue;
        }
        const StyleKeys keys = keys_of(style);
        const StyleSlot& values = slots_[style];
        view.set(keys.background, values.background.toStdString());
        view.set(keys.opacity, values.opacity);
        view.set(keys.fill, values.fill.toStdString());
    }
    if (!pending_crops_.empty()) {
        Json crops = view.get(CROPS_KEY);
        if (!crops.is_object()) {
            crops = Json::object();
        }
        for (const auto& [value, pending] : pending_crops_) {
            const std::string key = value.toStdString();
            if (pending.remove) {
                crops.erase(key);
            } else {
                crops[key] =
                    Json::array({pending.box.x, pending.box.y, pending.box.w, pending.box.h});
            }
        }
        view.set(CROPS_KEY, crops);
        pending_crops_.clear();
    }
    view.set(CARD_OPACITY_KEY, card_opacity_spin->value());
}

}  // namespace pet::settings
