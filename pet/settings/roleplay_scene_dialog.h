// The scene card of a pet's roleplay: where the scene plays and who is
// there. The page keeps the two texts and writes them when the settings
// window saves; the dialog only edits them and refuses to pass on a text
// over its limit.
#pragma once

#include <utility>

#include <QtCore/QString>
#include <QtWidgets/QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace pet::settings {

struct SceneCard {
    QString scene;
    QString cast;
    bool scene_cut = false;
    bool cast_cut = false;
};

// Both texts trimmed; an over-long scene keeps its first 499 characters
// and "…", an over-long cast keeps the whole lines that fit.
SceneCard cut_scene_card(const QString& scene, const QString& cast);

class RoleplaySceneDialog : public QDialog {
    Q_OBJECT
  public:
    explicit RoleplaySceneDialog(const QString& scene = {}, const QString& cast = {},
                                 QWidget* parent = nullptr);

    // (scene, cast), trimmed and cut to their limits; a cut also shows the
    // notice naming what was cut.
    std::pair<QString, QString> values();

    QPlainTextEdit* scene_edit() const { return scene_edit_; }
    QPlainTextEdit* cast_edit() const { return cast_edit_; }
    QLabel* scene_counter() const { return scene_counter_; }
    QLabel* cast_counter() const { return cast_counter_; }
    QLabel* notice() const { return notice_; }
    QPushButton* save_button() const { return save_button_; }

  private:
    void refresh_counters();
    void save();

    QPlainTextEdit* scene_edit_ = nullptr;
    QPlainTextEdit* cast_edit_ = nullptr;
    QLabel* scene_counter_ = nullptr;
    QLabel* cast_counter_ = nullptr;
    QLabel* notice_ = nullptr;
    QPushButton* save_button_ = nullptr;
};

}  // namespace pet::settings
