#pragma once
// What the file transfer needs from the rest of the client, as two narrow
// interfaces: the session side (calls, level, do-not-disturb, contacts),
// handed to its constructor, and the user's answers (the dialogs), attached
// by the windows; a test can hand in small stand-ins for either.

#include <clientcore/common/LevelRules.h>
#include <varpack/XVarArray.h>

#include <QString>
#include <functional>
#include <optional>
#include <string>

namespace clientcore {

enum class FileSide { Send, Receive };

// Sizes and times of the transfer; tests shorten the times.
struct FileTransferOptions {
    int chunkBytes = 5120;                     // one "TranseFileData" call
    int paceUnitMs = levels::kFilePaceUnitMs;  // per chunk: max(0, 7 - level) units
    int endPauseMs = 50;          // before "TranseFileOver" and before the bar is reset
    int reportIntervalMs = 999;   // the progress text, when more than this has passed
    int progressIntervalMs = 40;  // the bars move at most this often
    int receiveTimeoutMs = 9999;  // a receive ends when no data came for longer
    int watchIntervalMs = 200;    // how often the time-out watcher looks
};

class FileTransferHost {
public:
    struct Contact {
        QString name;
        bool online = false;
    };
    virtual ~FileTransferHost() = default;
    // QueueServerCall (any thread).
    virtual bool queueServerCall(const std::string& name, const XVarArray& args) = 0;
    // A call made at once, outside the queue (any thread). With result: waits
    // for the server's result; false when none came or there is no connection.
    virtual bool callServerNow(const std::string& name, const XVarArray& args,
                               XVarArray* result) = 0;
    virtual int level() const = 0;          // any thread
    virtual bool doNotDisturb() const = 0;  // any thread
    // The contact's entry in the friend list (window thread); none: no node.
    virtual std::optional<Contact> contact(const QString& account) const = 0;
    // Where the save dialog starts.
    virtual QString receivedFolder() const = 0;
    // The connection's event thread, for a file offer: a sender who is not a
    // friend becomes a stranger in the friend list (with the offer's
    // nickname and flag, GBK), and `then` runs on the window thread after
    // that, in order with the other presence events.
    virtual void afterSender(const std::string& account, const std::string& nickname, bool flagB,
                             std::function<void()> then) = 0;
};

// The dialogs of the file transfer. Each is asked on the window thread and
// answered later, once, through its callback (on the window thread too);
// nothing waits for the answer.
class FileQuestions {
public:
    using PathAnswer = std::function<void(const QString& path)>;
    virtual ~FileQuestions() = default;
    // The open-file dialog of "发送文件"; empty: cancelled.
    virtual void chooseFileToSend(const QString& peer, const QString& title, PathAnswer answer) = 0;
    // An OK/Cancel question before a dropped file is sent.
    virtual void confirmSend(const QString& peer, const QString& question,
                             std::function<void(bool ok)> answer) = 0;
    // The save-file dialog (hide read-only, prompt before overwrite) for an
    // offer from sender; the sender's chat window is shown first. Empty: refused.
    virtual void chooseSavePath(const QString& sender, const QString& title,
                                const QString& proposedPath, PathAnswer answer) = 0;
};

}  // namespace clientcore
