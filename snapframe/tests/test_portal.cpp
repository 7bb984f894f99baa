// The desktop portal's screenshot path against a stand-in portal on a
// private session bus started by the test.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "snapframe/PortalGrab.h"
#include "snapframe/ScreenGrab.h"

namespace {

// The service name whose registration shows that the fake portal is ready, or has gone away.
const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");

// Every pixel differs from its neighbours.
QImage patterned(int w, int h) {
    // Pixel values come from x and y masked to 255, so a 320x200 picture compares exactly after a
    // round trip through the portal.
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x & 255, y & 255, (x * 7 + y * 3) & 255));
    }
    return image;
}

bool portalRegistered() {
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(kPortal);
}

// A session bus of the test's own that starts no services by itself. It
// must exist before the application object, which connects to the session
// bus as it starts.
class PrivateBus {
public:
    // Writes a bus config into the temporary directory, starts dbus-daemon in the foreground,
    // reads its address from the first line of stdout, and exports it. Returns false when
    // dbus-daemon is missing or does not answer within 5 s.
    bool start() {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) return false;
        const QString config = dir_.filePath(QStringLiteral("bus.conf"));
        QFile f(config);
        if (!f.open(QIODevice::WriteOnly)) return false;
        // Listens on a Unix socket in the temporary directory, with a policy that allows any name
        // to be owned and any message to be sent.
        f.write(QStringLiteral("<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                               "<auth>EXTERNAL</auth>"
                               "<policy context=\"default\">"
                               "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                               "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>")
                    .arg(dir_.path())
                    .toUtf8());
        f.close();
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                       QStringLiteral("--print-address=1")});
        if (!daemon_.waitForStarted(5000) || !daemon_.waitForReadyRead(5000)) return false;
        const QByteArray address = daemon_.readLine().trimmed();
        if (address.isEmpty()) return false;
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        return true;
    }
    // Stops the daemon when main returns, after the tests have run.
    ~PrivateBus() {
        daemon_.terminate();
        daemon_.waitForFinished(3000);
    }

private:
    QTemporaryDir dir_;
    QProcess daemon_;
};

}  // namespace

class PortalTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QString picture_;

private slots:
    void initTestCase() {
        // Without a bus no portal test can run, so the whole case is skipped.
        if (!QDBusConnection::sessionBus().isConnected()) QSKIP("no private session bus");
        picture_ = dir_.filePath(QStringLiteral("desktop.png"));
        // The picture the fake portal hands back as its answer.
        QVERIFY(patterned(320, 200).save(picture_));
    }

    void portalAnswers_data() {
        QTest::addColumn<int>("response");  // -1: no portal on the bus
        QTest::addColumn<bool>("ownPath");
        QTest::addColumn<bool>("delivered");
        QTest::newRow("answered") << 0 << false << true;
        QTest::newRow("request named by the portal") << 0 << true << true;
        QTest::newRow("refused") << 1 << false << false;
        QTest::newRow("no portal") << -1 << false << false;
    }

    void portalAnswers() {
        QFETCH(int, response);
        QFETCH(bool, ownPath);
        QFETCH(bool, delivered);
        QProcess portal;
        portal.setProcessChannelMode(QProcess::ForwardedChannels);
        // A response of -1 starts no portal, which tests the immediate failure of the call.
        if (response >= 0) {
            QStringList args{picture_, QString::number(response)};
            if (ownPath) args << QStringLiteral("--own-path");
            portal.start(
                QCoreApplication::applicationDirPath() + QStringLiteral("/snapframe-fake-portal"),
                args);
            QVERIFY(portal.waitForStarted(5000));
            // Waiting for registration keeps grabThroughPortal from calling before the fake portal
            // exists.
            QTRY_VERIFY_WITH_TIMEOUT(portalRegistered(), 10000);
        }
        QElapsedTimer took;
        took.start();
        // The 10 s limit is far above the fake portal's delay of 0 or 300 ms.
        const QImage got = snapframe::grabThroughPortal(10000);
        // A refusal or a missing portal is known at once, not after the wait.
        QVERIFY(took.elapsed() < 5000);
        QCOMPARE(!got.isNull(), delivered);
        if (delivered) {
            // The loaded PNG is converted to the pattern's format before comparing pixels.
            QCOMPARE(got.convertToFormat(QImage::Format_RGB32), patterned(320, 200));
        }
        if (response >= 0) {
            portal.terminate();
            QVERIFY(portal.waitForFinished(5000));
            // Waiting until the name is gone keeps the next row from reaching the previous row's
            // portal.
            QTRY_VERIFY_WITH_TIMEOUT(!portalRegistered(), 10000);
        }
    }

    // The portal's picture covers the desktop in screen pixels.
    void portalPictureBecomesAGrabOfTheDesktop() {
        const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
        // The picture is twice the desktop in each direction, as on a screen at ratio 2.
        const QImage twice = patterned(desktop.width() * 2, desktop.height() * 2);
        const snapframe::ScreenGrab grab = snapframe::fromPortalImage(twice);
        QCOMPARE(grab.geometry, desktop);
        // The ratio is the picture width divided by the desktop width: 2w / w = 2.
        QCOMPARE(grab.devicePixelRatio, 2.0);
        QCOMPARE(grab.image, twice);
        // A null portal picture gives a grab with a null image.
        QVERIFY(snapframe::fromPortalImage(QImage()).image.isNull());
    }
};

int main(int argc, char* argv[]) {
    PrivateBus bus;
    // The bus starts before QGuiApplication, whose connection reads the exported address.
    const bool haveBus = bus.start();
    QGuiApplication app(argc, argv);
    // Only a warning is given, and initTestCase then skips the portal cases.
    if (!haveBus) qWarning("dbus-daemon could not be started");
    PortalTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_portal.moc"
