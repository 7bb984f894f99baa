#pragma once
// Where arrival notices go: shown to the user outside the program's windows
// (the desktop's notification service, or a recorder in tests).
//
// Threads: the thread the notifier lives on.
#include <QObject>
#include <QString>

namespace clientcore {

class Notifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Shows a notification for a chat; clicking it emits activated(chatId).
    // A newer notification of the same chat replaces the older one. The
    // texts are plain text. iconPath: an image file, or empty.
    virtual void notify(quint64 chatId, const QString& title, const QString& body,
                        const QString& iconPath) = 0;

signals:
    void activated(quint64 chatId);
};

}  // namespace clientcore
