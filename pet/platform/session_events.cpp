#include "pet/platform/session_events.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace pet::platform {

namespace {

const QString LOGIND_SERVICE = QStringLiteral("org.freedesktop.login1");
const QString LOGIND_PATH = QStringLiteral("/org/freedesktop/login1");
const QString MANAGER_INTERFACE = QStringLiteral("org.freedesktop.login1.Manager");
const QString SESSION_INTERFACE = QStringLiteral("org.freedesktop.login1.Session");

}  // namespace

LogindSessionEvents::LogindSessionEvents(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), bus_(bus) {
    if (!bus_.isConnected()) {
        return;
    }
    bus_.connect(LOGIND_SERVICE, LOGIND_PATH, MANAGER_INTERFACE, QStringLiteral("PrepareForSleep"),
                 this, SLOT(on_prepare_for_sleep(bool)));
    resolve_session();
}

void LogindSessionEvents::resolve_session() {
    // Lock and Unlock are sent from the session's own object path, not from
    // the "auto" alias, so the real path must be asked for. "auto" is the
    // caller's session, or the user's display session when the pet was
    // started outside one (a user service). Asked asynchronously: a slow
    // logind must not stall the GUI thread at start.
    auto message = QDBusMessage::createMethodCall(LOGIND_SERVICE, LOGIND_PATH, MANAGER_INTERFACE,
                                                  QStringLiteral("GetSession"));
    message << QStringLiteral("auto");
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                QDBusPendingReply<QDBusObjectPath> reply = *call;
                if (reply.isError()) {
                    return;
                }
                watch_session(reply.value().path());
            });
}

void LogindSessionEvents::watch_session(const QString& path) {
    if (path.isEmpty()) {
        return;
    }
    session_path_ = path;
    bus_.connect(LOGIND_SERVICE, path, SESSION_INTERFACE, QStringLiteral("Lock"), this,
                 SLOT(on_lock()));
    bus_.connect(LOGIND_SERVICE, path, SESSION_INTERFACE, QStringLiteral("Unlock"), this,
                 SLOT(on_unlock()));
    emit session_resolved(path);
}

void LogindSessionEvents::on_lock() {
    emit suspend_changed(true, QStringLiteral("session_lock"));
}

void LogindSessionEvents::on_unlock() {
    emit suspend_changed(false, QStringLiteral("session_unlock"));
}

void LogindSessionEvents::on_prepare_for_sleep(bool sleeping) {
    emit suspend_changed(
        sleeping, sleeping ? QStringLiteral("power_suspend") : QStringLiteral("power_resume"));
}

}  // namespace pet::platform
