#pragma once
// A small modal window that shows one web page and returns the text the page
// hands back through its external function "MF". The page's external
// functions come from the plug-in IeOut/libsidecar.so beside the program.

#include <QByteArray>
#include <QDialog>
#include <QString>

class QLibrary;
class QWebEngineView;

namespace hostbind {
class CExternFunc;
class PageExternal;
}  // namespace hostbind

class XPagepane : public QDialog {
    Q_OBJECT
public:
    explicit XPagepane(QWidget* parent = nullptr);
    ~XPagepane() override;

    // Shows url modally; the text the page passed to "MF" (GBK), or empty
    // when the window was closed in any other way.
    QByteArray run(const QString& url);

    // Where the plug-in is looked for: IeOut/libsidecar.so beside the program.
    static QString GetExternMode();
    QWebEngineView* view() const { return view_; }

protected:
    bool event(QEvent* e) override;

private:
    void OnInitDialog();
    void loadPlugin();

    QString url_;
    QByteArray result_;
    QLibrary* plugin_ = nullptr;
    hostbind::CExternFunc* table_ = nullptr;
    QWebEngineView* view_ = nullptr;
    hostbind::PageExternal* external_ = nullptr;
};

// Shows the page in the process's one XPagepane (created on first use) and
// returns what the page passed to "MF", or an empty text. Call on the
// user-interface thread; blocks until the window closes.
QString IERun(const QString& url);
