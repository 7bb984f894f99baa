/*
 * Keeps client code in a separate script world of a page and calls its top-level functions there.
 * Every request sends the engine source along with it; the engine installs itself once per
 * document and skips that step afterwards. The C++ side holds the code text, the procedure names
 * and a generation number. The engine holds the generation it last injected, so in a newly loaded
 * document (engine generation -1) run injects the stored code again before calling. run calls
 * nothing until inject has succeeded, because it checks procedures_ first.
 */
#include "ScriptWorld.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QVariantMap>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include "ResultText.h"
#include "ScriptWait.h"
#include "pagehook/Pagehook.h"

namespace pagehook {
namespace {

// The application world keeps injected globals apart from the page's own: a procedure there sees
// typeof Join as "undefined".
constexpr quint32 kWorld = QWebEngineScript::ApplicationWorld;

// The engine inside the world, installed once per document. Globals the
// injected code adds are deletable (indirect eval declares them so), which is
// how new code drops the old. Errors are placed by the stack's position in
// the evaluated code.
const char* const kEngine = R"JS(
(function (g) {
  if (g.__zeviEngine) return;
  var E = { names: [], procs: [], gen: -1, lastError: null };
  var describeValue = DESCRIBE;
  function describe(e) {
    try { return e instanceof Error ? e.name + ': ' + e.message : String(e); }
    catch (x) { return 'Error'; }
  }
  function lineOf(e) {
    var stack = e && typeof e.stack === 'string' ? e.stack.split('\n') : [];
    for (var i = 0; i < stack.length; ++i) {
      var m = /eval at .*, <anonymous>:(\d+):\d+\)$/.exec(stack[i]);
      if (m) return Number(m[1]);
    }
    return 0;
  }
  function drop(names) { names.forEach(function (n) { try { delete g[n]; } catch (x) {} }); }
  E.inject = function (code, gen) {
    drop(E.names);
    E.names = []; E.procs = []; E.gen = -1;
    var before = new Set(Object.getOwnPropertyNames(g));
    var failed = false, failure;
    try { (0, eval)(code); } catch (e) { failed = true; failure = e; }
    var added = Object.getOwnPropertyNames(g).filter(function (n) { return !before.has(n); });
    if (failed) {
      drop(added);
      return { ok: false, syntax: failure instanceof SyntaxError, text: describe(failure),
               line: lineOf(failure) };
    }
    E.gen = gen;
    E.names = added;
    E.procs = added.filter(function (n) { return typeof g[n] === 'function'; });
    return { ok: true, procs: E.procs };
  };
  E.run = function (name, args, code, gen) {
    if (E.gen !== gen) {
      var r = E.inject(code, gen);
      if (!r.ok) return r;
    }
    if (E.procs.indexOf(name) < 0) return { ok: false, missing: true };
    try { return { ok: true, value: describeValue(g[name].apply(g, [document].concat(args))) }; }
    catch (e) { return { ok: false, text: describe(e), line: lineOf(e) }; }
  };
  g.addEventListener('error', function (ev) {
    E.lastError = { text: String(ev.message || ''), line: ev.lineno || 0 };
  });
  Object.defineProperty(g, '__zeviEngine', { value: E });
})(globalThis);
)JS";

// Built once. The placeholder is replaced by describeValueScript, so the engine's results carry
// the tags resultText reads.
QString engineSource() {
    static const QString source =
        QString::fromUtf8(kEngine).replace(QStringLiteral("DESCRIBE"), describeValueScript());
    return source;
}

// Names, arguments and code enter the source as JSON literals, so quotes in them stay data. The
// string a"b becomes ["a\"b"], and dropping the first and last character leaves "a\"b".
QString json(const QJsonValue& v) {
    // A one-element array keeps every value valid JSON; the brackets go.
    const QByteArray a = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(a.mid(1, a.size() - 2));
}

// line is 1-based, as the engine reports it. Zero or a line past the end gives empty text. A
// trailing \r from CRLF code is dropped.
QString sourceLine(const QString& code, int line) {
    const QStringList lines = code.split(QLatin1Char('\n'));
    if (line < 1 || line > lines.size()) return {};
    QString text = lines.at(line - 1);
    if (text.endsWith(QLatin1Char('\r'))) text.chop(1);
    return text;
}

}  // namespace

QString formatScriptError(const QString& description, const QString& sourceText, int line) {
    return QStringLiteral("Error: %1, %2; in line %3").arg(description, sourceText).arg(line);
}

// Bumping the generation makes the engine's stored one stale. With code_ and procedures_ empty,
// run then refuses every name.
void ScriptWorld::reset() {
    code_.clear();
    procedures_.clear();
    ++generation_;
}

bool ScriptWorld::inject(QWebEnginePage* page, const QString& code) {
    // Clearing first means a failed inject leaves no procedures of earlier code. The engine
    // likewise deletes the old globals before it evaluates.
    reset();
    code_ = code;
    const auto answer = runAndWait(
        page,
        engineSource() +
            QStringLiteral("__zeviEngine.inject(%1, %2);").arg(json(code)).arg(generation_),
        kWorld, kScriptWaitMs);
    // With no answer, or an answer that is not an object, r is empty and ok reads false.
    QVariantMap r = answer ? answer->toMap() : QVariantMap{};
    if (r.value(QStringLiteral("ok")).toBool()) {
        procedures_ = r.value(QStringLiteral("procs")).toStringList();
        error_.clear();
        return true;
    }
    if (!answer) {
        error_ = formatScriptError(QStringLiteral("the page did not answer"), {}, 0);
    } else {
        // A syntax error thrown by the indirect eval may carry no eval position in its stack, so
        // its line is 0; it is then found by a second parse.
        if (r.value(QStringLiteral("syntax")).toBool() &&
            r.value(QStringLiteral("line")).toInt() == 0)
            r.insert(QStringLiteral("line"), syntaxErrorLine(page));
        fail(r);
    }
    // With code_ cleared, a later document gets nothing injected again for this failed code.
    code_.clear();
    return false;
}

int ScriptWorld::syntaxErrorLine(QWebEnginePage* page) {
    // Parsed as a script of its own, inside a function that is never called
    // and that starts on the code's first line, so nothing runs and the
    // line numbers stay the code's; the world's error listener notes the line.
    page->runJavaScript(QStringLiteral("__zeviEngine.lastError = null;"), kWorld);
    // The newline before "};" keeps a trailing // comment in the code from swallowing the closing
    // brace.
    page->runJavaScript(QStringLiteral("void function () {") + code_ + QStringLiteral("\n};"),
                        kWorld);
    // The waited query is sent after the two unwaited scripts, so it can read the line they leave.
    // 0 means no error event was seen or the page did not answer.
    const auto seen =
        runAndWait(page, QStringLiteral("__zeviEngine.lastError ? __zeviEngine.lastError.line : 0"),
                   kWorld, kScriptWaitMs);
    return seen ? seen->toInt() : 0;
}

void ScriptWorld::fail(const QVariantMap& failure) {
    const int line = failure.value(QStringLiteral("line")).toInt();
    error_ = formatScriptError(failure.value(QStringLiteral("text")).toString(),
                               sourceLine(code_, line), line);
}

bool ScriptWorld::run(QWebEnginePage* page, const QString& name, const QStringList& args,
                      QString* result) {
    // Unknown names, global variables and page functions fail here without reaching the page;
    // error_ and result stay as they were.
    if (!procedures_.contains(name)) return false;
    // The code and the generation travel with every call, so a fresh document can inject the code
    // before calling.
    const auto answer = runAndWait(
        page,
        engineSource() + QStringLiteral("__zeviEngine.run(%1, %2, %3, %4);")
                             .arg(json(name), json(QJsonArray::fromStringList(args)), json(code_))
                             .arg(generation_),
        kWorld, kScriptWaitMs);
    if (!answer) {
        error_ = formatScriptError(QStringLiteral("the page did not answer"), {}, 0);
        return false;
    }
    const QVariantMap r = answer->toMap();
    // The injected code no longer defines name; false, with error_ left unchanged.
    if (r.value(QStringLiteral("missing")).toBool()) return false;
    // This also covers an injection that failed again in a new document: its failure has the same
    // text and line fields.
    if (!r.value(QStringLiteral("ok")).toBool()) {
        fail(r);
        return false;
    }
    // result is written only on success.
    if (result) *result = resultText(r.value(QStringLiteral("value")));
    error_.clear();
    return true;
}

}  // namespace pagehook
