#include "pet/settings/chat_memory_dialog.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>

#include "pet/base/json_text.h"
#include "pet/chat/chat_memory.h"
#include "pet/chat/memory_entry_rules.h"
#include "pet/dialogs/dialog_presenter.h"
#include "pet/settings/modern_select.h"

namespace pet::settings {

using pet::json::Json;

namespace {

std::string field_text(const Json& entry, const char* field) {
    const Json* value = pet::json::member(entry, field);
    return value ? pet::json_as_text(*value) : std::string();
}

QString text_of(const Json& entry, const char* field) {
    return QString::fromStdString(field_text(entry, field));
}

QString layer_label(std::string_view layer) {
    for (const auto& [id, label] : pet::chat::LAYER_LABELS) {
        if (id == layer) {
            return QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size()));
        }
    }
    return QString::fromUtf8(layer.data(), static_cast<qsizetype>(layer.size()));
}

QPushButton* flat_button(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setFlat(true);
    return button;
}

}  // namespace

ChatMemoryDialog::ChatMemoryDialog(std::shared_ptr<pet::chat::ChatMemory> memory, QWidget* parent)
    : QDialog(parent), memory_(std::move(memory)) {
    setObjectName(QStringLiteral("chat-memory-dialog"));
    setWindowTitle(QStringLiteral("记忆管理"));
    setMinimumWidth(460);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setMinimumHeight(180);
    scroll->setMaximumHeight(380);
    list_ = new QWidget(scroll);
    list_layout_ = new QVBoxLayout(list_);
    list_layout_->setContentsMargins(0, 0, 0, 0);
    list_layout_->setSpacing(6);
    scroll->setWidget(list_);
    layout->addWidget(scroll);

    auto* footer = new QHBoxLayout();
    count_label_ = new QLabel(this);
    count_label_->setObjectName(QStringLiteral("chat-memory-count"));
    footer->addWidget(count_label_);
    footer->addStretch(1);
    clear_button_ = new QPushButton(QStringLiteral("全部清空…"), this);
    clear_button_->setProperty("variant", QStringLiteral("ghost"));
    clear_button_->setFlat(true);
    connect(clear_button_, &QPushButton::clicked, this, [this] { clear_all(); });
    footer->addWidget(clear_button_);
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    footer->addWidget(close);
    layout->addLayout(footer);

    reload();
}

void ChatMemoryDialog::reload() {
    // Later deletion: the select or button that asked for this reload is
    // still inside its own signal.
    while (QLayoutItem* item = list_layout_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const auto grouped = memory_->load_grouped();
    const QDateTime now = memory_->now();
    std::size_t total = 0;
    for (const auto& [layer, entries] : grouped) {
        total += entries.size();
    }
    if (total == 0) {
        auto* empty = new QLabel(
            QStringLiteral("还没有记忆。在对话里说「记住：……」「记住偏好：……」「记住教训：……」"
                           "「记住话题：……」，或点消息气泡上的图钉添加。"),
            list_);
        empty->setWordWrap(true);
        list_layout_->addWidget(empty);
    }
    for (std::string_view layer : pet::chat::LAYERS) {
        const auto found = grouped.find(std::string(layer));
        if (found == grouped.end() || found->second.empty()) {
            continue;
        }
        auto* header = new QLabel(
            QStringLiteral("%1（%2）").arg(layer_label(layer)).arg(found->second.size()), list_);
        header->setObjectName(QStringLiteral("chat-memory-group-") +
                              QString::fromUtf8(layer.data(), qsizetype(layer.size())));
        header->setStyleSheet(
            QStringLiteral("font-weight: 600; color: rgba(160,160,160,0.95); margin-top: 4px;"));
        list_layout_->addWidget(header);
        for (const Json& entry : found->second) {
            list_layout_->addWidget(entry_row(entry, pet::chat::is_archived(entry, now)));
        }
    }
    list_layout_->addStretch(1);
    count_label_->setText(total == 0 ? QString()
                                     : QStringLiteral("共 %1 条（上限 %2 条 / %3 字）")
                                           .arg(total)
                                           .arg(pet::chat::MAX_ENTRIES)
                                           .arg(pet::chat::MAX_TOTAL_CHARS));
    clear_button_->setEnabled(total > 0);
}

QWidget* ChatMemoryDialog::entry_row(const Json& entry, bool archived) {
    const std::string id = field_text(entry, "id");
    const QString qid = QString::fromStdString(id);
    auto* row = new QWidget(list_);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);

    const bool automatic = text_of(entry, "source") == QLatin1String("auto");
    auto* badge = new QLabel(automatic ? QStringLiteral("自动") : QStringLiteral("手动"), row);
    badge->setObjectName(QStringLiteral("chat-memory-source"));
    badge->setStyleSheet(
        QStringLiteral("color: grey; font-size: 11px; border: 1px solid rgba(128,128,128,0.5);"
                       " border-radius: 4px; padding: 0 4px;"));
    line->addWidget(badge, 0, Qt::AlignTop);

    auto* text = new QLabel(text_of(entry, "text"), row);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (archived) {
        text->setStyleSheet(QStringLiteral("color: rgba(128,128,128,0.6);"));
    }
    line->addWidget(text, 1);

    if (archived) {
        auto* restore_button = flat_button(QStringLiteral("恢复"), row);
        restore_button->setObjectName(QStringLiteral("chat-memory-restore-") + qid);
        connect(restore_button, &QPushButton::clicked, this, [this, id] { restore(id); });
        line->addWidget(restore_button, 0, Qt::AlignTop);
    } else {
        auto* select = new ModernSelect(row, 92);
        select->setObjectName(QStringLiteral("chat-memory-layer-") + qid);
        select->setFixedWidth(92);
        for (const auto& [layer, label] : pet::chat::LAYER_LABELS) {
            select->addItem(QString::fromUtf8(label.data(), qsizetype(label.size())),
                            QString::fromUtf8(layer.data(), qsizetype(layer.size())));
        }
        select->setCurrentData(QString::fromStdString(pet::chat::layer_of(entry)));
        connect(select, &ModernSelect::currentIndexChanged, this, [this, id, select] {
            change_layer(id, select->currentData().toString().toStdString());
        });
        line->addWidget(select, 0, Qt::AlignTop);
    }

    auto* remove_button = flat_button(QStringLiteral("删除"), row);
    connect(remove_button, &QPushButton::clicked, this, [this, id] { remove(id); });
    line->addWidget(remove_button);
    return row;
}

void ChatMemoryDialog::change_layer(const std::string& id, const std::string& layer) {
    finish(memory_->update_layer(id, layer), QStringLiteral("改层失败"));
}

void ChatMemoryDialog::restore(const std::string& id) {
    finish(memory_->restore_topic(id), QStringLiteral("恢复失败"));
}

void ChatMemoryDialog::remove(const std::string& id) {
    finish(memory_->remove(id), QStringLiteral("删除失败"));
}

void ChatMemoryDialog::clear_all() {
    const std::size_t count = memory_->load().size();
    if (count == 0) {
        return;
    }
    pet::dialogs::MessageBoxRequest request;
    request.parent = this;
    request.icon = pet::dialogs::BoxIcon::question;
    request.title = QStringLiteral("清空全部记忆");
    request.text = QStringLiteral("确定删除全部 %1 条记忆吗？此操作不可撤销。").arg(count);
    request.buttons = {{QStringLiteral("是"), pet::dialogs::ButtonRole::destructive},
                       {QStringLiteral("否"), pet::dialogs::ButtonRole::reject}};
    request.default_button = 1;
    request.escape_button = 1;
    if (pet::dialogs::dialog_presenter().ask(request) != 0) {
        return;
    }
    finish(memory_->clear(), QStringLiteral("记忆清空失败"));
}

void ChatMemoryDialog::finish(bool done, const QString& title) {
    if (!done) {
        pet::dialogs::inform(this, pet::dialogs::BoxIcon::warning, title,
                             QString::fromUtf8(MEMORY_BUSY_TEXT));
    }
    reload();
}

}  // namespace pet::settings
