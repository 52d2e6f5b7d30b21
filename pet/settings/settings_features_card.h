// One feature module on the features page: its name with badges, what it
// does, where it shows, which chosen modules it holds back, and its switch.
// A frame rather than a setting row: a module choice is not a key's
// preference, and a row would be placed into a domain by its key.
#pragma once

#include <QtWidgets/QFrame>

#include "pet/coordination/feature_catalogue.h"

class QLabel;

namespace pet::settings {

class ToggleSwitch;

inline constexpr char FEATURE_CARD_PREFIX[] = "featureCard_";
inline constexpr char FEATURE_TOGGLE_PREFIX[] = "featureToggle_";

// The hint-style badges of a module, joined by " · "; empty when it has none.
QString feature_badges(const pet::features::FeatureSpec& spec);

class FeatureCard : public QFrame {
    Q_OBJECT
  public:
    FeatureCard(const pet::features::FeatureSpec& spec, bool checked, QWidget* parent = nullptr);

    const std::string& feature_id() const { return id_; }
    // Shown only while the text is not empty.
    void set_dep_hint(const QString& text);

    // The same names a setting row offers, for search and accessibility.
    QLabel* label;
    QLabel* hint_label;
    QLabel* dep_hint;
    ToggleSwitch* toggle;

  private:
    std::string id_;
};

}  // namespace pet::settings
