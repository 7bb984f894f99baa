#pragma once
// What the session asks the windows to tell the user: message boxes and
// sounds. Every part of the session reports through one Alerts object, so
// the do-not-disturb switch is applied in one place.
//
// Threads: lives on the window thread; call it there.

#include <clientcore/common/ClientPaths.h>
#include <clientcore/session/SessionSwitches.h>

#include <QMetaType>
#include <QObject>
#include <QString>

namespace clientcore {

enum class MessageIcon { Information, Exclamation, Stop };

class Alerts : public QObject {
    Q_OBJECT
public:
    Alerts(const ClientPaths& paths, const SessionSwitches& switches, QObject* parent = nullptr)
        : QObject(parent), paths_(paths), switches_(switches) {}

    // A sound; none while do-not-disturb is on.
    void sound(Sound s);
    // An informational box, caption "提示"; none while do-not-disturb is on.
    void notify(const QString& text, MessageIcon icon);
    // A box the user must see, caption "提示", whatever the switches say.
    void box(const QString& text, MessageIcon icon);

signals:
    void playSound(const QString& path);
    void messageBox(const QString& text, const QString& caption, clientcore::MessageIcon icon);

private:
    const ClientPaths& paths_;
    const SessionSwitches& switches_;
};

}  // namespace clientcore

Q_DECLARE_METATYPE(clientcore::MessageIcon)
