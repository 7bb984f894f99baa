#include "IEApp.h"

#include <hostbind/PageExternal.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include "ResultText.h"
#include "ScriptWait.h"
#include "pagehook/Pagehook.h"

namespace pagehook {
namespace {

// Calls a function of the page's own script by name; anything that fails
// answers false. Name and arguments travel as JSON data, never as code.
QString callScript(const QString& name, const QStringList& args) {
    QJsonArray call{name, QJsonArray::fromStringList(args)};
    return QStringLiteral(
               "(function (call) {"
               "  var describe = %1;"
               "  var f;"
               "  try { f = window[call[0]]; } catch (e) { return describe(false); }"
               "  if (typeof f !== 'function') return describe(false);"
               "  try { return describe(f.apply(window, call[1])); }"
               "  catch (e) { return describe(false); }"
               "})(%2);")
        .arg(describeValueScript(),
             QString::fromUtf8(QJsonDocument(call).toJson(QJsonDocument::Compact)));
}

}  // namespace

IEApp::~IEApp() {
    // The pages outlive the app: their window.external must not reach its table.
    for (const auto& external : externals_)
        if (external) external->setTable(nullptr);
}

void IEApp::overInject(QWebEngineView* view) {
    view_ = view;
    if (!view) return;
    const auto state = runAndWait(view->page(), QStringLiteral("document.readyState"),
                                  QWebEngineScript::MainWorld, kScriptWaitMs);
    // The wait let events run: the view may be gone or replaced by now.
    if (!state || view_ != view || state->toString() != QLatin1String("complete")) return;
    attach(view);
}

QWebEnginePage* IEApp::document() const {
    return page_;
}

void IEApp::attach(QWebEngineView* view) {
    QWebEnginePage* page = view->page();
    page_ = page;
    // The host's part: the page shows no context menu ...
    view->setContextMenuPolicy(Qt::NoContextMenu);
    // ... and its window.external answers from this app's table, in this
    // document and every later one.
    auto* external = page->findChild<hostbind::PageExternal*>();
    if (!external) external = new hostbind::PageExternal(page, nullptr);
    external->setTable(&table_);
    if (!externals_.contains(external)) externals_.append(external);
    external->installInCurrentDocument();
}

void IEApp::addExternFun(const std::string& name, hostbind::CExternFunc::Func func) {
    table_.AddFunc(name, std::move(func));
}

QString IEApp::runWebFun(const QString& name, const QStringList& args) {
    const auto answer =
        runAndWait(document(), callScript(name, args), QWebEngineScript::MainWorld, kScriptWaitMs);
    // No document, no answer: the boolean false.
    return answer ? resultText(*answer) : QStringLiteral("0");
}

bool IEApp::injectScript(const QString& code, bool jscript) {
    if (!document()) return false;
    if (!jscript) {
        // Choosing a language resets the engine; there is none for VBScript.
        world_.reset();
        world_.setError(QStringLiteral(
            "Error: VBScript is not supported, only JScript code can be injected; in line 0"));
        return false;
    }
    return world_.inject(document(), code);
}

bool IEApp::runInjectFun(const QString& name, const QStringList& args, QString* result) {
    if (!document()) {
        world_.setError(QStringLiteral("无文档对象"));
        return false;
    }
    return world_.run(document(), name, args, result);
}

}  // namespace pagehook
