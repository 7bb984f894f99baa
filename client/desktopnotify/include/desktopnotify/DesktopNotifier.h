#pragma once
// Notifications shown by the desktop's notification service over the
// session D-Bus (org.freedesktop.Notifications). Every call is asynchronous;
// where no service runs the calls fail quietly and nothing else changes.
//
// Threads: the thread the notifier lives on.

#include <clientcore/common/Notifier.h>

#include <QDBusConnection>
#include <QHash>
#include <QList>
#include <QObject>

#include <optional>

namespace desktopnotify {

class DesktopNotifier : public clientcore::Notifier {
    Q_OBJECT
public:
    // The session bus, reached when the first notification is sent (so
    // that starting the program never waits for the bus).
    explicit DesktopNotifier(QObject* parent = nullptr);
    explicit DesktopNotifier(const QDBusConnection& bus, QObject* parent = nullptr);

    // Shows a notification for a chat; clicking it emits activated(chatId).
    // A newer notification of the same chat replaces the older one. The
    // texts are shown as plain text. iconPath: an image file, or empty.
    void notify(quint64 chatId, const QString& title, const QString& body,
                const QString& iconPath) override;
    // Notifications sent and answered by a service (for diagnostics and tests).
    int shownCount() const { return shown_; }

private slots:
    void onActionInvoked(uint id, const QString& action);
    void onClosed(uint id, uint reason);

private:
    struct Pending {
        quint64 chatId;
        QString title, body, icon;
    };
    void attach();
    void send(const Pending& p);

    std::optional<QDBusConnection> bus_;
    bool attached_ = false;
    bool capabilitiesKnown_ = false;
    QList<Pending> pending_;       // sent once the service's capabilities are known
    QHash<uint, quint64> chats_;   // notification id -> chat
    QHash<quint64, uint> latest_;  // chat -> its newest notification
    bool markup_ = false;          // the service reads markup in bodies
    int shown_ = 0;
};

}  // namespace desktopnotify
