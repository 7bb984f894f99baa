/*
 * Shows a web page in a modal dialog and returns the text the page hands back through a plug-in.
 * IERun keeps one XPagepane and calls run, which clears the previous answer, loads the plug-in
 * once and points the view at the URL before exec blocks. The plug-in's function table is handed
 * this window, so an AnswerEvent posted to it stores the answer and closes the dialog. Escape
 * closes the dialog with an empty answer.
 */
#include "pagepane/XPagepane.h"

#include <hostbind/hostbind.h>
#include <platform/Gbk.h>

#include <QCoreApplication>
#include <QLibrary>
#include <QPointer>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {
using GetOutFClassFn = hostbind::CExternFunc* (*)();
}

XPagepane::XPagepane(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("选择你要发送的魔法表情"));
    // 195 x 161 dialog units of the default dialog font.
    resize(342, 302);
    view_ = new QWebEngineView(this);
    view_->setContextMenuPolicy(Qt::NoContextMenu);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    // The page binding starts without a function table; loadPlugin supplies it on each showing.
    external_ = new hostbind::PageExternal(view_->page(), nullptr);
    // The hidden OK and Cancel of the window: Enter keeps what the page
    // answered so far, Escape leaves the answer empty.
    auto* enter = new QShortcut(QKeySequence(Qt::Key_Return), this);
    auto* enterPad = new QShortcut(QKeySequence(Qt::Key_Enter), this);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(enter, &QShortcut::activated, this, &QDialog::accept);
    connect(enterPad, &QShortcut::activated, this, &QDialog::accept);
    connect(escape, &QShortcut::activated, this, [this] {
        result_.clear();
        reject();
    });
}

XPagepane::~XPagepane() = default;

QString XPagepane::GetExternMode() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/IeOut/libsidecar.so");
}

void XPagepane::loadPlugin() {
    // plugin_ is set before load is tried, so a library that fails to load or lacks GetOutFClass
    // is not tried again, and table_ stays null on later showings.
    if (!plugin_) {
        plugin_ = new QLibrary(GetExternMode(), this);
        if (plugin_->load()) {
            if (auto fn = reinterpret_cast<GetOutFClassFn>(plugin_->resolve("GetOutFClass"))) {
                table_ = fn();
                if (table_) table_->LoadFunc();
            }
        }
    }
    // The plug-in stays loaded; its table is handed this window on each showing.
    if (table_) table_->SetIEMain(this);
    external_->setTable(table_);
}

void XPagepane::OnInitDialog() {
    result_.clear();
    loadPlugin();
    view_->setUrl(QUrl(url_));
}

QByteArray XPagepane::run(const QString& url) {
    url_ = url;
    OnInitDialog();
    exec();
    view_->setUrl(QUrl(QStringLiteral("about:blank")));  // stop the page's script
    return result_;
}

bool XPagepane::event(QEvent* e) {
    if (e->type() == hostbind::AnswerEvent::type()) {
        result_ = static_cast<hostbind::AnswerEvent*>(e)->text();
        // Queued, so accept runs from the dialog's event loop after this handler has returned.
        QMetaObject::invokeMethod(this, &QDialog::accept, Qt::QueuedConnection);
        return true;
    }
    return QDialog::event(e);
}

QString IERun(const QString& url) {
    // The QPointer becomes null if the pane is destroyed, so the next call builds a fresh one;
    // otherwise every call reuses the same parentless window.
    static QPointer<XPagepane> pane;
    if (!pane) pane = new XPagepane;
    return QString::fromStdString(platform::gbk::toUtf8(pane->run(url).toStdString()));
}
