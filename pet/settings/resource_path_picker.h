// A path field with a chooser for a file or a folder and, for image
// folders, a preview in the window's image drawer. The chooser goes
// through the program's dialog presenter.
#pragma once

#include <QtWidgets/QWidget>

class QLineEdit;
class QPushButton;

namespace pet::settings {

extern const QString IMAGE_NAME_FILTER;
extern const QString AUDIO_NAME_FILTER;

// An absolute path with a leading "~" expanded and links resolved (as it
// is when it does not exist).
QString resolved_chosen_path(const QString& chosen);

class ResourcePathPicker : public QWidget {
    Q_OBJECT
  public:
    explicit ResourcePathPicker(const QString& value = {}, bool directory = false,
                                const QString& name_filter = IMAGE_NAME_FILTER,
                                bool image_preview = false, const QString& dialog_title = {},
                                QWidget* parent = nullptr);
    // The field's text trimmed.
    QString text() const;
    void setText(const QString& value);
    void choose();
    void preview();

    QLineEdit* edit;
    QPushButton* button;
    QPushButton* preview_button = nullptr;
    bool directory;
    QString name_filter;
    QString dialog_title;
};

}  // namespace pet::settings
