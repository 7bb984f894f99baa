#include "StartPageView.h"

#include <clientcore/common/Diagnostics.h>
#include <pagehook/pagehook.h>
#include <platform/Gbk.h>

#include <QDesktopServices>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QTimer>
#include <QWebEnginePage>

namespace {

// Links the page offers open in the user's own browser: the pane is too
// small to browse in, and it keeps showing the start page.
class StartPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool mainFrame) override {
        if (type != NavigationTypeLinkClicked)
            return QWebEnginePage::acceptNavigationRequest(url, type, mainFrame);
        if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
            QDesktopServices::openUrl(url);
        return false;
    }
};

}  // namespace

StartPageView::StartPageView(QWidget* parent) : QWebEngineView(parent), app_(GetOneIEApp()) {
    setObjectName(QStringLiteral("startPagePane"));
    setPage(new StartPage(this));
    setContextMenuPolicy(Qt::NoContextMenu);
    connect(this, &QWebEngineView::loadStarted, this, [this] { loading_ = true; });
    connect(this, &QWebEngineView::loadFinished, this, &StartPageView::documentCompleted);
}

StartPageView::~StartPageView() {
    CloseOneIEApp(app_);
}

void StartPageView::navigate(const QString& url) {
    loading_ = true;
    setUrl(QUrl(url));
}

void StartPageView::documentCompleted(bool ok) {
    loading_ = false;
    loadedOnce_ = true;
    lastLoadFailed_ = !ok;
    qCInfo(clientcore::lcUi) << "start page" << (ok ? "loaded" : "failed to load");
    // The page's inner widget exists once a document has been shown; its
    // right button presses never reach the page.
    if (QWidget* inner = focusProxy(); inner && inner != filtered_) {
        inner->installEventFilter(this);
        filtered_ = inner;
    }
    OverInject(app_, this);
    attempts_ = 0;
    deliver();
    emit documentAttached(ok);
}

void StartPageView::showPublicMessage(const QString& text) {
    waiting_.append(text);
    // The oldest goes, unless it is the one being handed to the page.
    if (waiting_.size() > kMaxWaiting) waiting_.removeAt(delivering_ ? 1 : 0);
    if (!loading_ && loadedOnce_ && attempts_ == 0) deliver();
}

void StartPageView::deliver() {
    // Waiting for the page lets events run; a message arriving meanwhile is
    // delivered by the loop already running.
    if (delivering_) return;
    delivering_ = true;
    const auto done = qScopeGuard([this] { delivering_ = false; });
    while (!waiting_.isEmpty()) {
        // The text travels as data: the page shows it, it never runs as script.
        const std::string shown = RunWebFun(
            app_, "DisplayText", {platform::gbk::fromUtf8(waiting_.first().toStdString())});
        if (shown == "0") {
            // Not attached (the page did not answer in time), or the page has
            // no "DisplayText": attach again a little later, a few times.
            if (++attempts_ > kAttachAttempts) {
                qCInfo(clientcore::lcUi) << "the start page shows no public messages";
                waiting_.clear();
                return;
            }
            QTimer::singleShot(kRetryMs, this, [this] {
                if (loading_) return;  // the next completed document delivers them
                OverInject(app_, this);
                deliver();
            });
            return;
        }
        waiting_.removeFirst();
        attempts_ = 0;
    }
}

bool StartPageView::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) return true;
            break;
        default:
            break;
    }
    return QWebEngineView::eventFilter(watched, event);
}
