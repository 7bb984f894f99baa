// The program's skins on its windows: the skin library loaded at run time
// as the program does, a skinned chat window compared with a stored
// picture, the menu's choices applied and kept, and the fall-back to no
// skin for a skin that cannot be applied.
//
// ZEVI_UPDATE_REFERENCES=1 rewrites the stored picture (look at it first).
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QSettings>
#include <QSlider>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>

#include "AppSetup.h"
#include "ChatWindow.h"
#include "SkinControl.h"
#include "SkinMenu.h"

namespace {

QString programFolder() {
    return QCoreApplication::applicationDirPath() + QLatin1Char('/');
}

// Share of pixels whose colour differs by more than a small step, and the
// mean difference, of two pictures of one size.
struct Difference {
    double differing = 1;
    double mean = 255;
};

Difference compare(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return {};
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    qint64 differing = 0;
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row);
            const QRgb q = y.pixel(col, row);
            const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q))});
            sum += d;
            if (d > 24) ++differing;
        }
    }
    const double n = double(x.width()) * x.height();
    return {differing / n, sum / n};
}

QImage chatPicture(QSize size = {560, 420}) {
    ChatWindow chat(QStringLiteral("bob"), false);
    chat.resize(size);
    chat.showChat();
    chat.resize(size);
    using Kind = RichMessageBox::Segment::Kind;
    chat.appendLine(QStringLiteral("bob 12:00:00"), false, {{Kind::Text, QStringLiteral("你好")}});
    QCoreApplication::sendPostedEvents();
    QTest::qWait(250);  // the waiting lines are shown 200 ms after the first showing
    return chat.grab().toImage();
}

}  // namespace

class SkinTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        AppSetup::configure(*qobject_cast<QApplication*>(qApp));
        plainStyle_ = QApplication::style()->name();
    }

    // A failed check must not leave a skin to the next test.
    void cleanup() {
        QLibrary library(programFolder() + QStringLiteral("veneer"));
        if (auto uninstall = reinterpret_cast<void (*)()>(library.resolve("UnInstallSkin")))
            uninstall();
    }

    void skinnedChatWindowMatchesItsReference_data() {
        QTest::addColumn<QString>("skin");
        QTest::newRow("light") << QStringLiteral("light");
        QTest::newRow("dark") << QStringLiteral("dark");
    }

    void skinnedChatWindowMatchesItsReference() {
        QFETCH(QString, skin);
        const QImage plain = chatPicture();
        SkinControl skins(programFolder(), QString());
        QVERIFY(skins.apply(skin, 100));
        const QImage skinned = chatPicture();
        const QString reference = QStringLiteral(ZEVI_TEST_DATA "/skinned-chat-%1.png").arg(skin);
        if (qEnvironmentVariableIntValue("ZEVI_UPDATE_REFERENCES") == 1)
            QVERIFY(skinned.save(reference));
        const QImage stored(reference);
        QVERIFY2(!stored.isNull(), qPrintable(reference));
        const Difference d = compare(skinned, stored);
        QVERIFY2(
            d.differing < 0.02 && d.mean < 4,
            qPrintable(
                QStringLiteral("%1 of the pixels differ, mean %2").arg(d.differing).arg(d.mean)));
        // The comparison tells the dark skin from plain Qt.
        if (skin == QStringLiteral("dark")) QVERIFY(compare(plain, stored).differing > 0.1);
        QVERIFY(skins.apply(QString(), 100));
        QCOMPARE(QApplication::style()->name(), plainStyle_);
    }

    void aSkinThatCannotBeAppliedLeavesTheWindowsAsTheyWere() {
        QTemporaryDir dir;
        QDir().mkpath(dir.filePath(QStringLiteral("skins")));
        QFile good(programFolder() + QStringLiteral("skins/dark.skn"));
        QVERIFY(good.open(QIODevice::ReadOnly));
        QFile cut(dir.filePath(QStringLiteral("skins/cut.skn")));
        QVERIFY(cut.open(QIODevice::WriteOnly));
        cut.write(good.readAll().left(1000));
        cut.close();
        // The library is found beside the program only: from this folder
        // there is none, and the program goes on unskinned.
        SkinControl elsewhere(dir.path() + QLatin1Char('/'), QString());
        QVERIFY(!elsewhere.apply(QStringLiteral("cut"), 100));
        QCOMPARE(QApplication::style()->name(), plainStyle_);

        // A damaged file beside the program: the library refuses it.
        const QString damaged = programFolder() + QStringLiteral("skins/damaged-by-test.skn");
        QFile::remove(damaged);
        QVERIFY(QFile::copy(cut.fileName(), damaged));
        SkinControl skins(programFolder(), QString());
        const bool applied = skins.apply(QStringLiteral("damaged-by-test"), 100);
        QFile::remove(damaged);
        QVERIFY(!applied);
        QCOMPARE(QApplication::style()->name(), plainStyle_);
        QVERIFY(!skins.apply(QStringLiteral("missing"), 100));
        QVERIFY(!skins.apply(QStringLiteral("../skins/dark"), 100));
        QVERIFY(skins.skinFile(QStringLiteral("../x")).isEmpty());
        QCOMPARE(QApplication::style()->name(), plainStyle_);
    }

    void theMenusChoicesAreAppliedAndKept() {
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("zevi.ini"));
        SkinControl skins(programFolder(), ini);
        QVERIFY(skins.apply(QStringLiteral("light"), 100));
        SkinMenu menu;
        skins.attach(&menu);
        QCOMPARE(menu.currentSkin(), QStringLiteral("light"));
        const QColor lightWindow = QApplication::palette().color(QPalette::Window);

        for (QAction* a : menu.actions())
            if (a->data().toString() == QStringLiteral("dark")) a->trigger();
        QCOMPARE(skins.skin(), QStringLiteral("dark"));
        QVERIFY(QApplication::palette().color(QPalette::Window).lightness() <
                lightWindow.lightness());
        menu.hueSlider()->setValue(150);
        QCOMPARE(skins.hue(), 150);
        {
            QSettings saved(ini, QSettings::IniFormat);
            QCOMPARE(saved.value(QStringLiteral("skin/name")).toString(), QStringLiteral("dark"));
            QCOMPARE(saved.value(QStringLiteral("skin/hue")).toInt(), 150);
        }
        for (QAction* a : menu.actions())
            if (a->isCheckable() && a->data().toString().isEmpty()) a->trigger();
        QCOMPARE(QApplication::style()->name(), plainStyle_);
        QSettings saved(ini, QSettings::IniFormat);
        QCOMPARE(saved.value(QStringLiteral("skin/name")).toString(), QString());
    }

private:
    QString plainStyle_;
};

QTEST_MAIN(SkinTest)
#include "test_skins.moc"
