#pragma once
// The client's diagnostic log: one logging category per area. Warnings are
// always on; with the verbose switch (--verbose or the setting
// "debug/verbose") every area also tells what it does, step by step.
//
// Nothing secret is logged: never a password, and the text of a message only
// when the setting "debug/logMessageText" asks for it (see messageText).

#include <QLoggingCategory>
#include <QString>

namespace clientcore {

Q_DECLARE_LOGGING_CATEGORY(lcSession)  // "zevi.session": login, state, exit
Q_DECLARE_LOGGING_CATEGORY(lcLink)     // "zevi.link": connection, calls, events, recovery
Q_DECLARE_LOGGING_CATEGORY(lcChats)    // "zevi.chats": chats, pending list, sending
Q_DECLARE_LOGGING_CATEGORY(lcMedia)    // "zevi.media": call requests and answers
Q_DECLARE_LOGGING_CATEGORY(lcFiles)    // "zevi.files": file offers and transfers
Q_DECLARE_LOGGING_CATEGORY(lcUi)       // "zevi.ui": the windows

namespace diagnostics {

// Turns the detailed (debug and info) messages of every area on or off.
void setVerbose(bool on);
bool verbose();
// Whether message texts may appear in the log (off unless asked for).
void setMessageTextLogged(bool on);
// What the log shows of a message's text: the text itself when asked for,
// otherwise only its length.
QString messageText(const QString& text);

}  // namespace diagnostics

}  // namespace clientcore
