#pragma once
// Gives a QWebEnginePage a window.external object whose every property is a
// function forwarding to a CExternFunc table over QWebChannel:
// window.external.Name(a, b) looks Name up in the table and runs it; the call
// returns a Promise of the function's result (undefined when the name is not
// registered or the function did not handle the call). Pages that ignore the
// result work unchanged.

#include <QObject>
#include <QString>
#include <QVariant>

class QWebChannel;
class QWebEnginePage;

namespace hostbind {

class CExternFunc;

// The object the page's script talks to; one per page.
class ExternalBridge : public QObject {
    Q_OBJECT
public:
    explicit ExternalBridge(QObject* parent = nullptr) : QObject(parent) {}
    void setTable(CExternFunc* table) { table_ = table; }
    CExternFunc* table() const { return table_; }

    // name: as the script wrote it; args: [{t: kind, v: value}, ...] in the
    // script's order, typed by the page side.
    Q_INVOKABLE QVariant invoke(const QString& name, const QVariantList& args);

private:
    CExternFunc* table_ = nullptr;
};

class PageExternal : public QObject {
    Q_OBJECT
public:
    // Installs the script on the page (for every document it loads from now
    // on) and the channel; table may be null (every call then fails) and may
    // be set later. Owned by the page.
    PageExternal(QWebEnginePage* page, CExternFunc* table);
    void setTable(CExternFunc* table) { bridge_->setTable(table); }
    // Gives the document loaded before this object existed its
    // window.external too (later documents get it as they load).
    void installInCurrentDocument();

private:
    QString apiSource_;
    ExternalBridge* bridge_;
    QWebChannel* channel_;
};

}  // namespace hostbind
