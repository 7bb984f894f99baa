// The flat functions over the app object: texts arrive and leave as GBK.
#include <platform/Gbk.h>

#include "IEApp.h"
#include "pagehook/Pagehook.h"

using pagehook::IEApp;

namespace {

// Client texts arrive as GBK, and Qt strings are built from UTF-8, so each text is converted to
// UTF-8 first.
QString text(const std::string& gbk) {
    return QString::fromStdString(platform::gbk::toUtf8(gbk));
}

std::string gbk(const QString& s) {
    return platform::gbk::fromUtf8(s.toStdString());
}

// Keeps the order and count of the arguments, so args[0] stays the first script argument; an empty
// list gives an empty list.
QStringList texts(const std::vector<std::string>& list) {
    QStringList out;
    for (const std::string& s : list) out.append(text(s));
    return out;
}

// Runs one call on the app; an app closed meanwhile is destroyed afterwards.
template <class F>
auto call(IEApp* app, F f) {
    // enter and leave bracket the call, so a CloseOneIEApp that runs during a page wait only marks
    // the app. The delete happens here, after f has returned. r is returned after that, so it must
    // not refer to the app.
    app->enter();
    auto r = f();
    if (app->leave()) delete app;
    return r;
}

}  // namespace

IEApp* GetOneIEApp() {
    return new IEApp;
}

// close is true only when no call is in progress. Otherwise the outermost call deletes the app on
// its way out. A null app is ignored.
void CloseOneIEApp(IEApp* app) {
    if (app && app->close()) delete app;
}

void OverInject(IEApp* app, QWebEngineView* view) {
    if (!app) return;
    call(app, [&] {
        app->overInject(view);
        // call needs a value to return, so the lambda returns a dummy one.
        return 0;
    });
}

void AddExternFun(IEApp* app, const std::string& name, hostbind::CExternFunc::Func func) {
    if (app) app->addExternFun(name, std::move(func));
}

std::string RunWebFun(IEApp* app, const std::string& name, const std::vector<std::string>& args) {
    if (!app) return {};
    return call(app, [&] { return gbk(app->runWebFun(text(name), texts(args))); });
}

bool InjectScript(IEApp* app, const std::string& code, bool jscript) {
    if (!app) return false;
    return call(app, [&] { return app->injectScript(text(code), jscript); });
}

bool RunInjectFun(IEApp* app, const std::string& name, const std::vector<std::string>& args,
                  std::string* result) {
    if (!app) return false;
    return call(app, [&] {
        QString r;
        const bool ran = app->runInjectFun(text(name), texts(args), &r);
        if (ran && result) *result = gbk(r);
        return ran;
    });
}

std::string GetInjectError(IEApp* app) {
    if (!app) return {};
    // Cut after the GBK conversion, so the 256-byte limit counts GBK bytes.
    return platform::gbk::cut(gbk(app->injectError()), 256);
}
