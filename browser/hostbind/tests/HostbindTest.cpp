// The function table on its own, and a real page calling window.external.
#include <hostbind/hostbind.h>
#include <platform/Gbk.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <ctime>

using hostbind::CExternFunc;
using hostbind::DispatchArg;

// The first three tests exercise the table alone. The last two load HTML into a real page and wait
// for the page's script to set document.title.
class HostbindTest : public QObject {
    Q_OBJECT
private slots:
    void namesKeepTheirFirstRegistration() {
        CExternFunc t;
        std::vector<std::string> ran;
        // Each function records its tag, so the test can see which registration actually ran.
        auto f = [&](const char* tag) {
            return [&ran, tag](QVariant*, const std::vector<std::string>&) {
                ran.push_back(tag);
                return true;
            };
        };
        t.AddFunc("A", f("first A"));
        t.AddFunc("B", f("B"));
        // This duplicate is ignored: A keeps id 0 with "first A", B keeps id 1, and id 2 is out of
        // range.
        t.AddFunc("A", f("second A"));
        QCOMPARE(t.GetFuncIDFromName("A"), 0);
        QCOMPARE(t.GetFuncIDFromName("B"), 1);
        QCOMPARE(t.GetFuncIDFromName("a"), -1);  // exact comparison
        QVariant result(7);
        QVERIFY(t.RunFunc(0, {}, &result));
        QCOMPARE(ran, std::vector<std::string>{"first A"});
        // Out-of-range ids return false and leave result holding 7.
        QVERIFY(!t.RunFunc(-1, {}, &result));
        QVERIFY(!t.RunFunc(2, {}, &result));
        QCOMPARE(result, QVariant(7));  // untouched
    }

    void argumentsArriveAsTextsLastFirst() {
        CExternFunc t;
        std::vector<std::string> seen;
        t.AddFunc("F", [&](QVariant*, const std::vector<std::string>& args) {
            seen = args;
            return false;  // not handled
        });
        QVariant result;
        // The function saw the texts in reverse order even though it returned false.
        QVERIFY(!t.RunFunc(0, {DispatchArg::fromInt(1), DispatchArg::fromReal(2.5)}, &result));
        QCOMPARE(seen, (std::vector<std::string>{"2.50", "1"}));
    }

    void eachKindHasItsText() {
        using K = DispatchArg::Kind;
        std::tm tm{};
        // Noon on June 6 in local time. tm_isdst -1 lets mktime decide daylight time, and
        // converting back with localtime gives the same day.
        tm.tm_year = 2006 - 1900;
        tm.tm_mon = 5;
        tm.tm_mday = 6;
        tm.tm_hour = 12;
        tm.tm_isdst = -1;
        const double june6 = double(std::mktime(&tm)) * 1000;
        const struct {
            DispatchArg arg;
            std::string text;
        } cases[] = {
            {{K::Int16, -12, {}}, "-12"},
            {{K::Int32, 2147483647, {}}, "2147483647"},
            {{K::Real32, 1.005f, {}}, "1.00"},
            {{K::Real64, -3.14159, {}}, "-3.14"},
            {{K::Decimal, 7, {}}, "7.00"},
            {{K::Date, june6, {}}, "June 06, 2006"},
            {{K::String, 0, "中文"}, platform::gbk::fromUtf8("中文")},
            {{K::Error, 0, {}}, "Error"},
            {{K::Bool, 1, {}}, "TRUE"},
            {{K::Bool, 0, {}}, "FALSE"},
            {{K::Byte, 65, {}}, "A"},
            {{K::Empty, 0, {}}, ""},
        };
        for (const auto& c : cases) QCOMPARE(hostbind::argumentText(c.arg), c.text);
    }

    void aPageCallsTheTableThroughWindowExternal() {
        CExternFunc t;
        std::vector<std::string> seen;
        t.AddFunc("Probe", [&](QVariant* result, const std::vector<std::string>& args) {
            seen = args;
            *result = QStringLiteral("ok");
            return true;
        });
        t.AddFunc("Sum", [](QVariant* result, const std::vector<std::string>& args) {
            *result = std::stoi(args.at(0)) + std::stoi(args.at(1));
            return true;
        });
        QWebEnginePage page;
        new hostbind::PageExternal(&page, &t);
        // 3000000000 is outside the int32 range, so the shim types it as real and it reaches the
        // function as "3000000000.00". null becomes "" and false becomes "FALSE". Sum receives "2"
        // and "3" and returns 5. Nope is not registered, so it resolves to undefined.
        page.setHtml(QStringLiteral(R"(<html><body><script>
            window.external.Probe(1, 2.5, false, null, '中文', 3000000000).then(function (r) {
              window.external.Sum(2, 3).then(function (s) {
                window.external.Nope(1).then(function (n) {
                  document.title = r + ' ' + s + ' ' + String(n);
                });
              });
            });
            </script></body></html>)"),
                     QUrl(QStringLiteral("http://zevi.test/")));
        // Loading the page and the chained calls are asynchronous, so the test polls the title for
        // up to 30 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(page.title(), QStringLiteral("ok 5 undefined"), 30000);
        QCOMPARE(seen, (std::vector<std::string>{"3000000000.00", platform::gbk::fromUtf8("中文"),
                                                 "", "FALSE", "2.50", "1"}));
    }

    void withoutATableEveryCallFails() {
        QWebEnginePage page;
        // With no table, invoke answers null, and the shim resolves that as undefined.
        new hostbind::PageExternal(&page, nullptr);
        page.setHtml(QStringLiteral(R"(<script>
            window.external.MF('x').then(function (r) { document.title = 'got ' + String(r); });
            </script>)"),
                     QUrl(QStringLiteral("http://zevi.test/")));
        QTRY_COMPARE_WITH_TIMEOUT(page.title(), QStringLiteral("got undefined"), 30000);
    }
};

int main(int argc, char** argv) {
    // Qt WebEngine needs shared OpenGL contexts to be set before QApplication is constructed.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    HostbindTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "HostbindTest.moc"
