// A menu host for the leaf builders' tests: state the builders read is set
// by the test, and every command it receives is recorded in order.
#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QAction>
#include <QtWidgets/QMenu>

#include "tests/menu/fake_menu_host.h"

namespace pet::menu::testing {

class RecordingMenuHost : public FakeMenuHost {
  public:
    QStringList idles() const override { return idle_names; }
    QStringList moves() const override { return move_names; }
    QStringList acts() const override { return act_names; }
    void switch_clip(const QString& name) override { calls << "clip:" + name; }
    void trigger_move(const QString& name) override { calls << "move:" + name; }
    double playback_speed() const override { return speed; }
    void set_playback_speed(double value) override { calls << "speed:" + QString::number(value); }
    double scale() const override { return pet_scale; }
    void change_scale(double value) override { calls << "scale:" + QString::number(value); }
    void set_on_top(bool on) override { calls << QString("on_top:%1").arg(on); }
    void request_switch_character(const QString& id) override { calls << "character:" + id; }
    void toggle_agent_link(const QString& key, bool on, QAction* action) override {
        calls << QString("agent:%1:%2").arg(key).arg(on);
        if (refuse_agent_link) {
            const QSignalBlocker blocker(action);
            action->setChecked(!on);
        }
    }

    QStringList idle_names;
    QStringList move_names;
    QStringList act_names;
    double speed = 1.0;
    double pet_scale = 0.72;
    bool refuse_agent_link = false;
    QStringList calls;
};

// The entry of `menu` (not of its submenus) with the given text.
inline QAction* entry_named(QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions()) {
        if (action->text() == text) {
            return action;
        }
    }
    return nullptr;
}

inline QStringList entry_texts(QMenu* menu) {
    QStringList texts;
    for (QAction* action : menu->actions()) {
        texts << (action->isSeparator() ? QStringLiteral("|") : action->text());
    }
    return texts;
}

inline QStringList checked_texts(QMenu* menu) {
    QStringList texts;
    for (QAction* action : menu->actions()) {
        if (action->isChecked()) {
            texts << action->text();
        }
    }
    return texts;
}

}  // namespace pet::menu::testing
