// Honest stand-ins for the pages and rows that other parts of the program
// provide and that this version does not carry yet: each says plainly that
// it is not in this version, and none pretends to hold a setting.
#pragma once

#include <QtCore/QString>

#include <vector>

#include "pet/settings/setting_row.h"

class QWidget;

namespace pet::settings {

inline constexpr char NOT_IN_THIS_VERSION[] = "本版本暂未包含";

struct StandinPage {
    QString label;
    QString icon;
    QString text;
};

// The pages of the weather and divination tabs, pets, voice,
// festival, updates and (with AI) file interpretation.
std::vector<StandinPage> standin_pages(bool include_ai);
QWidget* standin_page_widget(const StandinPage& page);
// The same page's content, without the page frame.
QWidget* standin_content(const StandinPage& page);

}  // namespace pet::settings
