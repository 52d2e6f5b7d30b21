#include "pet/settings/click_sound_pack_picker.h"

#include <QtWidgets/QLineEdit>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>

#include "pet/base/json_text.h"
#include "pet/settings/modern_select.h"
#include "pet/settings/resource_path_picker.h"

namespace pet::settings {
namespace {

using pet::json::Json;

constexpr int EMPTY_PAGE = 0;
constexpr int FILE_PAGE = 1;
constexpr int FOLDER_PAGE = 2;
const QString BUILTIN_PREFIX = QStringLiteral("builtin:");

QString member_text(const Json& record, const char* name) {
    if (!record.is_object() || !record.contains(name)) {
        return {};
    }
    return QString::fromStdString(pet::json_as_text(record.at(name)));
}

}  // namespace

ClickSoundPackPicker::ClickSoundPackPicker(const Json& pack, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    mode_select = new ModernSelect(this, 170);
    mode_select->addItem(QStringLiteral("默认包"), QStringLiteral("builtin:default"));
    mode_select->addItem(QStringLiteral("小黄鸭包"), QStringLiteral("builtin:duck"));
    mode_select->addItem(QStringLiteral("自定义单文件"), QStringLiteral("file"));
    mode_select->addItem(QStringLiteral("自定义文件夹（随机）"), QStringLiteral("folder"));
    file_picker = new ResourcePathPicker({}, false, AUDIO_NAME_FILTER);
    folder_picker = new ResourcePathPicker({}, true);
    stack = new QStackedWidget(this);
    stack->addWidget(new QWidget());
    stack->addWidget(file_picker);
    stack->addWidget(folder_picker);
    layout->addWidget(mode_select);
    layout->addWidget(stack);
    set_pack(pack);
    connect(mode_select, &ModernSelect::currentIndexChanged, this, [this] {
        show_page_for_selection();
        emit changed();
    });
    connect(file_picker->edit, &QLineEdit::textChanged, this, &ClickSoundPackPicker::changed);
    connect(folder_picker->edit, &QLineEdit::textChanged, this, &ClickSoundPackPicker::changed);
}

Json ClickSoundPackPicker::value() const {
    QString data = mode_select->currentData().toString();
    if (data.isEmpty()) {
        data = QStringLiteral("builtin:default");
    }
    if (data.startsWith(BUILTIN_PREFIX)) {
        return Json{{"kind", "builtin"},
                    {"id", data.mid(BUILTIN_PREFIX.size()).toStdString()},
                    {"path", ""}};
    }
    const ResourcePathPicker* field = data == QLatin1String("file") ? file_picker : folder_picker;
    return Json{
        {"kind", data.toStdString()}, {"id", "custom"}, {"path", field->text().toStdString()}};
}

void ClickSoundPackPicker::set_pack(const Json& pack) {
    QString kind = member_text(pack, "kind").trimmed().toLower();
    if (kind.isEmpty()) {
        kind = QStringLiteral("builtin");
    }
    const QString id = member_text(pack, "id").trimmed();
    const QString path = member_text(pack, "path");
    if (kind == QLatin1String("file")) {
        file_picker->setText(path);
        mode_select->setCurrentData(QStringLiteral("file"));
    } else if (kind == QLatin1String("folder")) {
        folder_picker->setText(path);
        mode_select->setCurrentData(QStringLiteral("folder"));
    } else if (kind == QLatin1String("builtin") && id == QLatin1String("duck")) {
        mode_select->setCurrentData(QStringLiteral("builtin:duck"));
    } else {
        mode_select->setCurrentData(QStringLiteral("builtin:default"));
    }
    show_page_for_selection();
}

void ClickSoundPackPicker::show_page_for_selection() {
    const QString data = mode_select->currentData().toString();
    if (data == QLatin1String("file")) {
        stack->setCurrentIndex(FILE_PAGE);
        stack->show();
    } else if (data == QLatin1String("folder")) {
        stack->setCurrentIndex(FOLDER_PAGE);
        stack->show();
    } else {
        stack->setCurrentIndex(EMPTY_PAGE);
        stack->hide();
    }
}

}  // namespace pet::settings
