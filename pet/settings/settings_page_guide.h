// The guide of a settings page: one sentence under each section and folded
// group, an anchor bar of chips that scroll a block to the top, and blank
// space past the last block so that even the last one can reach the top.
// Also the walkers that read sections and rows off a page in the order the
// layouts show them, which need not be the order they were created in.
#pragma once

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtWidgets/QLayout>
#include <QtWidgets/QWidget>

#include <utility>
#include <vector>

#include "pet/settings/setting_row.h"

class QScrollArea;
class QStackedWidget;
class QTimer;

namespace pet::settings {

class SettingsSection;
class SettingsTabContainer;

inline constexpr int ANCHOR_MIN_BLOCKS = 4;
inline constexpr int ANCHOR_TARGET_OFFSET = 8;
inline constexpr double PAST_END_MAX_SCREENS = 1.0;

// Section or group title → its one-sentence description; empty when the
// title has none.
QString section_description(const QString& title);
int section_guide_size();

// The disclosure header's text of an advanced section, else its title.
QString section_title(const SettingsSection* section);
std::vector<std::pair<QString, QWidget*>> blocks_in_layout_order(QWidget* page);
std::vector<std::pair<QString, std::vector<SettingRow*>>> sections_in_layout_order(QWidget* page);
std::vector<SettingRow*> rows_in_layout_order(QWidget* page);
SettingsTabContainer* tab_container(QWidget* widget);
QWidget* current_page_content(QScrollArea* scroll);
int current_page_height(QScrollArea* scroll, SettingsTabContainer* tabs);

void apply_descriptions(QWidget* root);

// Chips laid out left to right, wrapping to a new line when full.
class FlowLayout : public QLayout {
  public:
    explicit FlowLayout(QWidget* parent = nullptr, int spacing = 6);
    ~FlowLayout() override;
    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return minimumSize(); }
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

  private:
    int reflow(const QRect& rect, bool dry_run) const;
    std::vector<QLayoutItem*> items_;
};

// The blank space below a page's last block, kept as the bottom margin of
// the page's (or each tab page's) own layout: a spacer would add one more
// layout spacing and make a page that just fits scroll.
class PastEndPadding : public QObject {
    Q_OBJECT
  public:
    explicit PastEndPadding(QScrollArea* scroll);
    void sync();
    static int padding_for(QWidget* root, int tab_chrome, int viewport_width, int viewport_height);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QScrollArea* scroll_;
    // Compared by address in the filter: the scroll area may be half
    // destroyed while its viewport still sends events.
    QWidget* viewport_;
    QPointer<SettingsTabContainer> tabs_;
    std::vector<QPointer<QWidget>> roots_;
    bool syncing_ = false;
};

class SettingsAnchorBar : public QWidget {
    Q_OBJECT
  public:
    SettingsAnchorBar(QWidget* heading_host, QScrollArea* scroll, PastEndPadding* padding);
    void rebuild();
    void jump_to(QWidget* block);
    int block_count() const { return static_cast<int>(blocks_.size()); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void schedule_check();
    void apply_visibility();
    void update_chips();
    bool overflows() const;

    QScrollArea* scroll_;
    QWidget* viewport_;
    QPointer<PastEndPadding> padding_;
    QPointer<SettingsTabContainer> tabs_;
    FlowLayout* flow_;
    std::vector<std::pair<QString, QPointer<QWidget>>> blocks_;
    std::vector<QWidget*> chips_;
    int bar_height_ = 0;
    QTimer* check_timer_;
};

// Descriptions, padding and anchor bar on every page of the stack that has
// a settings scroll area.
void install_page_guide(QStackedWidget* pages);

}  // namespace pet::settings
