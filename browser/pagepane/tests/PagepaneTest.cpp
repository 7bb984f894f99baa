// The modal window with the real plug-in from IeOut/ beside the test program.
#include <pagepane/pagepane.h>

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>

class PagepaneTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir_;

    // Writes a one-paragraph HTML file that runs `script` into the temporary directory and returns
    // its file URL; a repeated name overwrites the earlier file.
    QString page(const QString& name, const QString& script) {
        const QString path = dir_.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(QStringLiteral("<html><body><p>page</p><script>%1</script></body></html>")
                    .arg(script)
                    .toUtf8());
        return QUrl::fromLocalFile(path).toString();
    }

    // Runs `act` on the window once it shows (IERun blocks in its own loop).
    void whenShown(std::function<void(QWidget*)> act) {
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [timer, act] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (qobject_cast<XPagepane*>(w) && w->isVisible()) {
                    // The timer is stopped and released before act runs, so act fires only on the
                    // first tick that finds a visible pane.
                    timer->deleteLater();
                    timer->stop();
                    act(w);
                    return;
                }
            }
        });
        timer->start(50);
    }

private slots:
    void thePagesAnswerThroughMfClosesTheWindow() {
        QCOMPARE(IERun(page("a.html", "window.external.MF('smile.swf');")),
                 QStringLiteral("smile.swf"));
        // The second run reuses the pane kept by IERun, and the non-ASCII name must come back
        // unchanged.
        QCOMPARE(IERun(page("b.html", "window.external.MF('微笑.swf');")),
                 QStringLiteral("微笑.swf"));
        // After IERun returns, the pane still exists but is hidden, and it keeps the title and
        // context-menu policy set in its constructor.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<XPagepane*>(w)) {
                QVERIFY(!w->isVisible());
                QCOMPARE(w->windowTitle(), QStringLiteral("选择你要发送的魔法表情"));
                QCOMPARE(static_cast<XPagepane*>(w)->view()->contextMenuPolicy(),
                         Qt::NoContextMenu);
            }
    }

    void helloWorldAddsAndShowsItsMessage() {
        bool boxSeen = false;
        auto* closer = new QTimer(this);
        // The plug-in's HelloWorld shows a modal message box inside the script call; this timer
        // accepts it so the page can go on to call MF.
        connect(closer, &QTimer::timeout, this, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                boxSeen = box->text() == QStringLiteral("外函数被执行");
                box->accept();
            }
        });
        closer->start(50);
        const QString answer = IERun(page("c.html",
                                          "window.external.HelloWorld(2, 3).then(function (v) { "
                                          "window.external.MF('sum=' + v); });"));
        closer->stop();
        // HelloWorld(2, 3) resolves to 5, which the page sends back as "sum=5".
        QCOMPARE(answer, QStringLiteral("sum=5"));
        QVERIFY(boxSeen);
    }

    void escapeAndUnknownNamesLeaveTheAnswerEmpty() {
        whenShown([](QWidget* w) {
            // The unknown name never answers, so the pane stays open until this Escape, which
            // clears the answer and rejects.
            QTimer::singleShot(1500, w, [w] {
                QTest::keyClick(w->focusWidget() ? w->focusWidget() : w, Qt::Key_Escape);
            });
        });
        QCOMPARE(IERun(page("d.html", "window.external.NoSuchName('x');")), QString());
    }
};

int main(int argc, char** argv) {
    // Qt WebEngine needs this attribute set before the QApplication is created.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    PagepaneTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "PagepaneTest.moc"
