#include "pet/menu/animation_submenus.h"

#include <cxxabi.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <set>
#include <typeinfo>
#include <variant>
#include <vector>

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QRunnable>
#include <QtCore/QThread>
#include <QtCore/QThreadPool>
#include <QtCore/QTimer>
#include <QtWidgets/QMenu>

#include "pet/base/config_value_rules.h"
#include "pet/base/logging.h"
#include "pet/menu/animation_grouping.h"
#include "pet/menu/menu_entries.h"
#include "pet/menu/menu_host.h"
#include "pet/menu/modern_menu_style.h"
#include "pet/menu/pet_pixmap_icon.h"
#include "pet/menu/vector_icons.h"

namespace pet::menu {

namespace {

// The set's plain circle: "loading" is a name the icon set does not draw.
constexpr char LOADING_ICON[] = "loading";

struct IconFailure {
    QString animation_name;
    QString error;
};
using IconResult = std::variant<QImage, IconFailure>;

QString error_type_name(const std::exception& error) {
    const char* mangled = typeid(error).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return QString::fromUtf8(status == 0 && demangled ? demangled.get() : mangled);
}

class LeafSubmenu;

// Where a job answers. The submenu side lets go of it before it dies, so a
// job that ends late finds no receiver instead of a dangling one.
struct JobChannel {
    std::mutex lock;
    LeafSubmenu* receiver = nullptr;
};

struct LeafEntry {
    QPointer<QAction> action;
    QString name;
};

// The state of one leaf submenu (a category, or a family of the grouped
// category), owned by the submenu. Everything here runs on the GUI thread.
class LeafSubmenu : public QObject {
  public:
    LeafSubmenu(QMenu* submenu, MenuHost& host, QStringList names, bool stay_open, bool thumbnails,
                bool moves)
        : QObject(submenu),
          submenu_(submenu),
          host_(host),
          names_(std::move(names)),
          stay_open_(stay_open),
          thumbnails_(thumbnails),
          moves_(moves),
          icons_(host.animation_icons) {
        connect(submenu, &QMenu::aboutToShow, this, &LeafSubmenu::populate_once);
    }

    ~LeafSubmenu() override {
        for (const InFlight& job : in_flight_) {
            std::lock_guard guard(job.first->lock);
            job.first->receiver = nullptr;
        }
    }

    QThreadPool* pool() const { return pool_; }

    void deliver(const std::shared_ptr<JobChannel>& channel, const IconResult& result) {
        const auto job =
            std::find_if(in_flight_.begin(), in_flight_.end(),
                         [&](const InFlight& entry) { return entry.first == channel; });
        if (job == in_flight_.end()) {
            return;
        }
        const QPointer<QAction> action = job->second.action;
        in_flight_.erase(job);
        if (const auto* failure = std::get_if<IconFailure>(&result)) {
            report_failure(*failure);
        } else {
            const QImage& image = std::get<QImage>(result);
            // A new icon can change the rows' geometry: never while shown.
            if (!image.isNull() && action && !submenu_->isVisible()) {
                action->setIcon(fitted_pet_pixmap_icon(submenu_, QPixmap::fromImage(image)));
                submenu_->update();
            }
        }
        pump();
    }

  private:
    void populate_once() {
        if (populated_) {
            return;
        }
        populated_ = true;
        std::vector<LeafEntry> lazy;
        for (const QString& name : names_) {
            QAction* action = add_action(submenu_, name, {}, {}, !stay_open_);
            connect_action(action, [host = &host_, name, moves = moves_] {
                if (moves) {
                    host->trigger_move(name);
                } else {
                    host->switch_clip(name);
                }
            });
            if (!thumbnails_) {
                continue;
            }
            leaves_.push_back({action, name});
            const QImage cached = cached_image(name);
            if (!cached.isNull()) {
                action->setIcon(fitted_pet_pixmap_icon(submenu_, QPixmap::fromImage(cached)));
            } else {
                action->setIcon(vector_menu_icon(submenu_, QString::fromLatin1(LOADING_ICON)));
                lazy.push_back({action, name});
            }
        }
        if (lazy.empty()) {
            return;
        }
        lazy_ = std::move(lazy);
        // This first showing is under way already: these take effect from
        // the next one.
        connect(submenu_, &QMenu::aboutToShow, this, &LeafSubmenu::refresh);
        connect(submenu_, &QMenu::aboutToShow, this, &LeafSubmenu::load);
        connect(submenu_, &QMenu::aboutToHide, this,
                [this] { QTimer::singleShot(0, this, &LeafSubmenu::refresh); });
        pool_ = new QThreadPool(this);
        pool_->setMaxThreadCount(ANIMATION_ICON_THREADS);
        load();
    }

    QImage cached_image(const QString& name) const {
        return icons_ && icons_->animation_icon_cached_image
                   ? icons_->animation_icon_cached_image(name)
                   : QImage();
    }

    void refresh() {
        if (submenu_->isVisible() || !icons_ || !icons_->animation_icon_cached_image) {
            return;
        }
        for (const LeafEntry& leaf : leaves_) {
            const QImage cached = cached_image(leaf.name);
            if (leaf.action && !cached.isNull()) {
                leaf.action->setIcon(fitted_pet_pixmap_icon(submenu_, QPixmap::fromImage(cached)));
            }
        }
    }

    void load() {
        if (!icons_ || !icons_->animation_icon_image) {
            return;
        }
        if (!loading_started_) {
            loading_started_ = true;
            pending_ = lazy_;
            requested_.clear();
        }
        pump();
    }

    void pump() {
        while (static_cast<int>(in_flight_.size()) < ANIMATION_ICON_THREADS && !pending_.empty()) {
            LeafEntry leaf = pending_.front();
            pending_.erase(pending_.begin());
            if (!requested_.insert(leaf.name).second) {
                continue;
            }
            launch(leaf);
        }
    }

    void launch(const LeafEntry& leaf);

    void report_failure(const IconFailure& failure) {
        if (!failure_logged_) {
            failure_logged_ = true;
            log::warning("菜单动画缩略图解码失败：动画=" + failure.animation_name.toStdString() +
                         "（" + failure.error.toStdString() + "）；本菜单内后续失败只记 debug");
        } else {
            log::debug("菜单动画缩略图解码失败（同类已记过）：动画=" +
                       failure.animation_name.toStdString() + "（" + failure.error.toStdString() +
                       "）");
        }
    }

    QMenu* submenu_;
    MenuHost& host_;
    const QStringList names_;
    const bool stay_open_;
    const bool thumbnails_;
    const bool moves_;
    // Shared with the jobs, so a decoder never outlives its source.
    const std::shared_ptr<const AnimationIconSource> icons_;
    bool populated_ = false;
    bool loading_started_ = false;
    bool failure_logged_ = false;
    std::vector<LeafEntry> leaves_;
    std::vector<LeafEntry> lazy_;
    std::vector<LeafEntry> pending_;
    std::set<QString> requested_;
    using InFlight = std::pair<std::shared_ptr<JobChannel>, LeafEntry>;
    std::vector<InFlight> in_flight_;
    QThreadPool* pool_ = nullptr;
};

// Runs the host's decoder on a pool thread and answers exactly once while
// its receiver exists: two jobs that ended without an answer would stop
// every later thumbnail of their submenu.
class IconJob : public QRunnable {
  public:
    IconJob(std::shared_ptr<const AnimationIconSource> icons, QString name,
            std::shared_ptr<JobChannel> channel)
        : icons_(std::move(icons)), name_(std::move(name)), channel_(std::move(channel)) {}

    void run() override {
        IconResult result;
        try {
            result = icons_->animation_icon_image(name_);
        } catch (const std::exception& error) {
            result = IconFailure{name_, error_type_name(error) + QStringLiteral(": ") +
                                            QString::fromUtf8(error.what())};
        }
        std::lock_guard guard(channel_->lock);
        if (LeafSubmenu* receiver = channel_->receiver) {
            // Queued to the receiver's thread; dropped if it dies first.
            QMetaObject::invokeMethod(
                receiver,
                [receiver, channel = channel_, result = std::move(result)] {
                    receiver->deliver(channel, result);
                },
                Qt::QueuedConnection);
        }
    }

  private:
    const std::shared_ptr<const AnimationIconSource> icons_;
    const QString name_;
    const std::shared_ptr<JobChannel> channel_;
};

void LeafSubmenu::launch(const LeafEntry& leaf) {
    auto channel = std::make_shared<JobChannel>();
    channel->receiver = this;
    in_flight_.emplace_back(channel, leaf);
    pool_->start(new IconJob(icons_, leaf.name, channel));
}

struct Category {
    const char* title;
    QStringList (MenuHost::*list)() const;
    bool moves;
    bool grouped;
};

const Category CATEGORIES[] = {
    {"待机", &MenuHost::idles, false, false},   {"转向", &MenuHost::turns, false, false},
    {"移动", &MenuHost::moves, true, false},    {"点击回应", &MenuHost::clicks, false, false},
    {"随机动作", &MenuHost::acts, false, true},
};

}  // namespace

bool animation_menu_stay_open(MenuHost& host) {
    return config::is_truthy(host.cfg().get("anim_menu_stay_open", false));
}

void build_animation_categories(QMenu* menu, MenuHost& host, bool icons, bool leaf_role_icons) {
    const bool stay_open = animation_menu_stay_open(host);
    for (const Category& category : CATEGORIES) {
        const QStringList names = (host.*category.list)();
        if (names.isEmpty()) {
            continue;
        }
        QMenu* submenu = add_submenu(menu, QString::fromUtf8(category.title),
                                     icons ? QStringLiteral("play") : QString());
        const auto families =
            category.grouped ? group_animation_entries(names) : std::vector<AnimationFamily>{};
        if (families.empty()) {
            new LeafSubmenu(submenu, host, names, stay_open, leaf_role_icons, category.moves);
            continue;
        }
        for (const auto& [title, members] : families) {
            QMenu* family = add_submenu(submenu, title);
            new LeafSubmenu(family, host, members, stay_open, leaf_role_icons, category.moves);
        }
    }
}

std::vector<QThreadPool*> drop_queued_icon_jobs(QMenu* root) {
    std::vector<QThreadPool*> pools;
    if (!root) {
        return pools;
    }
    for (QThreadPool* pool : root->findChildren<QThreadPool*>()) {
        pool->clear();
        pools.push_back(pool);
    }
    return pools;
}

void let_busy_icon_pools_go(QMenu* root) {
    if (!root) {
        return;
    }
    for (QThreadPool* pool : root->findChildren<QThreadPool*>()) {
        if (pool->activeThreadCount() > 0) {
            // Deleting it would wait for the decode; the application takes
            // it and waits at exit instead.
            pool->setParent(QCoreApplication::instance());
            log::warning("菜单动画缩略图解码未在释放时限内结束，线程池交由程序退出时回收");
        }
    }
}

}  // namespace pet::menu
