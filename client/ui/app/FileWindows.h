#pragma once

#include <clientcore/files/SessionFiles.h>
#include <clientcore/session/ClientSession.h>

#include <QHash>
#include <QObject>
#include <QPointer>
#include <memory>

class ChatWindow;
class FileProgressPanel;

// The file transfer's windows for one session: a FileProgressPanel in the
// side area of every contact's chat window, "发送文件" and dropped files, the
// open-file and save-file dialogs, the confirmations and notices, the beep.
// The dialogs can be answered by other questions instead (tests, tools).
class FileWindows : public QObject, private clientcore::FileQuestions {
    Q_OBJECT
public:
    explicit FileWindows(clientcore::ClientSession* session, QObject* parent = nullptr);
    ~FileWindows() override;

    // A chat window was made: a contact's gets its panel and file actions.
    void attach(quint64 chatId, ChatWindow* window);
    // Answers the dialogs through other questions (null: the dialogs again).
    void setQuestions(clientcore::FileQuestions* questions) { answers_ = questions; }
    clientcore::FileTransfers& transfers() { return files_->transfers(); }
    // The panel in an account's chat window (none before the window exists).
    FileProgressPanel* panel(const QString& account) const;

private:
    QString chooseFileToSend(const QString& peer, const QString& title) override;
    bool confirmSend(const QString& peer, const QString& question) override;
    QString chooseSavePath(const QString& sender, const QString& title,
                           const QString& proposedPath) override;
    // The chat window of an account, created and shown when asked.
    ChatWindow* chatOf(const QString& account, bool show);
    void notice(const QString& text, bool warning);

    // Forwards every question to the FileWindows' current answers.
    class Questions;
    clientcore::ClientSession* session_;
    std::unique_ptr<Questions> questions_;
    clientcore::FileQuestions* answers_ = nullptr;
    std::unique_ptr<clientcore::SessionFiles> files_;
    QHash<QString, QPointer<FileProgressPanel>> panels_;
    QHash<QString, QPointer<ChatWindow>> windows_;
};
