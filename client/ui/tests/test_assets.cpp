/*
 * Checks that the images, sounds and icons the client loads from its program folder exist and can
 * be decoded. initTestCase runs first and sets that folder, and every AssetPaths lookup in the
 * later checks depends on it.
 */
#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <QTest>

#include "AssetPaths.h"

// The files the client loads beside itself exist and can be read.
class AssetsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { AssetPaths::setProgramFolder(QCoreApplication::applicationDirPath()); }

    void facesReadable() {
        int animated = 0;
        // Indexes 0 to 99 are face files, and 100 stands for the picture mark, so one reader loop
        // covers all 101 images. Any file whose imageCount is above 1 is counted as animated.
        for (int n = 0; n <= 100; ++n) {
            QImageReader reader(n == 100 ? AssetPaths::pictureMarkFile() : AssetPaths::faceFile(n));
            QVERIFY2(!reader.read().isNull(), qPrintable(reader.fileName() + reader.errorString()));
            if (reader.imageCount() > 1) ++animated;
        }
        QVERIFY(animated > 5);
    }

    void soundsAreWaveFiles() {
        for (const char* name : {"msg.wav", "global.wav", "system.wav", "down.wav"}) {
            QFile f(AssetPaths::soundFile(QString::fromLatin1(name)));
            QVERIFY2(f.open(QIODevice::ReadOnly), name);
            const QByteArray head = f.read(12);
            // A WAVE file starts with the 4-byte RIFF tag and a 4-byte size, with WAVE at offset
            // 8, so the first 12 bytes are enough to tell.
            QVERIFY(head.startsWith("RIFF") && head.mid(8, 4) == "WAVE");
        }
    }

    void iconsReadable() {
        QStringList names;
        // Field width 2 with '0' fill gives the names tree00.png through tree12.png.
        for (int i = 0; i < 13; ++i)
            names << QStringLiteral("tree%1.png").arg(i, 2, 10, QLatin1Char('0'));
        for (int i = 1; i <= 7; ++i) names << QStringLiteral("level%1.png").arg(i);
        names << "tray-normal.png"
              << "tray-message.png"
              << "tray-offline.png"
              << "zevi.png";
        for (const QString& n : names)
            QVERIFY2(!QImage(AssetPaths::iconFile(n)).isNull(), qPrintable(n));
    }
};

QTEST_GUILESS_MAIN(AssetsTest)
#include "test_assets.moc"
