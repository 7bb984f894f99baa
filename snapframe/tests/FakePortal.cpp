// A stand-in for the desktop portal's screenshot interface on a private
// session bus, for the portal tests:
//   snapframe-fake-portal PICTURE RESPONSE [--own-path]
// answers every Screenshot call with RESPONSE (0 success, 1 refused) and the
// picture's file URI; --own-path names the request object itself instead of
// following the caller's handle token, as older portals do.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QTimer>
#include <QUrl>
#include <cstdio>

namespace {

class ScreenshotPortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Screenshot")
public:
    ScreenshotPortal(QString picture, uint response, bool ownPath)
        : picture_(std::move(picture)), response_(response), ownPath_(ownPath) {}

public slots:
    QDBusObjectPath Screenshot(const QString&, const QVariantMap& options,
                               const QDBusMessage& message) {
        QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/");
        if (ownPath_) {
            path += QStringLiteral("fake/%1").arg(++count_);
        } else {
            QString sender = message.service();
            sender.remove(0, 1).replace(QLatin1Char('.'), QLatin1Char('_'));
            path += sender + QLatin1Char('/') +
                    options.value(QStringLiteral("handle_token")).toString();
        }
        // The answer comes after the call has returned, as from a real portal;
        // one that names the request itself answers after a moment, as the
        // caller can only listen once it has the name.
        QTimer::singleShot(ownPath_ ? 300 : 0, this, [this, path] {
            QDBusMessage signal = QDBusMessage::createSignal(
                path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
            QVariantMap results;
            if (response_ == 0)
                results.insert(QStringLiteral("uri"), QUrl::fromLocalFile(picture_).toString());
            signal << response_ << results;
            QDBusConnection::sessionBus().send(signal);
        });
        return QDBusObjectPath(path);
    }

private:
    QString picture_;
    uint response_;
    bool ownPath_;
    int count_ = 0;
};

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: snapframe-fake-portal PICTURE RESPONSE [--own-path]\n");
        return 2;
    }
    ScreenshotPortal portal(args[1], args[2].toUInt(), args.contains(QStringLiteral("--own-path")));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                            QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"))) {
        std::fprintf(stderr, "snapframe-fake-portal: cannot register on the session bus\n");
        return 1;
    }
    return app.exec();
}

#include "FakePortal.moc"
