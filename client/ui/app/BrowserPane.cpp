/*
 * Creates the start page pane only after login and after the main window's next paint. On login an
 * event filter on the main window waits for that paint, and a zero-delay timer then runs create()
 * on a later pass of the event loop. Public messages that arrive before the pane exists are queued
 * in waiting_, keeping at most kMaxWaiting, and they are shown once it is created. pane() also
 * reports null once the pane's widget has been destroyed.
 */
#include "BrowserPane.h"

#include <clientcore/common/Diagnostics.h>
#include <clientcore/session/ClientSession.h>

#include <QEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "MainWindow.h"
#include "WebParts.h"

BrowserPane::BrowserPane(clientcore::ClientSession* session, MainWindow* main, QObject* parent)
    : QObject(parent), session_(session), main_(main) {
    // With the pane switched off, logins are not connected at all, and public messages are only
    // logged.
    if (!session->settings().showBrowserPane()) {
        main->browserPlace()->hide();
        connect(session, &clientcore::ClientSession::publicMessage, this,
                [] { qCInfo(clientcore::lcUi) << "public message not shown: no browser pane"; });
        return;
    }
    connect(session, &clientcore::ClientSession::loginCompleted, this,
            &BrowserPane::loginCompleted);
    connect(session, &clientcore::ClientSession::publicMessage, this, &BrowserPane::publicMessage);
}

void BrowserPane::loginCompleted() {
    if (StartPagePane* p = pane()) {
        // A start page that could not be loaded is tried again with each login.
        if (p->loadedOnce() && p->lastLoadFailed()) p->navigate(session_->settings().homePage());
        return;
    }
    // This guard makes repeated logins before the paint install the filter only once.
    if (waitingForPaint_) return;
    waitingForPaint_ = true;
    main_->installEventFilter(this);
}

bool BrowserPane::eventFilter(QObject* watched, QEvent* event) {
    // Only the first paint after the login acts; every event is then passed on unchanged.
    if (watched == main_ && event->type() == QEvent::Paint && waitingForPaint_) {
        waitingForPaint_ = false;
        main_->removeEventFilter(this);
        // After this paint has reached the screen.
        QTimer::singleShot(0, this, &BrowserPane::create);
    }
    return QObject::eventFilter(watched, event);
}

void BrowserPane::create() {
    QString error;
    // When the browser parts cannot be loaded, pane() stays null and the queued messages stay
    // queued, so the next login waits for a paint and tries again.
    WebParts* parts = WebParts::get(&error);
    if (!parts) {
        qCWarning(clientcore::lcUi) << "no browser pane:" << error;
        return;
    }
    QWidget* place = main_->browserPlace();
    pane_ = parts->createStartPagePane(place);
    // The widget is tracked through a QPointer, and pane() becomes null as soon as that widget is
    // deleted.
    paneWidget_ = pane_->widget();
    auto* layout = new QVBoxLayout(place);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pane_->widget());
    qCInfo(clientcore::lcUi) << "browser pane created";
    pane_->navigate(session_->settings().homePage());
    // std::exchange empties the queue before the messages are shown.
    for (const QString& text : std::exchange(waiting_, {})) pane_->showPublicMessage(text);
    emit paneCreated();
}

void BrowserPane::publicMessage(const QString& text) {
    if (StartPagePane* p = pane()) {
        p->showPublicMessage(text);
        return;
    }
    waiting_.append(text);
    // With 20 messages already queued, the 21st pushes out the oldest, so the latest 20 remain.
    if (waiting_.size() > kMaxWaiting) waiting_.removeFirst();
}
