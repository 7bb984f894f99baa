#pragma once
// The main window's start page pane, from the session's side: created after
// the login, once the main window has been painted (so the browser costs the
// window's first showing nothing), navigated to the start page, and handed
// every public message. With the pane switched off in the settings its place
// stays empty and no browser is started.

#include <QObject>
#include <QPointer>
#include <QStringList>

class MainWindow;
class StartPagePane;

namespace clientcore {
class ClientSession;
}

class BrowserPane : public QObject {
    Q_OBJECT
public:
    // Public messages kept until the pane exists; the oldest go first.
    static constexpr int kMaxWaiting = 20;

    BrowserPane(clientcore::ClientSession* session, MainWindow* main, QObject* parent = nullptr);

    // Null until the pane is created (and when it cannot be).
    StartPagePane* pane() const { return paneWidget_ ? pane_ : nullptr; }

signals:
    void paneCreated();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void loginCompleted();
    void create();
    void publicMessage(const QString& text);

    clientcore::ClientSession* session_;
    MainWindow* main_;
    StartPagePane* pane_ = nullptr;
    QPointer<QObject> paneWidget_;
    bool waitingForPaint_ = false;
    QStringList waiting_;
};
