// Pagehook on a real view showing pages from an HTTP server on loopback.
#include <pagehook/pagehook.h>
#include <platform/Gbk.h>
#include <testsupport/HttplibServer.h>

#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>
#include <atomic>
#include <chrono>
#include <memory>

namespace {

// The literals in this source are UTF-8, and the API takes GBK.
std::string gbk(const char* utf8) {
    return platform::gbk::fromUtf8(utf8);
}

// The functions cover each result kind resultText handles. Busy keeps the page busy to hold a wait
// open. CallAdd reaches the host through window.external and puts the promised sum in the title.
const char* const kPage = R"(<!DOCTYPE html><html><head><meta charset="utf-8">
<title>Hooked</title></head><body><p id="p">first page</p><script>
function Join(a, b, c) { return a + '|' + b + '|' + c; }
function Count() { return arguments.length; }
function Num() { return 42; }
function Half() { return -2.5; }
function Big() { return 3000000000; }
function Yes() { return true; }
function No() { return false; }
function Nothing() {}
function Obj() { return {toString: function () { return 'obj'; }}; }
function Throws() { throw new Error('no'); }
function Busy(ms) { var end = Date.now() + Number(ms); while (Date.now() < end) {} return 'done'; }
function CallAdd() {
  window.external.Add(2, 3).then(function (r) { document.title = 'sum ' + r; });
}
</script></body></html>)";

// Same CallAdd with other numbers: a title of "sum 9" shows that the second document got the
// table.
const char* const kOther = R"(<!DOCTYPE html><html><head><meta charset="utf-8">
<title>Other</title></head><body><script>
function Where() { return 'other'; }
function CallAdd() {
  window.external.Add(4, 5).then(function (r) { document.title = 'sum ' + r; });
}
</script></body></html>)";

// Stays loading (its picture is held back) until the test releases it.
const char* const kSlow = R"(<!DOCTYPE html><html><head><title>parsing</title></head>
<body><img src="/held.png"></body></html>)";

}  // namespace

// init gives each test a fresh view, loaded with page.html and attached to a fresh app; cleanup
// closes the app, then deletes the view.
class PagehookTest : public QObject {
    Q_OBJECT
private:
    testpeers::HttplibServer http_;
    // Atomic because the server's handler thread reads it while the test thread sets it.
    std::atomic<bool> release_{false};
    QWebEngineView* view_ = nullptr;
    pagehook::IEApp* app_ = nullptr;

    QUrl url(const char* path) const { return QUrl(QString::fromStdString(http_.url(path))); }

    bool load(const char* path) {
        QSignalSpy done(view_, &QWebEngineView::loadFinished);
        view_->setUrl(url(path));
        // Needs the load to finish within 30 s and its ok argument to be true.
        return done.wait(30000) && done.takeFirst().at(0).toBool();
    }

    std::string inject(const char* code) {
        // An empty string means success, so a QCOMPARE against "" prints the error text when it
        // fails.
        return InjectScript(app_, gbk(code), true) ? std::string() : GetInjectError(app_);
    }

private slots:
    void initTestCase() {
        http_.server.Get("/page.html", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(kPage, "text/html; charset=utf-8");
        });
        http_.server.Get("/other.html", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(kOther, "text/html; charset=utf-8");
        });
        http_.server.Get("/slow.html", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(kSlow, "text/html");
        });
        // Holds the picture request until it is released or 20 s pass, so slow.html stays loading.
        // The 404 then still lets the load finish.
        http_.server.Get("/held.png", [this](const httplib::Request&, httplib::Response& res) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!release_ && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            res.status = 404;
        });
        http_.start();
    }

    void init() {
        view_ = new QWebEngineView;
        view_->resize(400, 300);
        view_->show();
        app_ = GetOneIEApp();
        // Add parses its first two arguments as integers: CallAdd's (2, 3) answers 5, and the
        // title becomes "sum 5".
        AddExternFun(app_, "Add", [](QVariant* result, const std::vector<std::string>& args) {
            *result = std::stoi(args.at(0)) + std::stoi(args.at(1));
            return true;
        });
        // OverInject attaches only to a document whose readyState is complete, so the load must
        // finish first.
        QVERIFY(load("/page.html"));
        OverInject(app_, view_);
    }

    void cleanup() {
        CloseOneIEApp(app_);
        delete view_;
    }

    // Count with two arguments gives "2", so no extra arguments are passed. Big lies outside 32
    // bits. Missing and Throws give "0", the text of false. A name like "Join('x')//" is looked up
    // as a property and never evaluated.
    void runWebFunCallsThePageScriptAndConvertsItsResult() {
        const struct {
            const char* name;
            std::vector<std::string> args;
            std::string result;
        } cases[] = {
            {"Join", {"a", "b", "c"}, "a|b|c"},  // args[0] is the first argument
            {"Join", {gbk("中文"), "", "x"}, gbk("中文||x")},
            {"Count", {"1", "2"}, "2"},
            {"Num", {}, "42"},
            {"Half", {}, "-2.5"},
            {"Big", {}, "3000000000"},
            {"Yes", {}, "-1"},
            {"No", {}, "0"},
            {"Nothing", {}, ""},
            {"Obj", {}, "obj"},
            {"Missing", {}, "0"},
            {"Throws", {}, "0"},
            // Names and arguments are data, never code.
            {"Join('x')//", {}, "0"},
            {"Join", {"');document.title='x", "b", "c"}, "');document.title='x|b|c"},
        };
        for (const auto& c : cases) QCOMPARE(RunWebFun(app_, c.name, c.args), c.result);
        // An unchanged title shows that the quote-laden argument never ran as code.
        QCOMPARE(view_->title(), QStringLiteral("Hooked"));
    }

    void theDocumentGetsTheAppsExternalFunctions() {
        // CallAdd returns undefined, hence "". The sum comes later through the promise, so the
        // title is polled.
        QCOMPARE(RunWebFun(app_, "CallAdd", {}), std::string());
        QTRY_COMPARE_WITH_TIMEOUT(view_->title(), QStringLiteral("sum 5"), 10000);
    }

    void injectedProceduresReceiveTheDocumentInAWorldOfTheirOwn() {
        // counter lives in the world and grows with each call: "Hooked!中1", then "Hooked?2".
        QCOMPARE(inject("var counter = 0;\n"
                        "function title(doc, suffix) { return doc.title + suffix + (++counter); }\n"
                        "function pageGlobal(doc) { return typeof Join; }"),
                 std::string());
        QCOMPARE(GetInjectError(app_), std::string());
        std::string result;
        QVERIFY(RunInjectFun(app_, "title", {gbk("!中")}, &result));
        QCOMPARE(result, gbk("Hooked!中1"));
        QVERIFY(RunInjectFun(app_, "title", {"?"}, &result));
        QCOMPARE(result, std::string("Hooked?2"));
        // The page's script does not see the procedures, nor they the page's globals.
        QCOMPARE(RunWebFun(app_, "title", {}), std::string("0"));
        QVERIFY(RunInjectFun(app_, "pageGlobal", {}, &result));
        QCOMPARE(result, std::string("undefined"));
        // Only procedures of the code injected last run; a variable is none.
        result = "untouched";
        // counter is a global but not a function; Join belongs to the page. Both calls fail
        // without writing result.
        QVERIFY(!RunInjectFun(app_, "counter", {}, &result));
        QVERIFY(!RunInjectFun(app_, "Join", {}, &result));
        QCOMPARE(result, std::string("untouched"));

        // New code drops the old: its procedures and its globals.
        QCOMPARE(inject("function peek(doc) { return typeof counter + ' ' + typeof title; }"),
                 std::string());
        // The second inject deleted title and counter; peek sees both as undefined.
        QVERIFY(!RunInjectFun(app_, "title", {}, &result));
        QVERIFY(RunInjectFun(app_, "peek", {}, &result));
        QCOMPARE(result, std::string("undefined undefined"));
    }

    void errorsAreReportedWithTheirLine() {
        std::string error = inject(
            "function ok(doc) { return 1; }\n\nfunction bad(doc) {\n"
            "  return doc.title +;\n}\n");
        QVERIFY2(error.rfind("Error: SyntaxError: ", 0) == 0, error.c_str());
        QVERIFY2(error.find(",   return doc.title +;; in line 4") != std::string::npos,
                 error.c_str());
        std::string result;
        // ok came from the failed code, so it was dropped too.
        QVERIFY(!RunInjectFun(app_, "ok", {}, &result));  // nothing of bad code stays

        QCOMPARE(inject("function deep(doc) {\n  var x;\n  return x.y;\n}"), std::string());
        QVERIFY(!RunInjectFun(app_, "deep", {}, &result));
        error = GetInjectError(app_);
        QVERIFY2(error.rfind("Error: TypeError: ", 0) == 0, error.c_str());
        QVERIFY2(error.find(",   return x.y;; in line 3") != std::string::npos, error.c_str());

        // A long error text is cut to 256 bytes.
        QCOMPARE(inject(("throw new Error('" + std::string(400, 'x') + "');").c_str()).size(),
                 std::size_t(256));

        // VBScript has no engine: a clear error, and the code before is dropped.
        QCOMPARE(inject("function kept(doc) { return 1; }"), std::string());
        // Asking for VBScript resets the world, so kept is gone as well.
        QVERIFY(!InjectScript(app_, "Function f(doc)\nf = 1\nEnd Function", false));
        QVERIFY(GetInjectError(app_).find("VBScript is not supported") != std::string::npos);
        QVERIFY(!RunInjectFun(app_, "kept", {}, &result));
    }

    void withoutADocumentOrAppNothingRuns() {
        // An app never given a view: InjectScript fails, RunInjectFun sets the no-document
        // message, and RunWebFun answers "0".
        pagehook::IEApp* lone = GetOneIEApp();
        std::string result = "untouched";
        QVERIFY(!InjectScript(lone, "function f(doc) {}", true));
        QVERIFY(!RunInjectFun(lone, "f", {}, &result));
        QCOMPARE(GetInjectError(lone), gbk("无文档对象"));
        QCOMPARE(RunWebFun(lone, "Num", {}), std::string("0"));
        CloseOneIEApp(lone);

        // A null app gives "" or false and leaves result alone.
        QCOMPARE(RunWebFun(nullptr, "Num", {}), std::string());
        QVERIFY(!InjectScript(nullptr, "function f(doc) {}", true));
        QVERIFY(!RunInjectFun(nullptr, "f", {}, &result));
        QCOMPARE(GetInjectError(nullptr), std::string());
        OverInject(nullptr, view_);
        CloseOneIEApp(nullptr);
        QCOMPARE(result, std::string("untouched"));
    }

    void aNewDocumentIsAttachedAgain() {
        QCOMPARE(inject("function where(doc) { return doc.title; }"), std::string());
        // After the navigation the app still points at the same view, so OverInject attaches to
        // the new document and installs the table again.
        QVERIFY(load("/other.html"));
        OverInject(app_, view_);
        QCOMPARE(RunWebFun(app_, "Where", {}), std::string("other"));
        QCOMPARE(RunWebFun(app_, "CallAdd", {}), std::string());
        QTRY_COMPARE_WITH_TIMEOUT(view_->title(), QStringLiteral("sum 9"), 10000);
        // The injected code lives on in the new document.
        std::string result;
        // The new document's world has no engine yet. The generation check injects the kept code
        // again, and where reads the new title.
        QVERIFY(RunInjectFun(app_, "where", {}, &result));
        QCOMPARE(result, std::string("sum 9"));
    }

    void aDocumentStillLoadingIsNotAttached() {
        pagehook::IEApp* fresh = GetOneIEApp();
        release_ = false;
        QSignalSpy done(view_, &QWebEngineView::loadFinished);
        view_->setUrl(url("/slow.html"));
        // The "parsing" title shows the head was parsed while the picture is still held, so
        // readyState is not complete.
        QTRY_COMPARE_WITH_TIMEOUT(view_->title(), QStringLiteral("parsing"), 30000);
        OverInject(fresh, view_);
        std::string result;
        // OverInject found the document incomplete and attached nothing, so there is no document
        // to inject into.
        QVERIFY(!InjectScript(fresh, "function f(doc) { return doc.title; }", true));
        release_ = true;
        QVERIFY(done.wait(30000));
        // After the load finishes, the same call attaches.
        OverInject(fresh, view_);
        QVERIFY(InjectScript(fresh, "function f(doc) { return doc.title; }", true));
        QVERIFY(RunInjectFun(fresh, "f", {}, &result));
        QCOMPARE(result, std::string("parsing"));
        CloseOneIEApp(fresh);
    }

    void rightClicksShowNoMenu() {
        QCOMPARE(view_->contextMenuPolicy(), Qt::NoContextMenu);
        // The click goes to the focus proxy, the widget that takes the view's input when there is
        // one.
        QWidget* inner = view_->focusProxy() ? view_->focusProxy() : view_;
        QTest::mouseClick(inner, Qt::RightButton, {}, QPoint(50, 50));
        // A waited round trip gives the page time to handle the click before the menus are
        // checked.
        QCOMPARE(RunWebFun(app_, "Num", {}), std::string("42"));  // the page has seen the click
        for (QWidget* w : QApplication::topLevelWidgets())
            QVERIFY(!(qobject_cast<QMenu*>(w) && w->isVisible()));
    }

    void closingDuringAWaitDestroysTheAppAfterwards() {
        // The page works for a while; meanwhile an event closes the app.
        QTimer::singleShot(50, this, [this] { CloseOneIEApp(app_); });
        // The call still answers "done" and deletes the app on its way out.
        QCOMPARE(RunWebFun(app_, "Busy", {"400"}), std::string("done"));
        // Cleared so that cleanup's CloseOneIEApp gets null.
        app_ = nullptr;  // destroyed on the way out
    }
};

int main(int argc, char** argv) {
    // Qt WebEngine needs this attribute set before the QApplication is created.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    PagehookTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "PagehookTest.moc"
