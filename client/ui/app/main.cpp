// zevi: the messenger client. Builds the session from the command line and
// the settings, gives it its windows and runs until the session ends.
#include <clientcore/common/ClientPaths.h>
#include <clientcore/common/Diagnostics.h>
#include <clientcore/session/ClientSession.h>
#include <clientcore/session/StartOptions.h>

#include <QApplication>
#include <QTimer>
#include <cstdio>

#include "AppSetup.h"
#include "AssetPaths.h"
#include "BridgeMedia.h"
#include "ClientWindows.h"
#include "MainWindow.h"
#include "SkinControl.h"
#include "StartupTrace.h"

int main(int argc, char* argv[]) {
    StartupTrace::mark("main");
    // The browser, loaded later with the start page, shares its drawing
    // contexts; this must be said before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    StartupTrace::mark("application object");
    AppSetup::configure(app);
    StartupTrace::mark("application set up");

    clientcore::StartOptions options;
    QString error;
    if (!clientcore::StartOptions::parse(app.arguments().mid(1), &options, &error)) {
        std::fprintf(stderr, "zevi: %s\n", qPrintable(error));
        std::fprintf(stderr,
                     "usage: zevi [--config FILE] [--set key=value]... [--verbose] [ACCOUNT]\n");
        return 2;
    }
    const clientcore::ClientSettings settings = options.settings();
    // The diagnostic log goes to the standard error: "zevi --verbose 2> zevi.log".
    options.applyDiagnostics(settings);
    qCInfo(clientcore::lcUi) << "zevi" << QCoreApplication::applicationVersion() << "starting";
    AssetPaths::setProgramFolder(clientcore::ClientPaths(settings).programFolder());
    const QString settingsFile = options.configFile.isEmpty()
                                     ? clientcore::ClientSettings::defaultConfigFile()
                                     : options.configFile;
    // The skin before the first window, so every window is made skinned.
    SkinControl skins(AssetPaths::programFolder(), settingsFile);
    skins.apply(settings.skinName(), settings.skinHue());

    StartupTrace::mark("settings read");

    clientcore::ClientSession session(settings);
    StartupTrace::mark("session built");
    BridgeMedia media(settings);
    ClientWindows windows(&session, &media);
    StartupTrace::mark("windows built");
    windows.setSettingsFile(settingsFile);
    skins.attach(windows.mainWindow()->skinMenu());
    QObject::connect(&windows, &ClientWindows::quitRequested, &app,
                     [](int code) { QCoreApplication::exit(code); });
    QTimer::singleShot(0, &session,
                       [&session, account = options.account] { session.start(account); });
    return app.exec();
}
