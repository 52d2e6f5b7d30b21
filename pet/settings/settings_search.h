// The search box of the settings sidebar: every keystroke finds the rows
// whose own words, folded group title or colloquial alias match, shows the
// first one (its domain, its folded group or tab, scrolled into view and
// highlighted), and Return or the arrow keys step through the rest.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <map>
#include <utility>
#include <vector>

#include "pet/settings/setting_row.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QStackedWidget;

namespace pet::settings {

// Colloquial word → the row keys it names; an alias counts when the query
// contains it.
const std::vector<std::pair<QString, QStringList>>& row_aliases();
// Row key → the key of the switch row that must be on before it shows.
const std::map<QString, QString>& search_hidden_prerequisites();

// The object name without "settingRow_".
QString row_key(const QWidget* row);
// Titles of the folding groups and advanced sections around the row,
// innermost first; `memo` caches them per ancestor within one search.
QStringList fold_group_titles(const QWidget* row, std::map<const QWidget*, QStringList>& memo);
// Own-word hits, then group-title hits, then alias hits, each in row
// order, every row only at its first place.
std::vector<SettingRow*> find_matches(const std::vector<SettingRow*>& rows, const QString& query);

struct SettingsSearchParts {
    QWidget* window = nullptr;
    QLineEdit* box = nullptr;
    QLabel* status = nullptr;
    QListWidget* sidebar = nullptr;
    QStackedWidget* pages = nullptr;
};

class SettingsSearch : public QObject {
    Q_OBJECT
  public:
    SettingsSearch(const SettingsSearchParts& parts, std::vector<QPointer<SettingRow>> rows);

    // `advance`: +1 forward, −1 back, 0 for no step.
    void search(const QString& query, int advance);
    void clear_matches();
    void focus_box();
    QString hidden_prerequisite_note(const SettingRow* row) const;

    const std::vector<SettingRow*>& matches() const { return matches_; }
    int index() const { return index_; }
    std::vector<SettingRow*> rows() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    SettingsSearchParts parts_;
    std::vector<QPointer<SettingRow>> rows_;
    std::vector<SettingRow*> matches_;
    int index_ = -1;
};

}  // namespace pet::settings
