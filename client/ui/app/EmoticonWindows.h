#pragma once
// The windows' side of animated emoticons: the "魔法" button opens the
// catalogue window and sends what was chosen; refusals and the question
// before playing are shown as message boxes.

#include <clientcore/chats/Emoticons.h>

#include <QHash>
#include <QObject>
#include <functional>

class ChatWindow;

namespace clientcore {
class ClientSession;
}

class EmoticonWindows : public QObject {
    Q_OBJECT
public:
    EmoticonWindows(clientcore::ClientSession* session, QObject* parent = nullptr);

    // Wires a chat window's "魔法" button.
    void attach(quint64 chatId, ChatWindow* window);
    clientcore::Emoticons* emoticons() const { return emoticons_; }

    // Shows the catalogue and returns the choice; the default shows the modal
    // browser window (tests answer without it).
    using Chooser = std::function<QString(const QString& catalogueUrl)>;
    void setChooser(Chooser chooser) { chooser_ = std::move(chooser); }

private:
    void ask(quint64 chatId, const QString& question, const QStringList& paths);

    clientcore::ClientSession* session_;
    clientcore::Emoticons* emoticons_;
    QHash<quint64, ChatWindow*> windows_;
    Chooser chooser_;
};
