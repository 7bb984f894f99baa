#pragma once
// The client's browser parts, the start page pane and the emoticon catalogue
// window, live in a module loaded at run time: libzeviweb.so beside the
// program. The browser engine is mapped and started only when one of them
// is first needed; a session that never needs one never pays for it.

#include <QString>

class QWidget;

// The start page at the bottom of the main window.
class StartPagePane {
public:
    virtual ~StartPagePane() = default;
    // The pane's widget; its parent owns it, and this object with it.
    virtual QWidget* widget() = 0;
    virtual void navigate(const QString& url) = 0;
    // True once a document has completed loading (successfully or not).
    virtual bool loadedOnce() const = 0;
    virtual bool lastLoadFailed() const = 0;
    // Hands a public message to the page's "DisplayText"; kept until the
    // page being loaded has completed.
    virtual void showPublicMessage(const QString& text) = 0;
};

class WebParts {
public:
    virtual ~WebParts() = default;
    // A new pane inside parent.
    virtual StartPagePane* createStartPagePane(QWidget* parent) = 0;
    // Shows the emoticon catalogue modally and returns the chosen name, or
    // an empty text.
    virtual QString chooseFromCatalogue(const QString& url) = 0;

    // The process's browser parts, loading the module on the first call;
    // null when it cannot be loaded (error then says why).
    static WebParts* get(QString* error = nullptr);
    // Where the module is looked for.
    static QString modulePath();
};

// The module's one export, extern "C" WebParts* ZeviWebParts(): the
// process-wide object (never freed).
using ZeviWebPartsFn = WebParts* (*)();
