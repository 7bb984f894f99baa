/*
 * Asks the desktop portal for a screenshot over the session bus and waits for its asynchronous
 * Response signal. The expected request path is built from the bus's unique name and a random
 * token, and the listener subscribes before the call. If the reply names a different path, it
 * resubscribes there, then runs a local event loop until the answer arrives or the deadline
 * passes. Only response code 0 with a local file "uri" yields an image.
 */
#include "snapframe/PortalGrab.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>

namespace snapframe {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kScreenshot = QStringLiteral("org.freedesktop.portal.Screenshot");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");

// Receives the Response signal of one request.
class ResponseWaiter : public QObject {
    Q_OBJECT
public:
    bool answered = false;
    // Starts as a non-zero code, so an unanswered request is never taken as success.
    uint code = 2;
    QVariantMap results;
    QEventLoop loop;

public slots:
    void onResponse(uint response, const QVariantMap& values) {
        // Only the first Response is recorded; later ones are ignored.
        if (answered) return;
        answered = true;
        code = response;
        results = values;
        loop.quit();
    }
};

// The object path the portal gives the request: the caller's unique name
// without its colon, dots as underscores, then the token.
QString requestPath(const QDBusConnection& bus, const QString& token) {
    QString sender = bus.baseService();
    // A unique name such as ":1.42" becomes "1_42".
    sender.remove(0, 1).replace(QLatin1Char('.'), QLatin1Char('_'));
    return kPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
}

bool listen(QDBusConnection& bus, const QString& path, ResponseWaiter* waiter) {
    return bus.connect(kService, path, kRequest, QStringLiteral("Response"), waiter,
                       SLOT(onResponse(uint, QVariantMap)));
}

}  // namespace

QImage grabThroughPortal(int timeoutMs) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return {};
    // One deadline covers both the blocking call and the wait for the signal.
    const QDeadlineTimer deadline(timeoutMs);
    // The token is "zevi" followed by eight zero-padded hex digits.
    const QString token = QStringLiteral("zevi%1").arg(QRandomGenerator::global()->generate(), 8,
                                                       16, QLatin1Char('0'));
    ResponseWaiter waiter;
    // Listen before asking, so an answer that comes at once is not missed.
    QString path = requestPath(bus, token);
    if (!listen(bus, path, &waiter)) return {};

    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kScreenshot, QStringLiteral("Screenshot"));
    QVariantMap options;
    options.insert(QStringLiteral("handle_token"), token);
    options.insert(QStringLiteral("modal"), true);
    options.insert(QStringLiteral("interactive"), false);
    // An empty parent-window string, then the options map.
    call << QString() << options;
    const QDBusReply<QDBusObjectPath> reply = bus.call(
        call, QDBus::Block, static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
    // With no portal the call fails at once, and null is returned without waiting for the
    // deadline.
    if (!reply.isValid()) {
        bus.disconnect(kService, path, kRequest, QStringLiteral("Response"), &waiter,
                       SLOT(onResponse(uint, QVariantMap)));
        return {};
    }
    // An older portal may name the request otherwise.
    if (reply.value().path() != path) {
        bus.disconnect(kService, path, kRequest, QStringLiteral("Response"), &waiter,
                       SLOT(onResponse(uint, QVariantMap)));
        path = reply.value().path();
        if (!listen(bus, path, &waiter)) return {};
    }
    // The loop is skipped when the answer has already been recorded; otherwise a timer quits it at
    // the deadline.
    if (!waiter.answered) {
        QTimer::singleShot(static_cast<int>(std::max<qint64>(0, deadline.remainingTime())),
                           &waiter.loop, &QEventLoop::quit);
        waiter.loop.exec();
    }
    bus.disconnect(kService, path, kRequest, QStringLiteral("Response"), &waiter,
                   SLOT(onResponse(uint, QVariantMap)));
    // Null is returned on a timeout or on any non-zero response, including a refusal.
    if (!waiter.answered || waiter.code != 0) return {};
    const QUrl uri(waiter.results.value(QStringLiteral("uri")).toString());
    // A non-local URI gives null, and so does an unreadable file, through QImage.
    if (!uri.isLocalFile()) return {};
    return QImage(uri.toLocalFile());
}

}  // namespace snapframe

#include "PortalGrab.moc"
