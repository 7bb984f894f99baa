// zevi-screens [OUTDIR]
// Runs a zevi-server in this process and two clients with their real
// windows, lets them log in and exchange messages with faces, and saves
// pictures of the windows (login dialog, main window, chat windows, face
// picker) as PNG files in OUTDIR (default: docs/screenshots). Run it under
// Xvfb to see what a desktop shows:
//   xvfb-run -a -s "-screen 0 1280x800x24" build/bin/zevi-screens docs/screenshots
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <cstdio>

#include "AppSetup.h"
#include "ChatWindow.h"
#include "DirectoryWindows.h"
#include "FacePicker.h"
#include "FileProgressPanel.h"
#include "FileWindows.h"
#include "FindDialog.h"
#include "LoginDialogs.h"
#include "MainWindow.h"
#include "ProfileDialog.h"
#include "RegisterDialog.h"
#include "ScreenTools.h"
#include "TwoClients.h"

using screentools::addDemoAccounts;
using screentools::save;
using screentools::typeText;
using screentools::wait;

namespace {

// The file dialogs, answered without a user: one file to send, one place to save.
struct FixedAnswers : clientcore::FileQuestions {
    // Set by main before the answers are installed; the send side uses file and the receive side
    // uses saveAs.
    QString file, saveAs;
    // Answers at once through the callback with the fixed path, so no dialog opens.
    void chooseFileToSend(const QString&, const QString&, PathAnswer answer) override {
        answer(file);
    }
    // Every send is confirmed.
    void confirmSend(const QString&, const QString&, std::function<void(bool)> answer) override {
        answer(true);
    }
    void chooseSavePath(const QString&, const QString&, const QString&,
                        PathAnswer answer) override {
        answer(saveAs);
    }
};

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    AssetPaths::setProgramFolder(QCoreApplication::applicationDirPath());
    AppSetup::configure(app);
    // The default is relative to the working directory; mkpath creates it, or any given folder,
    // when it is missing.
    const QString out =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/screenshots");
    QDir().mkpath(out);

    TwoClients net;
    if (!net.start()) return 1;
    auto& server = net.server();
    // The accounts must exist on the server before the two clients below log in with them.
    addDemoAccounts(server);

    // Shown only for its picture and hidden again; the clients below log in without it.
    LoginDialog login({QStringLiteral("20003"), QStringLiteral("20001")});
    login.show();
    save(&login, out, QStringLiteral("login-dialog.png"));
    login.hide();
    LoginProgressDialog progress;
    progress.begin();
    save(&progress, out, QStringLiteral("login-progress.png"));
    progress.finish();

    DemoClient ming = net.client(QStringLiteral("20001"), QStringLiteral("demo"));
    DemoClient hong = net.client(QStringLiteral("20002"), QStringLiteral("demo"));
    // True only when the account is in c's friend list and marked online.
    auto online = [](const DemoClient& c, const char* account) {
        const auto info = c.session->friends()->findAccount(QString::fromLatin1(account));
        return info && info->online;
    };
    // Either timeout ends the program with 1. The presence wait also makes sure findAccount finds
    // both accounts before their ids are read below.
    if (!wait(
            [&] {
                return ming.windows->mainWindow()->isVisible() &&
                       hong.windows->mainWindow()->isVisible();
            },
            "the logins") ||
        !wait([&] { return online(ming, "20002") && online(hong, "20001"); }, "the presence")) {
        return 1;
    }
    save(ming.windows->mainWindow(), out, QStringLiteral("main-window.png"));

    const quint64 toHong = ming.session->friends()->findAccount(QStringLiteral("20002"))->id;
    ming.session->openChat(toHong);
    // openChat shows the window later, so the window pointer is only taken once it is visible.
    if (!wait([&] { return ming.windows->chat(toHong) && ming.windows->chat(toHong)->isVisible(); },
              "the chat"))
        return 1;
    ChatWindow* mingChat = ming.windows->chat(toHong);
    // typeText sends every character as a key event, backslash and digits included, so the input
    // box receives the markup exactly as written.
    typeText(mingChat->input(), QStringLiteral("你好\\12 今天一起去吃饭吗?\\20"));
    mingChat->button(QStringLiteral("send"))->click();

    const quint64 toMing = hong.session->friends()->findAccount(QStringLiteral("20001"))->id;
    // The message has reached 小红 once 20001 appears in her pending list.
    if (!wait([&] { return hong.session->pendingList().contains(QStringLiteral("20001")); },
              "the message"))
        return 1;
    // Taken just after the entry turned to its message mark: the picture shows
    // the blinking, and save()'s settling time is shorter than a blink phase.
    const auto marked = [&] {
        clientcore::FriendList* tree = hong.session->friends();
        const int icon = tree->indexOf(toMing).data(clientcore::FriendList::IconIndexRole).toInt();
        return icon == clientcore::icon::BlinkA || icon == clientcore::icon::BlinkB;
    };
    // Waiting first for the mark to go away means the next wait returns right at the start of a
    // marked phase, not somewhere inside one.
    wait([&] { return !marked(); }, "the blink phase");
    wait(marked, "the message mark");
    save(hong.windows->mainWindow(), out, QStringLiteral("main-window-message-waiting.png"));
    hong.session->openChat(toMing);
    if (!wait([&] { return hong.windows->chat(toMing) && hong.windows->chat(toMing)->isVisible(); },
              "the reply chat"))
        return 1;
    ChatWindow* hongChat = hong.windows->chat(toMing);
    QTest::qWait(400);
    typeText(hongChat->input(), QStringLiteral("好啊\\05\\33 六点见"));
    hongChat->button(QStringLiteral("send"))->click();
    // Waiting for the reply on 小明's side fixes the order of lines in both histories before the
    // picture message is sent.
    wait([&] { return mingChat->history()->toPlainText().contains(QStringLiteral("六点见")); },
         "the reply");
    // A picture of our own, drawn here.
    QImage drawing(160, 100, QImage::Format_RGB32);
    {
        QPainter p(&drawing);
        QLinearGradient sky(0, 0, 0, 100);
        sky.setColorAt(0, QColor(255, 170, 80));
        sky.setColorAt(1, QColor(120, 60, 160));
        p.fillRect(drawing.rect(), sky);
        p.setBrush(QColor(255, 230, 120));
        p.setPen(Qt::NoPen);
        // The sun is a circle of radius 24 centred at (80, 70). The band filled after it covers
        // rows 75 to 99, which hides the sun's lower part from row 75 down to row 94.
        p.drawEllipse(QPoint(80, 70), 24, 24);
        p.fillRect(0, 75, 160, 25, QColor(40, 60, 110));
    }
    const QString picturePath =
        QDir(QDir::tempPath()).filePath(QStringLiteral("zevi-screens-sunset.png"));
    drawing.save(picturePath);
    typeText(mingChat->input(), QStringLiteral("看今天的晚霞 "));
    // insertImage takes the file path, so the picture must be saved to disk before this call.
    mingChat->input()->insertImage(picturePath);
    mingChat->button(QStringLiteral("send"))->click();
    wait([&] { return hongChat->history()->toPlainText().contains(QStringLiteral("晚霞")); },
         "the picture");
    // Typed but not sent, so the chat-window picture shows a draft in the input box.
    typeText(mingChat->input(), QStringLiteral("一言为定\\47"));
    save(mingChat, out, QStringLiteral("chat-window.png"));
    save(hongChat, out, QStringLiteral("chat-window-reply.png"));

    // A file on its way: 小明 is at level 3, so each chunk waits 200 ms and
    // the transfer is still running when the pictures are taken.
    QTemporaryDir files;
    FixedAnswers send, receive;
    send.file = files.filePath(QStringLiteral("旅行照片.zip"));
    receive.saveAs = files.filePath(QStringLiteral("收到的旅行照片.zip"));
    {
        QFile f(send.file);
        f.open(QIODevice::WriteOnly);
        // 160 << 10 is 163840 bytes, large enough that the throttled transfer is still in progress
        // when both panels are saved.
        f.write(QByteArray(160 << 10, 'z'));
    }
    // The answer objects are locals of main, so they outlive the transfer they serve.
    ming.windows->files()->setQuestions(&send);
    hong.windows->files()->setQuestions(&receive);
    // The click goes through the installed answers: chooseFileToSend supplies send.file and
    // confirmSend agrees, and on the receiving side chooseSavePath supplies receive.saveAs.
    mingChat->button(QStringLiteral("sendFile"))->click();
    FileProgressPanel* sending = ming.windows->files()->panel(QStringLiteral("20002"));
    FileProgressPanel* receiving = hong.windows->files()->panel(QStringLiteral("20001"));
    // The lambdas check the panel pointers for null before reading them.
    wait([&] { return sending && sending->sendStatus()->text().contains(QStringLiteral("速度")); },
         "the send progress");
    // Besides a speed in the status text, the receive bar must be past a third of its maximum, so
    // the picture shows a partly filled bar.
    wait(
        [&] {
            return receiving &&
                   receiving->receiveStatus()->text().contains(QStringLiteral("速度")) &&
                   receiving->receiveBar()->value() > receiving->receiveBar()->maximum() / 3;
        },
        "the receive progress");
    save(mingChat, out, QStringLiteral("chat-window-file-sending.png"));
    save(hongChat, out, QStringLiteral("chat-window-file-receiving.png"));
    // Stops the transfer so it does not keep running under the remaining pictures.
    ming.session->files().stopSend(QStringLiteral("20002"));
    // The user directory: registration, the find dialog, a profile and the own one.
    RegisterDialog reg([](const RegisterDialog::Texts&) { return true; });
    reg.nicknameEdit()->setText(QStringLiteral("小李"));
    reg.realNameEdit()->setText(QStringLiteral("李小龙"));
    reg.phoneEdit()->setText(QStringLiteral("13800000000"));
    reg.passwordEdit()->setText(QStringLiteral("secret"));
    reg.publicBox()->setChecked(true);
    reg.addressEdit()->setText(QStringLiteral("上海市"));
    reg.show();
    save(&reg, out, QStringLiteral("register-dialog.png"));
    reg.hide();

    DirectoryWindows* directory = ming.windows->directory();
    clientcore::ProfileInput mine{QStringLiteral("小明"),
                                  QStringLiteral("王明"),
                                  QStringLiteral("13912345678"),
                                  QStringLiteral("北京市海淀区"),
                                  QStringLiteral("demo"),
                                  0,
                                  true};
    // The spy is attached before saveOwnProfile is called, so an emission during the call is
    // counted too.
    QSignalSpy saved(directory->worker(), &clientcore::DirectoryWorker::profileSaved);
    directory->worker()->saveOwnProfile(QStringLiteral("20001"), mine);
    wait([&] { return saved.count() > 0; }, "the profile");
    // Closes every open message box, such as one shown after the save, so that none covers the
    // windows photographed next.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w)) box->close();
    ming.windows->mainWindow()->addFriendButton()->click();
    FindDialog* find = directory->findDialog();
    // Selects the second search condition before searching.
    find->conditionBox()->setCurrentIndex(1);
    find->searchButton()->click();
    // At least two rows are needed because the second row, index 1, is opened next.
    if (!wait([&] { return find->list()->topLevelItemCount() >= 2; }, "the search")) return 1;
    save(find, out, QStringLiteral("find-dialog.png"));
    // Emits the signal directly, as a double click on column 0 of the second row would, to open
    // that user's profile.
    emit find->list()->itemDoubleClicked(find->list()->topLevelItem(1), 0);
    if (!wait([&] { return find->profileDialog()->isVisible(); }, "a profile")) return 1;
    save(find->profileDialog(), out, QStringLiteral("profile-dialog.png"));
    // The own profile dialog is reached through the main window's button and waited for like the
    // other windows.
    ming.windows->mainWindow()->profileButton()->click();
    if (!wait([&] { return directory->ownProfileDialog()->isVisible(); }, "the own profile"))
        return 1;
    save(directory->ownProfileDialog(), out, QStringLiteral("profile-dialog-own.png"));

    // Shown on its own at (100, 100), with no chat window involved.
    FacePicker picker;
    picker.showAt(QPoint(100, 100));
    save(&picker, out, QStringLiteral("face-picker.png"));
    return 0;
}
