/*
 * Loads the browser module once per process and caches either the WebParts object from its entry
 * function or the failure text. Later calls return the cached result without trying again.
 */
#include "WebParts.h"

#include <QCoreApplication>
#include <QLibrary>

QString WebParts::modulePath() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/libzeviweb.so");
}

WebParts* WebParts::get(QString* error) {
    static WebParts* parts = nullptr;
    static QString failure;
    if (!parts && failure.isEmpty()) {
        // Never unloaded: the browser engine does not survive being unmapped.
        QLibrary module(modulePath());
        if (!module.load()) {
            failure = module.errorString();
        } else if (auto entry = reinterpret_cast<ZeviWebPartsFn>(module.resolve("ZeviWebParts"))) {
            parts = entry();
        }
        // The module loaded but the symbol is missing or the entry returned null; recording a
        // failure stops later retries.
        if (!parts && failure.isEmpty()) failure = QStringLiteral("no browser parts in the module");
    }
    if (!parts && error) *error = failure;
    return parts;
}
