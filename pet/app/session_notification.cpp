#include "pet/app/session_notification.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace pet::app {
namespace {

const QString SERVICE = QStringLiteral("org.freedesktop.Notifications");
const QString PATH = QStringLiteral("/org/freedesktop/Notifications");

}  // namespace

bool notify_through_session_bus(const QString& title, const QString& text) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || bus.interface() == nullptr ||
        !bus.interface()->isServiceRegistered(SERVICE).value()) {
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(SERVICE, PATH, SERVICE, "Notify");
    call << QStringLiteral("kyv-pet") << 0u << QString() << title << text << QStringList()
         << QVariantMap() << -1;
    // No reply awaited: a stuck service must not hold the GUI thread.
    return bus.send(call);
}

}  // namespace pet::app
