#include "AppSetup.h"

#include <platform/MessagePump.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QThread>
#include <QTimer>
#include <QTranslator>
#include <QWidget>

#include "AssetPaths.h"

namespace AppSetup {

void startWindowGrabs(const QString& folder);

void configure(QApplication& app) {
    QApplication::setApplicationName(QStringLiteral("zevi"));
    QApplication::setApplicationVersion(QStringLiteral("0.1.0"));
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(QIcon(AssetPaths::iconFile(QStringLiteral("zevi.png"))));
    // The windows speak Chinese, so Qt's own texts (the buttons of message
    // boxes and standard dialogs) do too, where the translation is installed.
    auto* qtTexts = new QTranslator(&app);
    if (qtTexts->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                      QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(qtTexts);
    // Prefer a font that has every Chinese text of the windows.
    const QStringList families = QFontDatabase::families();
    for (const char* name :
         {"Noto Sans CJK SC", "Noto Sans SC", "WenQuanYi Micro Hei", "Droid Sans Fallback"}) {
        if (families.contains(QString::fromLatin1(name))) {
            QFont font(QString::fromLatin1(name));
            font.setPixelSize(12);
            app.setFont(font);
            break;
        }
    }
    // Waiting loops of the libraries keep this thread's windows alive.
    QThread* gui = QThread::currentThread();
    platform::setMessagePump([gui] {
        if (QThread::currentThread() != gui) return false;
        QCoreApplication::processEvents();
        return true;
    });
    // Developer aid: pictures of the visible windows every two seconds.
    const QString grabs = qEnvironmentVariable("ZEVI_GRAB_DIR");
    if (!grabs.isEmpty()) startWindowGrabs(grabs);
}

void startWindowGrabs(const QString& folder) {
    QDir().mkpath(folder);
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, qApp, [folder] {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible()) continue;
            const QString name = QStringLiteral("zevi-%1-%2-%3.png")
                                     .arg(QCoreApplication::applicationPid())
                                     .arg(n++)
                                     .arg(QString::fromLatin1(w->metaObject()->className()));
            w->grab().save(QDir(folder).filePath(name));
        }
    });
    timer->start(2000);
}

}  // namespace AppSetup
