#pragma once
// The start page pane: a browser view attached to Pagehook after every
// completed document. Right clicks are swallowed, links open in the user's
// own browser, and public messages go to the page's "DisplayText".

#include <QStringList>
#include <QWebEngineView>

#include "WebParts.h"

namespace pagehook {
class IEApp;
}

class StartPageView : public QWebEngineView, public StartPagePane {
    Q_OBJECT
public:
    // Public messages kept while a page loads; the oldest go first.
    static constexpr int kMaxWaiting = 20;
    // A page that does not take a message is attached again this often, this
    // long apart, before its messages are given up.
    static constexpr int kAttachAttempts = 5;
    static constexpr int kRetryMs = 1000;

    explicit StartPageView(QWidget* parent);
    ~StartPageView() override;

    QWidget* widget() override { return this; }
    void navigate(const QString& url) override;
    bool loadedOnce() const override { return loadedOnce_; }
    bool lastLoadFailed() const override { return lastLoadFailed_; }
    void showPublicMessage(const QString& text) override;

signals:
    // A document completed and was attached (for tests and measurements).
    void documentAttached(bool ok);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void documentCompleted(bool ok);
    // Hands the waiting messages to the page, oldest first.
    void deliver();

    pagehook::IEApp* app_;
    bool loading_ = false;
    bool loadedOnce_ = false;
    bool lastLoadFailed_ = false;
    QWidget* filtered_ = nullptr;
    QStringList waiting_;
    int attempts_ = 0;  // failed deliveries in a row
    bool delivering_ = false;
};
