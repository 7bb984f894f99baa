// Two clients with their windows and a real zevi-server: Alice picks an
// emoticon in the catalogue window the server serves, Bob is asked and plays it.
// With ZEVI_SCREENSHOT_DIR set, the catalogue and Bob's chat are saved there.
#include <pagepane/pagepane.h>

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "ChatWindow.h"
#include "EmoticonWindows.h"
#include "TwoClients.h"
#include "WindowShots.h"

namespace {

// Returns an empty array when the file can't be opened, so a missing movie can never compare equal
// to the served bytes below.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The catalogue opens as its own top-level window, so the test finds it by scanning top-level
// widgets; returns null until one is visible.
XPagepane* shownCatalogue() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<XPagepane*>(w); p && p->isVisible()) return p;
    return nullptr;
}

// Only a visible message box named "emoticonQuestion" counts, so other dialogs are ignored;
// returns null until Bob's question appears.
QMessageBox* shownQuestion() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<QMessageBox*>(w);
            b && b->isVisible() && b->objectName() == QLatin1String("emoticonQuestion"))
            return b;
    return nullptr;
}

}  // namespace

class EmoticonWindowsTest : public QObject {
    Q_OBJECT
private slots:
    void alicePicksFromTheCatalogueAndBobPlaysIt() {
        TwoClients two;
        QVERIFY(two.start());
        auto& server = two.server();
        QVERIFY(server.createAccount("10001", "pa", "Alice"));
        QVERIFY(server.createAccount("10002", "pb", "Bob"));
        server.setPoints("10001", 3);
        QVERIFY(server.addFriend("10001", "10002", ""));
        QVERIFY(server.addFriend("10002", "10001", ""));
        DemoClient alice = two.client("10001", "pa");
        DemoClient bob = two.client("10002", "pb");
        // The chat ids are read from the friend lists, so both logins and both lists must be ready
        // first; each wait allows 15 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(alice.session->isLoggedIn() && bob.session->isLoggedIn(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(alice.session->friends()->findAccount("10002") &&
                                     bob.session->friends()->findAccount("10001"),
                                 15000);
        // These dereferences rely on the wait above having seen findAccount return non-null for
        // both sides.
        const quint64 aliceChat = alice.session->friends()->findAccount("10002")->id;
        const quint64 bobChat = bob.session->friends()->findAccount("10001")->id;
        QStringList alicePlayed, bobPlayed;
        // Each player only records the path it is given, so the test can count plays and compare
        // file contents.
        alice.windows->emoticons()->emoticons()->setPlayer(
            [&](const QString& p) { alicePlayed << p; });
        bob.windows->emoticons()->emoticons()->setPlayer([&](const QString& p) { bobPlayed << p; });
        bob.session->openChat(bobChat);
        alice.session->openChat(aliceChat);
        ChatWindow* chat = alice.windows->chat(aliceChat);
        QVERIFY(chat);
        QVERIFY(chat->button("magic")->isEnabled());
        QCOMPARE(chat->button("magic")->toolTip(), QStringLiteral("发送魔法表情"));

        // When the catalogue shows and has its grid, click one of its entries.
        bool clicked = false;
        // The click below returns only when the page has answered, so this timer does the picking:
        // it fires every 200 ms while that click is still running.
        QTimer picker;
        connect(&picker, &QTimer::timeout, this, [&] {
            XPagepane* pane = shownCatalogue();
            // Once clicked is set, later ticks and late JavaScript answers do nothing, so only one
            // entry is ever clicked.
            if (!pane || clicked) return;
            pane->view()->page()->runJavaScript(
                "document.querySelectorAll('.item').length", [&, pane](const QVariant& n) {
                    // Fewer than 12 entries means the grid isn't filled yet; the answer is dropped
                    // and the next tick asks again.
                    if (clicked || n.toInt() < 12) return;
                    clicked = true;
                    // Give the previews a moment to be painted before the picture.
                    QTimer::singleShot(
                        qEnvironmentVariableIsSet("ZEVI_SCREENSHOT_DIR") ? 1500 : 0, pane, [pane] {
                            screenshot(pane, "emoticon-catalogue.png");
                            pane->view()->page()->runJavaScript(
                                "document.querySelector('[data-name=\"smile.swf\"]').click()");
                        });
                });
        });
        picker.start(200);
        chat->button("magic")->click();  // returns when the page has answered
        // The timer must stop before the checks, and clicked confirms that the catalogue really
        // was used.
        picker.stop();
        QVERIFY(clicked);

        // Alice's own client plays the movie once, and the path it gets must hold the same bytes
        // as the served file.
        QTRY_COMPARE_WITH_TIMEOUT(alicePlayed.size(), 1, 15000);
        const QByteArray movie =
            fileBytes(QCoreApplication::applicationDirPath() + "/web/MF/smile.swf");
        // The served file must begin with "CWS", so an empty or missing file fails here, not in
        // the comparison.
        QVERIFY(movie.startsWith("CWS"));
        QCOMPARE(fileBytes(alicePlayed[0]), movie);

        // The wait only proves the box exists; it is fetched again to get the pointer.
        QTRY_VERIFY_WITH_TIMEOUT(shownQuestion(), 15000);
        QMessageBox* question = shownQuestion();
        QCOMPARE(question->text(), QStringLiteral("是否播放来自Alice的魔法表情"));
        // Bob's history must show the message before the picture is taken, while the question is
        // still open.
        QTRY_VERIFY_WITH_TIMEOUT(
            bob.windows->chat(bobChat)->history()->toPlainText().contains("魔法表情"), 15000);
        screenshot(bob.windows->chat(bobChat), "emoticon-chat.png");
        // Answering yes must play the movie once within 5 seconds, with the same bytes Alice sent.
        question->button(QMessageBox::Yes)->click();
        QTRY_COMPARE_WITH_TIMEOUT(bobPlayed.size(), 1, 5000);
        QCOMPARE(fileBytes(bobPlayed[0]), movie);
    }
};

int main(int argc, char** argv) {
    // Qt WebEngine needs shared OpenGL contexts, and this attribute only takes effect if it is set
    // before QApplication is created.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    EmoticonWindowsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_emoticons.moc"
