#include "pet/settings/click_talk_dialog.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <set>
#include <system_error>

#include "pet/config/config_view.h"
#include "pet/media/catalogue.h"
#include "pet/media/character_discovery.h"

namespace pet::settings {

using pet::json::Json;

QStringList click_names_in(const std::filesystem::path& click_folder) {
    std::set<QString> stems;
    std::error_code error;
    for (std::filesystem::directory_iterator it(click_folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::filesystem::path& path = it->path();
        const QString suffix = QString::fromStdString(path.extension().string()).toLower();
        if ((suffix == ".webm" || suffix == ".gif") && it->is_regular_file(error)) {
            stems.insert(QString::fromStdString(path.stem().string()));
        }
    }
    QStringList names(stems.begin(), stems.end());
    if (names.isEmpty()) {
        for (const std::string_view name : pet::media::CLICKS) {
            names << QString::fromUtf8(name.data(), int(name.size()));
        }
    }
    return names;
}

QStringList discover_click_names(const std::string& character_id) {
    return click_names_in(pet::media::resolve_character_video_dir(character_id) / "click");
}

ClickTalkBindingsDialog::ClickTalkBindingsDialog(std::shared_ptr<pet::ConfigView> config,
                                                 QStringList click_names, QWidget* parent)
    : QDialog(parent), config_(std::move(config)) {
    const Json stored_character = config_->get("character", nullptr);
    character = stored_character.is_string() && !stored_character.get<std::string>().empty()
                    ? stored_character.get<std::string>()
                    : std::string(pet::media::DEFAULT_CHARACTER);
    if (click_names.isEmpty()) {
        click_names = discover_click_names(character);
    }
    bindings_ = config_->click_talk_bindings(character);
    if (!bindings_.is_object()) {
        bindings_ = Json::object();
    }

    setWindowTitle(QStringLiteral("点击动画台词绑定"));
    setModal(true);
    resize(560, 420);
    setMinimumSize(480, 360);
    auto* root = new QVBoxLayout(this);
    auto* intro = new QLabel(QStringLiteral("每个点击动画可绑定多条专属自言自语台词，每行一条。\n"
                                            "点击桌宠时会优先播放当前动画绑定的台词；未绑定时回退"
                                            "全局随机自言自语。"),
                             this);
    intro->setWordWrap(true);
    root->addWidget(intro);
    auto* body = new QHBoxLayout();
    names = new QListWidget(this);
    names->setFixedWidth(200);
    names->addItems(click_names);
    body->addWidget(names);
    auto* right = new QVBoxLayout();
    right->addWidget(new QLabel(QStringLiteral("绑定台词（每行一条）："), this));
    editor = new QPlainTextEdit(this);
    right->addWidget(editor, 1);
    body->addLayout(right, 1);
    root->addLayout(body, 1);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    cancel_button = new QPushButton(QStringLiteral("取消"), this);
    save_button = new QPushButton(QStringLiteral("保存"), this);
    buttons->addWidget(cancel_button);
    buttons->addWidget(save_button);
    root->addLayout(buttons);

    connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);
    connect(save_button, &QPushButton::clicked, this, [this] { save(); });
    connect(names, &QListWidget::currentRowChanged, this, [this](int row) {
        store_editor();
        show_animation(row >= 0 && names->item(row) ? names->item(row)->text() : QString());
    });
    if (names->count() > 0) {
        names->setCurrentRow(0);
    }
}

void ClickTalkBindingsDialog::show_animation(const QString& name) {
    shown_ = name;
    QStringList lines;
    const std::string key = name.toStdString();
    if (!name.isEmpty() && bindings_.contains(key) && bindings_[key].is_array()) {
        for (const Json& line : bindings_[key]) {
            if (line.is_string()) {
                lines << QString::fromStdString(line.get<std::string>());
            }
        }
    }
    editor->setPlainText(lines.join('\n'));
}

void ClickTalkBindingsDialog::store_editor() {
    if (shown_.isEmpty()) {
        return;
    }
    Json lines = Json::array();
    for (const QString& line : editor->toPlainText().split('\n')) {
        const QString text = line.trimmed();
        if (!text.isEmpty() && int(lines.size()) < CLICK_TALK_MAX_LINES) {
            lines.push_back(text.toStdString());
        }
    }
    const std::string key = shown_.toStdString();
    if (lines.empty()) {
        bindings_.erase(key);
    } else {
        bindings_[key] = std::move(lines);
    }
}

void ClickTalkBindingsDialog::save() {
    store_editor();
    config_->set_click_talk_bindings(character, bindings_);
    accept();
}

}  // namespace pet::settings
