#include "pet/settings/settings_page_guide.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include <QtCore/QEvent>
#include <QtCore/QTimer>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStackedWidget>

#include "pet/settings/collapsible_group.h"
#include "pet/settings/settings_page_shell.h"
#include "pet/settings/settings_section.h"
#include "pet/settings/settings_tab_container.h"

namespace pet::settings {

namespace {

const std::vector<std::pair<const char*, const char*>>& section_guide() {
    static const std::vector<std::pair<const char*, const char*>> guide = {
        {"已安装的角色包", "当前已经装好的角色素材，以及它们占用的空间。"},
        {"可下载", "可以下载到本机的动画分件；装好后对应的动画就能播放。"},
        // The update page writes this one from its own account list.
        {"作者账号", ""},
        {"应用启动", "开机后要不要自动把桌宠叫起来。"},
        {"窗口与系统",
         "它压在别的窗口上面还是能被盖住，全屏玩游戏时让不让位，光标被系统藏起来时要不要自动穿透点"
         "击，以及桌宠能不能被拖到别的显示器上。"},
        {"直播捕获（高级）", "让直播工具能枚举并捕获桌宠窗口。"},
        {"启动项（高级）",
         "随桌宠启动（不是开机）时顺手把 kyv 服务拉起来；可以只起服务，也可以连界面一起打开。"},
        {"显示", "桌宠和它的气泡显示多大、多透明。"},
        {"音乐关联", "听到音乐就唱歌、显示歌词；按你在用的播放器挑对应开关。"},
        {"播放器路径与标题格式（高级）", "播放器装在哪儿、歌名从哪儿取。默认值对大多数人是好的。"},
        {"播放器路径（高级）", "播放器装在哪儿。默认值对大多数人是好的。"},
        {"动画与移动", "动作播放多快、待机时自己走动还是原地待着。"},
        {"拖拽与弹射", "拖它、甩它、把它弹出去时的手感。"},
        {"边缘探头", "拖到屏幕边上，它会探出身子看一眼再缩回去。"},
        {"生小zu", "再生成一只时它多大，以及随不随主桌宠的设置。"},
        {"多开碰撞", "多只桌宠之间撞来撞去，撞出声音。"},
        {"碰撞参数（高级）", "调撞击的弹跳、摩擦和力度；数值越小越文静。"},
        {"输入", "鼠标点在它身上时，点击要不要穿到底下的窗口。"},
        {"点击反馈", "点它一下会发生什么：音效、说句话、转个圈、报余额。"},
        {"自言自语", "没人理它的时候，它多久冒一句话、说什么。"},
        {"天气", "在气泡里带上你所在城市的天气。"},
        {"内容与布局", "右键菜单长什么样：有哪些项、按什么顺序排。"},
        {"已配置应用", "菜单里「快捷启动」子菜单放哪些应用。"},
        {"菜单外观", "菜单的配色、圆角、字体和透明度。"},
        {"高级配色", "逐项指定浅色、深色菜单的底色与文字色。"},
        {"彩蛋入口", "菜单里那个小彩蛋，以及它弹出来的图和话。"},
        {"桌面胶囊（灵动岛）", "屏幕边上那条小胶囊：显示什么、点它做什么、怎么收起来。"},
        {"网络延迟检测（高级）",
         "胶囊多久测一次网络延迟（开了「网络」这条信息才有用）；速率监测不产生额外流量，和这一项无"
         "关。"},
        {"API 列表", "你配过的服务商清单，在这里增删和切换。"},
        {"模型与连接", "当前用哪家、哪个模型、密钥填什么、人设提示词写什么。"},
        {"场景扮演",
         "给这只桌宠一张场景卡：在哪演、现场有谁；人设决定它是谁。打开后它会自己带出环境、其他人物"
         "和场景推进，不再只是你一句我一句。"},
        {"深度思考与联网", "让模型先想再答（思考过程可折叠），以及回答前要不要先搜资料。"},
        {"系统通知",
         "你没在看聊天窗时（切去干别的），回复和失败会弹到桌面右下角；点一下跳回聊天窗。"},
        {"助手回复朗读", "回复到了要不要念出来；音色、语速这些跟语音报时用的是同一套。"},
        {"视觉能力", "看图的活儿交给谁：跟聊天用同一家，还是单独配一个。"},
        {"生成参数（高级）", "等待上限、随机程度、回复长度这些底层旋钮。"},
        {"对话窗口", "聊天窗的配色、背景图和透明度。"},
        {"记忆",
         "它跨对话记住你钉下的事（对话里说「记住：……」或点气泡上的图钉）；存在本机，可看可删。"},
        {"余额与服务状态", "余额多久刷一次，以及高峰、空闲时段各显示什么话。"},
        {"待办提醒", "到点了提醒你该做什么；待办条目在右键菜单「待办提醒」面板里增删改。"},
        {"免打扰",
         "开启后普通提醒先攒着，退出免打扰时统一汇报；审批、报错这类要你回应的提示照常冒出来。语音"
         "报时与节日语音在免打扰期间也不出声（过了点补播没意义，所以直接丢掉，只留气泡）。"},
        {"主动识屏 · 开关与节奏", "它偶尔看看你正在用的软件，说句话。截图不保存。"},
        {"主动识屏 · 什么时候看",
         "什么时候才看：要不要先闲置才看，以及桌宠处于鼠标穿透状态时算不算数。"},
        {"主动识屏 · 看哪些软件", "只看你点名的软件；看过留下的痕迹随时能清掉。"},
        {"主动识屏 · 细调（高级）",
         "看得多勤、多久搭一次话、一天最多看几次，以及不花钱的试运行。预设选「自定义参数」时这些参"
         "数才生效；手动改参数保存后会自动落成自定义预设。"},
        {"消费统计", "每一轮结束时报一报这轮花了多少钱。"},
        {"Agent 联动", "编程助手开始干活、干完活、出错时的提示音。"},
        {"提示音效", "三种时机各用哪段声音、多大声、多久内不重复。"},
        {"文案风格与模板", "它说话是什么风格，以及一份可以整体替换的文案模板。"},
        {"自定义台词（逐事件文案）", "每个事件各说什么，逐条改；不改也能正常用。"},
        {"事件气泡文案", "按事件分组的气泡台词，一行一条。"},
        {"抽签", "右键「抽支签」出当天的签，一天一支；这里管开关、要不要念、要不要每天提醒。"},
        {"快捷键",
         "给「对话 / 看看屏幕 / 截图提问」各录一个全局组合键；空着就是不绑，右键菜单照常能用。"},
        {"语音报时",
         "几点说话、多久说一次；用哪家的合成引擎、各引擎的音色与参数；以及报完时间加不加台词、冒不"
         "冒"
         "气泡。"},
        {"何时提醒", "一天提醒几次，或者自己排几个时间点。"},
        {"提醒哪些日子", "开不开节日提醒、提醒哪些节日。"},
        {"怎么提醒", "出声念、播动画、附一句诗词，各自开不开。"},
        {"你的生日", "填了就在当天有专属祝福。"},
        {"少用项", "自定义节日文案与预览这类偶尔才用的项。"},
        {"生活", "天气、待办、抽签和节日提醒：日常用得到的小功能。"},
        {"声音", "语音报时、台词朗读，以及跟着音乐唱歌、显示歌词。"},
        {"智能", "聊天、看屏幕、读文件：这些都要连你配好的模型服务。"},
        {"联动", "把编程助手的进度、余额和桌面胶囊接到桌宠身上。"},
        {"系统", "快捷打开常用程序、回收内存、管 kyv 服务这类系统侧工具。"},
        {"拖文件解读", "把文件拖到桌宠身上，它会读一遍并说点什么。"},
    };
    return guide;
}

// A widget of exactly the plain widget class with a layout: the walkers
// step into it, because a domain may wrap its cards in one more widget.
bool plain_container(const QWidget* widget) {
    return widget->metaObject() == &QWidget::staticMetaObject && widget->layout();
}

std::vector<QWidget*> layout_children(const QWidget* widget) {
    std::vector<QWidget*> out;
    const QLayout* layout = widget ? widget->layout() : nullptr;
    if (!layout) {
        return out;
    }
    for (int i = 0; i < layout->count(); ++i) {
        if (QWidget* child = layout->itemAt(i)->widget()) {
            out.push_back(child);
        }
    }
    return out;
}

QString group_title(const CollapsibleGroup* group) {
    return group->toggle->text();
}

void walk_blocks(QWidget* widget, std::vector<std::pair<QString, QWidget*>>& out) {
    for (QWidget* child : layout_children(widget)) {
        if (auto* group = qobject_cast<CollapsibleGroup*>(child)) {
            out.emplace_back(group_title(group), group);
        } else if (auto* section = qobject_cast<SettingsSection*>(child)) {
            out.emplace_back(section_title(section), section);
        } else if (plain_container(child)) {
            walk_blocks(child, out);
        }
    }
}

void walk_sections(QWidget* widget,
                   std::vector<std::pair<QString, std::vector<SettingRow*>>>& out) {
    for (QWidget* child : layout_children(widget)) {
        if (auto* section = qobject_cast<SettingsSection*>(child)) {
            out.emplace_back(section_title(section), section->rows);
        } else if (auto* group = qobject_cast<CollapsibleGroup*>(child)) {
            walk_sections(group->body, out);
        } else if (plain_container(child)) {
            walk_sections(child, out);
        }
    }
}

int tab_chrome_height(SettingsTabContainer* tabs) {
    if (!tabs) {
        return 0;
    }
    const int spacing = tabs->layout() ? tabs->layout()->spacing() : 0;
    return std::max(0, tabs->tab_bar->sizeHint().height() + spacing);
}

void settle(QWidget* from, QWidget* to) {
    for (QWidget* w = from; w; w = w->parentWidget()) {
        if (w->layout()) {
            w->layout()->activate();
        }
        if (w == to) {
            break;
        }
    }
}

}  // namespace

QString section_description(const QString& title) {
    for (const auto& [key, text] : section_guide()) {
        if (title == QString::fromUtf8(key)) {
            return QString::fromUtf8(text);
        }
    }
    return {};
}

int section_guide_size() {
    return static_cast<int>(section_guide().size());
}

QString section_title(const SettingsSection* section) {
    if (!section) {
        return {};
    }
    if (section->advanced && section->toggle) {
        return section->toggle->text();
    }
    if (auto* label = section->findChild<QLabel*>(QStringLiteral("sectionTitle"),
                                                  Qt::FindDirectChildrenOnly)) {
        return label->text();
    }
    return {};
}

std::vector<std::pair<QString, QWidget*>> blocks_in_layout_order(QWidget* page) {
    std::vector<std::pair<QString, QWidget*>> out;
    walk_blocks(page, out);
    return out;
}

std::vector<std::pair<QString, std::vector<SettingRow*>>> sections_in_layout_order(QWidget* page) {
    std::vector<std::pair<QString, std::vector<SettingRow*>>> out;
    walk_sections(page, out);
    return out;
}

std::vector<SettingRow*> rows_in_layout_order(QWidget* page) {
    std::vector<SettingRow*> out;
    std::set<SettingRow*> listed;
    for (const auto& [title, rows] : sections_in_layout_order(page)) {
        for (SettingRow* row : rows) {
            if (listed.insert(row).second) {
                out.push_back(row);
            }
        }
    }
    if (page) {
        for (SettingRow* row : page->findChildren<SettingRow*>()) {
            if (listed.insert(row).second) {
                out.push_back(row);
            }
        }
    }
    return out;
}

SettingsTabContainer* tab_container(QWidget* widget) {
    if (!widget) {
        return nullptr;
    }
    if (auto* tabs = qobject_cast<SettingsTabContainer*>(widget)) {
        return tabs;
    }
    return widget->findChild<SettingsTabContainer*>(QStringLiteral("settingsTaskTabs"));
}

QWidget* current_page_content(QScrollArea* scroll) {
    QWidget* content = scroll->widget();
    if (SettingsTabContainer* tabs = tab_container(content); tabs && tabs->stack->currentWidget()) {
        return tabs->stack->currentWidget();
    }
    return content;
}

int current_page_height(QScrollArea* scroll, SettingsTabContainer* tabs) {
    if (!tabs) {
        tabs = tab_container(scroll->widget());
    }
    QWidget* page =
        tabs && tabs->stack->currentWidget() ? tabs->stack->currentWidget() : scroll->widget();
    if (!page || !page->layout()) {
        return 0;
    }
    const int width = scroll->viewport()->width();
    const int needed = std::max(page->minimumSizeHint().height(),
                                page->hasHeightForWidth() ? page->heightForWidth(width) : 0);
    return needed - page->layout()->contentsMargins().bottom() + tab_chrome_height(tabs);
}

void apply_descriptions(QWidget* root) {
    if (!root) {
        return;
    }
    for (SettingsSection* section : root->findChildren<SettingsSection*>()) {
        section->set_description(section_description(section_title(section)));
    }
    for (CollapsibleGroup* group : root->findChildren<CollapsibleGroup*>()) {
        group->set_description(section_description(group_title(group)));
    }
}

// --- flow layout ------------------------------------------------------------

FlowLayout::FlowLayout(QWidget* parent, int spacing) : QLayout(parent) {
    setContentsMargins(0, 0, 0, 0);
    setSpacing(spacing);
}

FlowLayout::~FlowLayout() {
    for (QLayoutItem* item : items_) {
        delete item;
    }
}

void FlowLayout::addItem(QLayoutItem* item) {
    items_.push_back(item);
}

QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < count() ? items_[static_cast<std::size_t>(index)] : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    if (index < 0 || index >= count()) {
        return nullptr;
    }
    QLayoutItem* item = items_[static_cast<std::size_t>(index)];
    items_.erase(items_.begin() + index);
    return item;
}

int FlowLayout::heightForWidth(int width) const {
    return reflow(QRect(0, 0, width, 0), true);
}

QSize FlowLayout::minimumSize() const {
    QSize size;
    for (QLayoutItem* item : items_) {
        if (!item->widget() || !item->widget()->isHidden()) {
            size = size.expandedTo(item->minimumSize());
        }
    }
    return size;
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    reflow(rect, false);
}

int FlowLayout::reflow(const QRect& rect, bool dry_run) const {
    int x = rect.x();
    int y = rect.y();
    int line = 0;
    const int gap = spacing();
    for (QLayoutItem* item : items_) {
        if (item->widget() && item->widget()->isHidden()) {
            continue;
        }
        const QSize hint = item->sizeHint();
        if (x > rect.x() && x + hint.width() > rect.right()) {
            x = rect.x();
            y += line + gap;
            line = 0;
        }
        if (!dry_run) {
            item->setGeometry(QRect(QPoint(x, y), hint));
        }
        x += hint.width() + gap;
        line = std::max(line, hint.height());
    }
    return y + line - rect.y();
}

// --- past-end padding -------------------------------------------------------

PastEndPadding::PastEndPadding(QScrollArea* scroll)
    : QObject(scroll), scroll_(scroll), viewport_(scroll->viewport()) {
    QWidget* content = scroll->widget();
    tabs_ = tab_container(content);
    if (tabs_) {
        for (int i = 0; i < tabs_->stack->count(); ++i) {
            roots_.emplace_back(tabs_->stack->widget(i));
        }
    } else if (content) {
        roots_.emplace_back(content);
    }
    roots_.erase(std::remove_if(roots_.begin(), roots_.end(),
                                [](const QPointer<QWidget>& root) { return !root->layout(); }),
                 roots_.end());
    if (roots_.empty()) {
        return;
    }
    if (tabs_) {
        connect(tabs_, &SettingsTabContainer::currentKeyChanged, this, [this] { sync(); });
    }
    scroll_->viewport()->installEventFilter(this);
    // A page that is not on screen is measured when its viewport shows;
    // measuring every hidden page now would lay out all their texts.
    if (viewport_->isVisible()) {
        sync();
    }
}

int PastEndPadding::padding_for(QWidget* root, int tab_chrome, int viewport_width,
                                int viewport_height) {
    QLayout* layout = root->layout();
    QMargins margins = layout->contentsMargins();
    margins.setBottom(0);
    layout->setContentsMargins(margins);
    layout->activate();
    const int minimum = root->minimumSizeHint().height();
    const int laid_out =
        tab_chrome +
        std::max(minimum, root->hasHeightForWidth() ? root->heightForWidth(viewport_width) : 0);
    if (viewport_height <= 0 || laid_out <= viewport_height) {
        return 0;
    }
    QWidget* last = nullptr;
    for (QWidget* child : layout_children(root)) {
        if (qobject_cast<SettingsSection*>(child) || qobject_cast<CollapsibleGroup*>(child)) {
            last = child;
        }
    }
    if (!last) {
        return 0;
    }
    const int last_top = last->mapTo(root, QPoint(0, 0)).y() - ANCHOR_TARGET_OFFSET;
    const int cap = static_cast<int>(std::floor(viewport_height * PAST_END_MAX_SCREENS));
    return std::max(0, std::min(last_top - minimum + viewport_height, cap));
}

void PastEndPadding::sync() {
    if (syncing_) {
        return;
    }
    syncing_ = true;
    const QSize viewport = scroll_->viewport()->size();
    const int chrome = tab_chrome_height(tabs_);
    for (const QPointer<QWidget>& root : roots_) {
        if (!root) {
            continue;
        }
        const int padding = padding_for(root, chrome, viewport.width(), viewport.height());
        QMargins margins = root->layout()->contentsMargins();
        margins.setBottom(padding);
        root->layout()->setContentsMargins(margins);
    }
    for (const QPointer<QWidget>& root : roots_) {
        if (root) {
            root->updateGeometry();
        }
    }
    syncing_ = false;
}

bool PastEndPadding::eventFilter(QObject* watched, QEvent* event) {
    if (watched == viewport_ &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
        sync();
    }
    return QObject::eventFilter(watched, event);
}

// --- anchor bar -------------------------------------------------------------

SettingsAnchorBar::SettingsAnchorBar(QWidget* heading_host, QScrollArea* scroll,
                                     PastEndPadding* padding)
    : QWidget(heading_host), scroll_(scroll), viewport_(scroll->viewport()), padding_(padding) {
    setObjectName(QStringLiteral("settingsPageAnchors"));
    flow_ = new FlowLayout(this, 6);
    check_timer_ = new QTimer(this);
    check_timer_->setSingleShot(true);
    check_timer_->setInterval(0);
    connect(check_timer_, &QTimer::timeout, this, [this] { apply_visibility(); });
    if (heading_host->layout()) {
        heading_host->layout()->addWidget(this);
    }
    scroll_->viewport()->installEventFilter(this);
    connect(scroll_->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            [this] { schedule_check(); });
    tabs_ = tab_container(scroll_->widget());
    if (tabs_) {
        connect(tabs_, &SettingsTabContainer::currentKeyChanged, this, [this] { rebuild(); });
    }
    rebuild();
}

void SettingsAnchorBar::rebuild() {
    for (QWidget* chip : chips_) {
        flow_->removeWidget(chip);
        chip->setParent(nullptr);
        chip->deleteLater();
    }
    chips_.clear();
    for (const auto& [title, block] : blocks_) {
        if (block) {
            block->removeEventFilter(this);
        }
    }
    blocks_.clear();
    for (const auto& [title, block] : blocks_in_layout_order(current_page_content(scroll_))) {
        blocks_.emplace_back(title, block);
        auto* chip = new QPushButton(title, this);
        chip->setObjectName(QStringLiteral("settingsPageAnchor"));
        chip->setAccessibleName(QStringLiteral("跳到「") + title + QStringLiteral("」分区"));
        chip->setFocusPolicy(Qt::StrongFocus);
        chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        QPointer<QWidget> target = block;
        connect(chip, &QPushButton::clicked, this, [this, target] {
            if (target) {
                jump_to(target);
            }
        });
        block->installEventFilter(this);
        flow_->addWidget(chip);
        chips_.push_back(chip);
    }
    // Where the bar can come, its place is kept while it is hidden, so the
    // page does not jump when it appears.
    QSizePolicy policy = sizePolicy();
    policy.setRetainSizeWhenHidden(block_count() >= ANCHOR_MIN_BLOCKS);
    setSizePolicy(policy);
    apply_visibility();
}

void SettingsAnchorBar::update_chips() {
    for (std::size_t i = 0; i < chips_.size() && i < blocks_.size(); ++i) {
        chips_[i]->setVisible(blocks_[i].second && !blocks_[i].second->isHidden());
    }
}

void SettingsAnchorBar::schedule_check() {
    if (!check_timer_->isActive()) {
        check_timer_->start();
    }
}

bool SettingsAnchorBar::overflows() const {
    const int viewport = scroll_->viewport()->height();
    if (viewport <= 0) {
        return false;
    }
    const bool place_kept = sizePolicy().retainSizeWhenHidden();
    const int budget = viewport + (isHidden() || place_kept ? 0 : bar_height_);
    return current_page_height(scroll_, tabs_) > budget;
}

void SettingsAnchorBar::apply_visibility() {
    update_chips();
    for (int pass = 0; pass < 2; ++pass) {
        const bool wanted = block_count() >= ANCHOR_MIN_BLOCKS && overflows();
        if (wanted == !isHidden()) {
            return;
        }
        setVisible(wanted);
        settle(this, scroll_->parentWidget());
    }
}

void SettingsAnchorBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!isHidden()) {
        bar_height_ = height();
        schedule_check();
    }
}

bool SettingsAnchorBar::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == viewport_) {
        if (type == QEvent::Resize || type == QEvent::Show) {
            schedule_check();
        }
    } else if (type == QEvent::ShowToParent || type == QEvent::HideToParent) {
        update_chips();
        schedule_check();
    }
    return QWidget::eventFilter(watched, event);
}

void SettingsAnchorBar::jump_to(QWidget* block) {
    if (auto* group = qobject_cast<CollapsibleGroup*>(block); group && !group->is_expanded()) {
        group->set_expanded(true);
    } else if (auto* section = qobject_cast<SettingsSection*>(block);
               section && section->advanced && section->toggle && !section->toggle->isChecked()) {
        section->toggle->setChecked(true);
    }
    QWidget* content = scroll_->widget();
    const auto settle_content = [&] {
        content->resize(content->sizeHint()
                            .expandedTo(content->minimumSizeHint())
                            .expandedTo(QSize(scroll_->viewport()->width(), 0)));
        settle(block->parentWidget(), content);
    };
    settle_content();
    if (padding_) {
        padding_->sync();
    }
    settle_content();
    const int top = block->mapTo(content, QPoint(0, 0)).y();
    scroll_->verticalScrollBar()->setValue(std::max(0, top - ANCHOR_TARGET_OFFSET));
}

void install_page_guide(QStackedWidget* pages) {
    for (int i = 0; i < pages->count(); ++i) {
        QWidget* page = pages->widget(i);
        auto* scroll = page->findChild<QScrollArea*>(QStringLiteral("settingsScroll"));
        if (!scroll) {
            continue;
        }
        apply_descriptions(scroll->widget());
        auto* padding = new PastEndPadding(scroll);
        auto* shell = qobject_cast<SettingsPageShell*>(page);
        if (shell && shell->heading_host) {
            new SettingsAnchorBar(shell->heading_host, scroll, padding);
        }
    }
}

}  // namespace pet::settings
