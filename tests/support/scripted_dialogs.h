// A DialogPresenter whose answers a test sets beforehand; it records what
// it was asked. Install it with pet::dialogs::ScopedDialogPresenter.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include <QtWidgets/QDialog>

#include "pet/dialogs/dialog_presenter.h"

namespace pet::test {

class ScriptedDialogs final : public pet::dialogs::DialogPresenter {
  public:
    // Answers are used in order; with none left a box answers its escape
    // button and a chooser is cancelled.
    std::deque<int> box_answers;
    std::deque<QString> path_answers;
    // For open_files; with none left the chooser is cancelled.
    std::deque<QStringList> paths_answers;
    std::deque<std::optional<QColor>> color_answers;
    std::deque<std::optional<QString>> text_answers;
    std::deque<std::optional<QString>> item_answers;
    // Each plays the user on the open dialog (which is shown, not modal)
    // and returns its result; with none left a dialog is rejected.
    std::deque<std::function<int(QDialog&)>> dialog_answers;

    std::vector<pet::dialogs::MessageBoxRequest> boxes;
    std::vector<pet::dialogs::FileRequest> file_requests;
    std::vector<pet::dialogs::ColorRequest> color_requests;
    std::vector<pet::dialogs::TextRequest> text_requests;
    std::vector<pet::dialogs::ItemRequest> item_requests;
    // The window titles of the dialogs run.
    std::vector<QString> dialog_titles;

    int ask(const pet::dialogs::MessageBoxRequest& request) override {
        boxes.push_back(request);
        if (box_answers.empty())
            return request.escape_button;
        const int answer = box_answers.front();
        box_answers.pop_front();
        return answer;
    }
    QString open_file(const pet::dialogs::FileRequest& request) override {
        return next_path(request);
    }
    QStringList open_files(const pet::dialogs::FileRequest& request) override {
        file_requests.push_back(request);
        if (paths_answers.empty())
            return {};
        QStringList answer = paths_answers.front();
        paths_answers.pop_front();
        return answer;
    }
    QString save_file(const pet::dialogs::FileRequest& request) override {
        return next_path(request);
    }
    QString choose_folder(const pet::dialogs::FileRequest& request) override {
        return next_path(request);
    }
    std::optional<QColor> choose_color(const pet::dialogs::ColorRequest& request) override {
        color_requests.push_back(request);
        if (color_answers.empty())
            return std::nullopt;
        auto answer = color_answers.front();
        color_answers.pop_front();
        return answer;
    }

    std::optional<QString> ask_text(const pet::dialogs::TextRequest& request) override {
        text_requests.push_back(request);
        if (text_answers.empty())
            return std::nullopt;
        auto answer = text_answers.front();
        text_answers.pop_front();
        return answer;
    }

    std::optional<QString> pick_item(const pet::dialogs::ItemRequest& request) override {
        item_requests.push_back(request);
        if (item_answers.empty())
            return std::nullopt;
        auto answer = item_answers.front();
        item_answers.pop_front();
        return answer;
    }

    int run_dialog(QDialog& dialog) override {
        dialog_titles.push_back(dialog.windowTitle());
        if (dialog_answers.empty())
            return QDialog::Rejected;
        auto answer = std::move(dialog_answers.front());
        dialog_answers.pop_front();
        dialog.show();
        const int result = answer(dialog);
        dialog.hide();
        return result;
    }

  private:
    QString next_path(const pet::dialogs::FileRequest& request) {
        file_requests.push_back(request);
        if (path_answers.empty())
            return {};
        QString answer = path_answers.front();
        path_answers.pop_front();
        return answer;
    }
};

}  // namespace pet::test
