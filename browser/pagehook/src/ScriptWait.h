#pragma once
// A script run in a page whose result the caller waits for: at most a bounded
// time, while the thread goes on handling its events (so the window stays
// alive and the page can answer).

#include <QString>
#include <QVariant>
#include <optional>

class QWebEnginePage;

namespace pagehook {

// Runs source in the given script world of page; the script's value, or
// nothing when the page is gone or did not answer within timeoutMs. A script
// that throws gives an invalid QVariant.
std::optional<QVariant> runAndWait(QWebEnginePage* page, const QString& source, quint32 world,
                                   int timeoutMs);

}  // namespace pagehook
