#pragma once
// The app object behind a Pagehook handle: the view it was given, the page
// whose document it is attached to, its function table and its script world.

#include <hostbind/CExternFunc.h>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include "ScriptWorld.h"

class QWebEnginePage;
class QWebEngineView;

namespace hostbind {
class PageExternal;
}

namespace pagehook {

class IEApp : public QObject {
public:
    IEApp() = default;
    ~IEApp() override;

    void overInject(QWebEngineView* view);
    void addExternFun(const std::string& name, hostbind::CExternFunc::Func func);
    QString runWebFun(const QString& name, const QStringList& args);
    bool injectScript(const QString& code, bool jscript);
    bool runInjectFun(const QString& name, const QStringList& args, QString* result);
    const QString& injectError() const { return world_.error(); }

    // A call that waits for the page lets other events run, and one of them
    // may close the app: it is then destroyed when the outermost call returns.
    void enter() { ++depth_; }
    // True when the app must now be destroyed.
    bool leave() { return --depth_ == 0 && closing_; }
    // True when the app can be destroyed at once.
    bool close() {
        closing_ = true;
        return depth_ == 0;
    }

private:
    // The page of the attached document, or null.
    QWebEnginePage* document() const;
    void attach(QWebEngineView* view);

    QPointer<QWebEngineView> view_;
    QPointer<QWebEnginePage> page_;
    hostbind::CExternFunc table_;
    ScriptWorld world_;
    QList<QPointer<hostbind::PageExternal>> externals_;
    int depth_ = 0;
    bool closing_ = false;
};

}  // namespace pagehook
