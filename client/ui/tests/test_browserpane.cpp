// The start page pane end to end: a real zevi-server serving the start page,
// clients with their windows, and the operator's requests sent with the
// zevi-server program itself. With ZEVI_SCREENSHOT_DIR set, the main window
// with the pane and a public message is saved there.
#include <testsupport/ProcessTree.h>

#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <optional>

#include "BrowserPane.h"
#include "MainWindow.h"
#include "TwoClients.h"
#include "WebParts.h"
#include "WindowShots.h"

namespace {

// The value of a script in the page, waited for.
QVariant evaluate(QWebEngineView* view, const QString& script) {
    // The answer is held in a shared pointer because the callback can still fire after a timeout
    // has already returned from this function; a local captured by reference would then be written
    // after its frame is gone.
    auto answer = std::make_shared<std::optional<QVariant>>();
    view->page()->runJavaScript(script, [answer](const QVariant& v) { *answer = v; });
    // After 10 seconds with no answer an invalid QVariant is returned, so a caller's toString or
    // toInt gets an empty string or 0 instead of waiting forever.
    if (!QTest::qWaitFor([&] { return answer->has_value(); }, 10000)) return {};
    return answer->value_or(QVariant());
}

// Runs the zevi-server program as the operator does.
int operatorRequest(const TwoClients& two, const QStringList& request) {
    QProcess p;
    // The control socket option comes before the request, so every request is sent to the
    // in-process server created by TwoClients.
    p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/zevi-server"),
            QStringList{QStringLiteral("--control-socket"), two.controlSocket()} + request);
    if (!p.waitForFinished(20000)) return -1;
    // Returns -1 when the program does not finish within 20 seconds or crashes. Only a normal exit
    // passes its real code back, and the tests expect 0.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

QWebEngineView* loadedPane(const DemoClient& c) {
    StartPagePane* pane = c.windows->browserPane()->pane();
    // Returns null until the pane has finished its first load without failing. The tests poll this
    // inside QTRY loops, so a pane that is still loading simply counts as not ready yet.
    if (!pane || !pane->loadedOnce() || pane->lastLoadFailed()) return nullptr;
    return qobject_cast<QWebEngineView*>(pane->widget());
}

// Returns the text of the first message entry, or an empty string when the list has none. Because
// the newest message is expected at the top, this reads the latest one.
const char* const kNewest =
    "(function () { var t = document.querySelector('#messages li .text');"
    "  return t ? t.textContent : ''; })()";

}  // namespace

class BrowserPaneTest : public QObject {
    Q_OBJECT
private slots:
    void theOperatorsMessageReachesEveryPaneAsText() {
        TwoClients two;
        QVERIFY(two.start());
        auto& server = two.server();
        QVERIFY(server.createAccount("10001", "pa", "Alice"));
        QVERIFY(server.createAccount("10002", "pb", "Bob"));
        server.setPoints("10001", 3);
        QVERIFY(server.addFriend("10001", "10002", ""));
        QVERIFY(server.addFriend("10002", "10001", ""));
        DemoClient alice = two.client("10001", "pa", true);
        DemoClient bob = two.client("10002", "pb", true);
        // The test waits for both panes to load before the operator sends anything, so the later
        // checks watch a message arrive in a page that is already loaded.
        QTRY_VERIFY_WITH_TIMEOUT(loadedPane(alice) && loadedPane(bob), 60000);
        QWebEngineView* view = loadedPane(alice);

        // The pane fills the 63-pixel place at the bottom of the main window.
        MainWindow* main = alice.windows->mainWindow();
        QCOMPARE(view->parentWidget(), main->browserPlace());
        QCOMPARE(view->height(), MainWindow::kBrowserHeight);
        QCOMPARE(main->browserPlace()->geometry().bottom(), main->height() - 3);
        // The operator's links file fills the link area.
        QTRY_COMPARE_WITH_TIMEOUT(evaluate(view,
                                           "Array.from(document.querySelectorAll('#links a'), "
                                           "function (a) { return a.textContent; }).join(',')")
                                      .toString(),
                                  QStringLiteral("首页,下载新版本"), 10000);

        // The markup mixes a bold tag, an ampersand and an image whose onerror handler would
        // change the page title. The pane must show all of it as literal text.
        const QString markup =
            QStringLiteral("<b>今晚</b> 22:00 维护 & <img src=x onerror=\"document.title='x'\">");
        QCOMPARE(operatorRequest(two, {QStringLiteral("--public-message"), markup}), 0);
        // Each pane's newest entry must hold exactly the markup string as text content, which
        // would not happen if the markup had been parsed into elements.
        for (DemoClient* c : {&alice, &bob})
            QTRY_COMPARE_WITH_TIMEOUT(evaluate(loadedPane(*c), kNewest).toString(), markup, 15000);
        // There must be no b or img element inside the message list, so the markup did not become
        // elements.
        QCOMPARE(evaluate(view, "document.querySelectorAll('#messages b, #messages img').length")
                     .toInt(),
                 0);
        // A title still reading ZEVI shows that the onerror handler never ran.
        QCOMPARE(view->title(), QStringLiteral("ZEVI"));
        const QString time =
            evaluate(view, "document.querySelector('#messages li .time').textContent").toString();
        // The time cell must be exactly two digits, a colon and two more digits, such as 22:05.
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d$")).match(time).hasMatch(),
                 qPrintable(time));

        // The newest comes first.
        const QString second = QStringLiteral("服务器已恢复,欢迎回来!");
        QCOMPARE(operatorRequest(two, {QStringLiteral("--public-message"), second}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(evaluate(view, kNewest).toString(), second, 15000);
        // Two entries, with kNewest returning the second message, show that a new message is added
        // above the older one rather than replacing it.
        QCOMPARE(evaluate(view, "document.querySelectorAll('#messages li').length").toInt(), 2);
        // The two main windows lie on top of each other: Alice's alone.
        bob.windows->mainWindow()->hide();
        // screenshot grabs whatever the screen shows inside Alice's frame. Bob's window lies over
        // it, so it has to be hidden first.
        screenshot(main, QStringLiteral("main-window-pane.png"));

        // Right clicks never reach the page and show no menu; left ones do.
        evaluate(view,
                 "window.downs = []; document.addEventListener('mousedown', "
                 "function (e) { window.downs.push(e.button); }, true); 1");
        // The clicks go to the focus proxy, the inner widget that receives the view's mouse input,
        // rather than to the view itself.
        QWidget* inner = view->focusProxy();
        QVERIFY(inner);
        QTest::mouseClick(inner, Qt::RightButton, {}, QPoint(40, 40));
        QTest::mouseClick(inner, Qt::LeftButton, {}, QPoint(40, 40));
        // The capture-phase listener records the button of every mousedown. After a right click
        // then a left click, the only acceptable record is 0, the left button.
        QTRY_COMPARE_WITH_TIMEOUT(evaluate(view, "window.downs.join(',')").toString(),
                                  QStringLiteral("0"), 10000);
        // No visible QMenu among the top-level widgets shows that the right click opened no
        // context menu either.
        for (QWidget* w : QApplication::topLevelWidgets())
            QVERIFY(!(qobject_cast<QMenu*>(w) && w->isVisible()));
    }

    void theOperatorsNewVersionShowsTheNotice() {
        TwoClients two;
        QVERIFY(two.start());
        QVERIFY(two.server().createAccount("10001", "pa", "Alice"));
        DemoClient alice = two.client("10001", "pa");
        QTRY_VERIFY_WITH_TIMEOUT(alice.session->isLoggedIn(), 15000);
        // The spy is attached before the request, so a quit emitted too early would be counted and
        // fail the zero check below.
        QSignalSpy quit(alice.windows.get(), &ClientWindows::quitRequested);
        QCOMPARE(operatorRequest(two, {QStringLiteral("--new-version"), QStringLiteral("2.0")}), 0);
        // The expected text is built from the client's own download page setting, so the check
        // follows whatever that setting holds.
        const QString notice =
            QStringLiteral("请更新到新版本,下载地址:") + alice.session->settings().downloadPage();
        QMessageBox* box = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                // Each QTRY attempt calls this lambda again, scanning for a visible box with
                // exactly the expected text. Once it is found, box stays set for the checks after
                // the loop.
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* b = qobject_cast<QMessageBox*>(w);
                        b && b->isVisible() && b->text() == notice)
                        box = b;
                return box != nullptr;
            }(),
            15000);
        QCOMPARE(box->windowTitle(), QStringLiteral("提示"));
        QCOMPARE(box->icon(), QMessageBox::Information);
        // The program ends once the notice has been read.
        QCOMPARE(quit.count(), 0);
        box->button(QMessageBox::Ok)->click();
        // Clicking OK must lead to exactly one quit request.
        QTRY_COMPARE_WITH_TIMEOUT(quit.count(), 1, 10000);
    }

    // The real program: with the pane hidden nothing of the browser is
    // mapped or started; with it shown both are (so the check can fail).
    void aHiddenPaneStartsNoBrowser_data() {
        // Each row runs the test once. The shown row is the control case: it proves that the
        // library and process checks can detect a browser at all.
        QTest::addColumn<bool>("shown");
        QTest::newRow("hidden") << false;
        QTest::newRow("shown") << true;
    }
    void aHiddenPaneStartsNoBrowser() {
        QFETCH(bool, shown);
        TwoClients two;
        QVERIFY(two.start());
        QVERIFY(two.server().createAccount("30001", "pw", "Carol"));
        QTemporaryDir data;
        // Each --set passes one key=value pair of client settings to the program.
        const auto set = [](const QString& kv) { return QStringList{QStringLiteral("--set"), kv}; };
        const QString web = QStringLiteral("http://127.0.0.1:%1").arg(two.server().httpPort());
        // The config path names a file that is never created in the fresh temporary directory.
        QStringList args{QStringLiteral("--verbose"), QStringLiteral("--config"),
                         data.filePath(QStringLiteral("none.ini"))};
        args << set(QStringLiteral("server/port=%1").arg(two.server().port()))
             << set(QStringLiteral("server/tls=0"))
             << set(QStringLiteral("paths/data=") + data.path())
             << set(QStringLiteral("login/commandLinePassword=pw"))
             << set(QStringLiteral("timing/loginCompletedDelayMs=0"))
             << set(QStringLiteral("web/homePage=") + web + QStringLiteral("/default.aspx"))
             << set(QStringLiteral("web/showBrowserPane=%1").arg(shown ? 1 : 0))
             << QStringLiteral("30001");
        QProcess zevi;
        // The markers the test waits for are read from the --verbose log, which arrives on
        // standard error.
        zevi.setReadChannel(QProcess::StandardError);
        // This starts the real client program, the zevi binary that sits next to the test.
        zevi.start(QCoreApplication::applicationDirPath() + QStringLiteral("/zevi"), args);
        QByteArray log;
        const auto logged = [&](const char* line) {
            // The log builds up across polls, so a marker split over several reads still matches.
            // Because log persists between calls, a line seen while waiting for an earlier marker
            // also counts. Each wait gives up after 60 seconds.
            return QTest::qWaitFor(
                [&] {
                    zevi.waitForReadyRead(20);
                    log += zevi.readAllStandardError();
                    return log.contains(line);
                },
                60000);
        };
        QVERIFY2(logged("main window shown"), log.constData());
        if (shown) {
            QVERIFY2(logged("start page loaded"), log.constData());
        } else {
            // Once a public message has come and gone, any browser would be up.
            QCOMPARE(operatorRequest(two, {QStringLiteral("--public-message"), "x"}), 0);
            // A public message arriving while the pane is hidden would be the moment a browser
            // gets started. Waiting until the client logs that the message was not shown makes the
            // absence checks below meaningful.
            QVERIFY2(logged("public message not shown"), log.constData());
        }
        const pid_t pid = static_cast<pid_t>(zevi.processId());
        // Whether the WebEngine core library is mapped into the client process must equal shown
        // exactly. A hidden pane that still loads the library fails, and so does a shown pane that
        // does not.
        QCOMPARE(testsupport::mapsFile(pid, "libQt6WebEngineCore"), shown);
        bool browserProcess = false;
        for (const auto& child : testsupport::descendants(pid))
            browserProcess = browserProcess || child.name.rfind("QtWebEngine", 0) == 0;
        QCOMPARE(browserProcess, shown);
        // The client is killed and then reaped, so it does not outlive the server, which is
        // destroyed with two when the test returns.
        zevi.kill();
        zevi.waitForFinished(10000);
    }
};

int main(int argc, char** argv) {
    // Qt WebEngine requires AA_ShareOpenGLContexts to be set before the QApplication exists. That
    // is why main is written out by hand instead of using QTEST_MAIN.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    BrowserPaneTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_browserpane.moc"
