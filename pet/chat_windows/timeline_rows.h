// The rows of a chat timeline, whatever its bubbles look like: one bubble
// a row (the user's to the right, any other to the left), an optional
// load-earlier row first and a closing stretch last; and the paging and
// scrolling rules both window styles share.
#pragma once

#include <algorithm>
#include <functional>

#include <QtCore/QString>

class QLayoutItem;
class QHBoxLayout;
class QPushButton;
class QScrollBar;
class QVBoxLayout;
class QWidget;

namespace pet::chat_windows {

inline constexpr int TIMELINE_PAGE_SIZE = 50;
inline constexpr int TIMELINE_NEAR_BOTTOM_PX = 24;
// A bottom request is applied again this late, after layouts that settle
// over more than one event-loop turn.
inline constexpr int TIMELINE_LATE_BOTTOM_MS = 80;

QString load_earlier_text(int hidden_count);
// How many of `count` messages stay above the last page.
inline int hidden_before_last_page(int count) {
    return std::max(0, count - TIMELINE_PAGE_SIZE);
}
// Where the page before the first shown message starts.
inline int earlier_page_start(int hidden_count) {
    return std::max(0, hidden_count - TIMELINE_PAGE_SIZE);
}

// Hears of each widget of a row before the row is dropped.
using RowDropped = std::function<void(QWidget*)>;

QHBoxLayout* bubble_row(QWidget* bubble, bool from_user);
// The centred load-earlier button as the first row.
QPushButton* insert_load_earlier_row(QVBoxLayout& rows, QWidget* parent, int hidden_count);
// Deletes a row taken from the rows with its widgets.
void drop_row(QLayoutItem* item, const RowDropped& dropped);
// The row that holds `bubble`, when there is one.
void drop_row_of(QVBoxLayout& rows, QWidget* bubble, const RowDropped& dropped);
// Every row but the closing stretch.
void drop_all_rows(QVBoxLayout& rows, const RowDropped& dropped);
// Gives the rows just added their places and the area its new range, so
// that an anchor can be read; settling posts range changes, so callers
// guard against coming back.
void settle_rows(QVBoxLayout& rows);
bool scrolled_near_bottom(const QScrollBar& bar);

}  // namespace pet::chat_windows
