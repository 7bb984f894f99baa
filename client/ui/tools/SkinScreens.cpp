// zevi-skin-screens [OUTDIR] [SUFFIX]
// Runs a zevi-server in this process and two clients with their real
// windows, lets them exchange a few messages and saves the main window and a
// chat window under each of the program's skins, and the "皮肤" menu, as
// skin-<name>-main-window<SUFFIX>.png and so on in OUTDIR (default
// docs/screenshots). At twice the scale:
//   QT_SCALE_FACTOR=2 xvfb-run -a -s "-screen 0 1600x1200x24"
//       build/bin/zevi-skin-screens docs/screenshots -200
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <cstdio>

#include "AppSetup.h"
#include "AssetPaths.h"
#include "ChatWindow.h"
#include "MainWindow.h"
#include "ScreenTools.h"
#include "SkinControl.h"
#include "SkinMenu.h"
#include "TwoClients.h"

using screentools::addDemoAccounts;
using screentools::typeText;
using screentools::wait;

namespace {

bool save(QWidget* w, const QString& dir, const QString& name) {
    return screentools::save(w, dir, name, 400);  // skin repaints settle
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    AssetPaths::setProgramFolder(QCoreApplication::applicationDirPath());
    AppSetup::configure(app);
    const QString out =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/screenshots");
    const QString suffix = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    QDir().mkpath(out);
    SkinControl skins(AssetPaths::programFolder(), QString());
    if (!skins.apply(QStringLiteral("light"), 100)) return 1;

    TwoClients net;
    if (!net.start()) return 1;
    auto& server = net.server();
    addDemoAccounts(server);
    DemoClient ming = net.client(QStringLiteral("20001"), QStringLiteral("demo"));
    DemoClient hong = net.client(QStringLiteral("20002"), QStringLiteral("demo"));
    if (!wait([&] { return ming.windows->mainWindow()->isVisible(); }, "the login")) return 1;
    const auto online = [&] {
        const auto info = ming.session->friends()->findAccount(QStringLiteral("20002"));
        return info && info->online;
    };
    if (!wait(online, "the presence")) return 1;
    const quint64 toHong = ming.session->friends()->findAccount(QStringLiteral("20002"))->id;
    ming.session->openChat(toHong);
    if (!wait([&] { return ming.windows->chat(toHong) && ming.windows->chat(toHong)->isVisible(); },
              "the chat"))
        return 1;
    ChatWindow* chat = ming.windows->chat(toHong);
    typeText(chat->input(), QStringLiteral("你好\\12 今天一起去吃饭吗?"));
    chat->button(QStringLiteral("send"))->click();
    wait([&] { return chat->history()->toPlainText().contains(QStringLiteral("吃饭")); },
         "the message");
    typeText(chat->input(), QStringLiteral("六点见"));

    for (const char* name : {"light", "dark"}) {
        const QString skin = QString::fromLatin1(name);
        if (!skins.apply(skin, 100)) return 1;
        save(ming.windows->mainWindow(), out,
             QStringLiteral("skin-%1-main-window%2.png").arg(skin, suffix));
        save(chat, out, QStringLiteral("skin-%1-chat-window%2.png").arg(skin, suffix));
    }
    // The menu, with a hue of its own on the light skin.
    skins.apply(QStringLiteral("light"), 100);
    SkinMenu* menu = ming.windows->mainWindow()->skinMenu();
    skins.attach(menu);
    menu->hueSlider()->setValue(60);
    menu->popup(ming.windows->mainWindow()->mapToGlobal(QPoint(20, 40)));
    save(menu, out, QStringLiteral("skin-menu-hue-60%1.png").arg(suffix));
    save(ming.windows->mainWindow(), out,
         QStringLiteral("skin-light-hue-60-main-window%1.png").arg(suffix));
    menu->hide();
    return 0;
}
