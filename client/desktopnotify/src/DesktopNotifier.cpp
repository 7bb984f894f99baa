/*
 * Shows desktop notifications over D-Bus in two phases. The first notify() calls attach(), which
 * subscribes to ActionInvoked and NotificationClosed and sends an asynchronous GetCapabilities
 * call. Notifications made before the answer wait in pending_, then are all sent, or all dropped
 * if the call failed. send() passes the chat's newest notification id as the id to replace, so
 * each chat shows one notification at a time, and records the returned id in chats_ and latest_.
 * The signal handlers map ids back to chats, to emit activated or to forget closed notifications.
 */
#include <desktopnotify/DesktopNotifier.h>

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QUrl>
#include <QVariantMap>
#include <utility>

namespace desktopnotify {

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
constexpr int kExpireMs = 8000;
}  // namespace

DesktopNotifier::DesktopNotifier(QObject* parent) : Notifier(parent) {}

DesktopNotifier::DesktopNotifier(const QDBusConnection& bus, QObject* parent)
    : Notifier(parent), bus_(bus) {}

void DesktopNotifier::attach() {
    // Set before any check, so attach runs only once, even when the bus turns out to be
    // unconnected; notify then returns early on every later call.
    attached_ = true;
    // The session bus is only looked up here when the constructor was given none, keeping the bus
    // off the start-up path.
    if (!bus_) bus_ = QDBusConnection::sessionBus();
    if (!bus_->isConnected()) return;
    bus_->connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString)));
    bus_->connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                  SLOT(onClosed(uint, uint)));
    // Whether bodies are read as markup decides whether texts are escaped;
    // notifications wait for the answer (or its failure).
    auto* watcher = new QDBusPendingCallWatcher(
        bus_->asyncCall(QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                       QStringLiteral("GetCapabilities"))),
        this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        QDBusPendingReply<QStringList> reply = *w;
        w->deleteLater();
        capabilitiesKnown_ = true;
        if (reply.isError()) {
            // capabilitiesKnown_ is already true, so later notify calls go straight to send.
            pending_.clear();  // no service: nothing is shown
            return;
        }
        markup_ = reply.value().contains(QStringLiteral("body-markup"));
        // std::exchange empties pending_ before the loop, so the loop walks a detached list.
        for (const Pending& p : std::exchange(pending_, {})) send(p);
    });
}

void DesktopNotifier::notify(quint64 chatId, const QString& title, const QString& body,
                             const QString& iconPath) {
    if (!attached_) attach();
    // bus_ is always set once attach has run, so this dereference needs no check.
    if (!bus_->isConnected()) return;
    const Pending p{chatId, title, body, iconPath};
    if (capabilitiesKnown_)
        send(p);
    else
        pending_.append(p);
}

void DesktopNotifier::send(const Pending& p) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // The icon path is passed as a file URL; an empty path stays empty, and then no image-path
    // hint is added.
    const QString icon = p.icon.isEmpty() ? QString() : QUrl::fromLocalFile(p.icon).toString();
    QVariantMap hints;
    hints.insert(QStringLiteral("category"), QStringLiteral("im.received"));
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("zevi"));
    if (!icon.isEmpty()) hints.insert(QStringLiteral("image-path"), icon);
    // Notify takes: application name, id to replace (0 when the chat has none, which asks for a
    // new notification), icon, summary, body, action key/label pairs, hints and expiry in
    // milliseconds. The body is escaped only when the service reads markup, so text shows exactly
    // as given.
    call << QStringLiteral("ZEVI") << latest_.value(p.chatId, 0u) << icon << p.title
         << (markup_ ? p.body.toHtmlEscaped() : p.body)
         << QStringList{QStringLiteral("default"), QStringLiteral("打开")} << hints << kExpireMs;
    auto* watcher = new QDBusPendingCallWatcher(bus_->asyncCall(call), this);
    const quint64 chatId = p.chatId;
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, chatId](QDBusPendingCallWatcher* w) {
                QDBusPendingReply<uint> reply = *w;
                w->deleteLater();
                if (reply.isError()) return;
                // shown_ counts only calls the service answered, not calls sent.
                ++shown_;
                chats_.insert(reply.value(), chatId);
                latest_.insert(chatId, reply.value());
            });
}

void DesktopNotifier::onActionInvoked(uint id, const QString& action) {
    const auto found = chats_.constFind(id);
    // Ids from other programs, and actions other than "default", are ignored.
    if (found == chats_.constEnd() || action != QLatin1String("default")) return;
    emit activated(found.value());
}

void DesktopNotifier::onClosed(uint id, uint) {
    // take returns 0 for an unknown id. The chat's latest_ entry is removed only when it still
    // names this id, so a newer notification of the chat is kept.
    const quint64 chat = chats_.take(id);
    if (latest_.value(chat) == id) latest_.remove(chat);
}

}  // namespace desktopnotify
