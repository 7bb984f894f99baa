/*
 * Connects page script to a CExternFunc table. The constructor registers an ExternalBridge on a
 * QWebChannel, sets that channel on the page, and adds two scripts that run as each document is
 * created. The first is the channel's client library. The second is kShim, which makes
 * window.external a proxy. A page call is typed by the shim and sent to ExternalBridge::invoke.
 * That method converts the name and arguments, runs the table's function, and returns its result
 * or null. installInCurrentDocument runs the same two scripts in a document that was already
 * loaded.
 */
#include "hostbind/PageExternal.h"

#include <platform/Gbk.h>

#include <QFile>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include "hostbind/CExternFunc.h"

namespace hostbind {
namespace {

// Types each argument the way an automation call would (integers that fit in
// 32 bits as 4-byte integers, other numbers as 8-byte reals) and queues calls
// made before the channel is up.
const char* const kShim = R"JS(
(function () {
  if (typeof QWebChannel === 'undefined' || typeof qt === 'undefined') return;
  var installed = Symbol.for('zevi.external');
  if (window[installed]) return;
  Object.defineProperty(window, installed, {value: true});
  var bridge = null, waiting = [];
  function typed(a) {
    if (a === null || a === undefined) return {t: 'empty'};
    if (typeof a === 'boolean') return {t: 'bool', v: a};
    if (typeof a === 'number') {
      if (Number.isInteger(a) && a >= -2147483648 && a <= 2147483647) return {t: 'int', v: a};
      return {t: 'real', v: a};
    }
    if (typeof a === 'string') return {t: 'string', v: a};
    if (a instanceof Date) return {t: 'date', v: a.getTime()};
    return {t: 'empty'};
  }
  new QWebChannel(qt.webChannelTransport, function (channel) {
    bridge = channel.objects.zeviExternal;
    waiting.splice(0).forEach(function (go) { go(); });
  });
  var external = new Proxy({}, {
    get: function (target, name) {
      if (typeof name !== 'string' || name === 'then') return undefined;
      return function () {
        var args = Array.prototype.map.call(arguments, typed);
        return new Promise(function (resolve) {
          var go = function () {
            // A call that was not handled answers nothing.
            bridge.invoke(name, args, function (r) { resolve(r === null ? undefined : r); });
          };
          if (bridge) go(); else waiting.push(go);
        });
      };
    }
  });
  Object.defineProperty(window, 'external', {value: external, configurable: true});
})();
)JS";

// Converts the shim's {t, v} map into a DispatchArg. The 'empty' tag and any unknown tag leave
// Kind::Empty. Integers travel as doubles. Strings stay UTF-8 here and become GBK later in
// argumentText.
DispatchArg fromTyped(const QVariant& value) {
    const QVariantMap m = value.toMap();
    const QString t = m.value("t").toString();
    const QVariant v = m.value("v");
    DispatchArg a;
    if (t == "int") {
        a.kind = DispatchArg::Kind::Int32;
        a.number = v.toDouble();
    } else if (t == "real") {
        a.kind = DispatchArg::Kind::Real64;
        a.number = v.toDouble();
    } else if (t == "bool") {
        a.kind = DispatchArg::Kind::Bool;
        a.number = v.toBool() ? 1 : 0;
    } else if (t == "string") {
        a.kind = DispatchArg::Kind::String;
        a.text = v.toString().toStdString();
    } else if (t == "date") {
        a.kind = DispatchArg::Kind::Date;
        a.number = v.toDouble();
    }
    return a;
}

// Injection at document creation in the main world makes window.external exist before the page's
// own scripts run. Subframes do not get it.
QWebEngineScript script(const QString& name, const QString& source) {
    QWebEngineScript s;
    s.setName(name);
    s.setSourceCode(source);
    s.setInjectionPoint(QWebEngineScript::DocumentCreation);
    s.setWorldId(QWebEngineScript::MainWorld);
    s.setRunsOnSubFrames(false);
    return s;
}

}  // namespace

QVariant ExternalBridge::invoke(const QString& name, const QVariantList& args) {
    // Returns a null QVariant, which the shim resolves as undefined.
    if (!table_) return {};
    // The lookup uses the GBK form of the name, passed through gbk::cut with 260.
    const std::string key = platform::gbk::cut(platform::gbk::fromUtf8(name.toStdString()), 260);
    // An unknown name gives -1, which RunFunc rejects as out of range, so the call also answers
    // null.
    const int id = table_->GetFuncIDFromName(key);
    std::vector<DispatchArg> converted;
    converted.reserve(static_cast<std::size_t>(args.size()));
    for (const QVariant& a : args) converted.push_back(fromTyped(a));
    QVariant result;
    // A function that returns false gives null as well, even if it wrote to result.
    if (!table_->RunFunc(id, converted, &result)) return {};
    return result;
}

PageExternal::PageExternal(QWebEnginePage* page, CExternFunc* table)
    : QObject(page), bridge_(new ExternalBridge(this)), channel_(new QWebChannel(this)) {
    bridge_->setTable(table);
    channel_->registerObject(QStringLiteral("zeviExternal"), bridge_);
    page->setWebChannel(channel_);
    // The library is read from Qt's resources and kept in apiSource_ so that
    // installInCurrentDocument can run it later.
    QFile api(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    api.open(QIODevice::ReadOnly);
    apiSource_ = QString::fromUtf8(api.readAll());
    auto* scripts = &page->scripts();
    // The library is inserted before the shim, because the shim returns immediately when
    // QWebChannel is undefined.
    scripts->insert(script(QStringLiteral("zevi-qwebchannel"), apiSource_));
    scripts->insert(script(QStringLiteral("zevi-external"), QString::fromUtf8(kShim)));
}

void PageExternal::installInCurrentDocument() {
    // The parent is the page passed to the constructor.
    auto* page = static_cast<QWebEnginePage*>(parent());
    // The channel's script first where the document has none of its own.
    page->runJavaScript(QStringLiteral("if (typeof QWebChannel === 'undefined') {") + apiSource_ +
                            QStringLiteral("\n}"),
                        QWebEngineScript::MainWorld);
    // The shim marks the window with a symbol, so running it again in a document that already has
    // the shim leaves the existing window.external in place.
    page->runJavaScript(QString::fromUtf8(kShim), QWebEngineScript::MainWorld);
}

}  // namespace hostbind
