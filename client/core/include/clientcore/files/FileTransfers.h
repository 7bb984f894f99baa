#pragma once
// Files sent between two clients through the server: the server's file
// events, offering, answering, the sending threads, the writer and its
// time-out watcher, stopping. The windows show what the signals say (one send
// bar and one receive bar per contact) and pass the user's actions to the
// methods below; the dialogs are asked through FileQuestions.
//
// Threads: lives on the window thread; every signal is emitted there and
// every method is called there, except onFileData (the event thread). The
// event handlers registered by listen() run on the connection's event thread:
// they decode the arguments once and post the event here (chunks go straight
// to the writer's queue).

#include <clientcore/files/FileTransferHost.h>

#include <QObject>
#include <memory>

namespace clientcore {

class EventTable;
class FileSender;
class FileReceiver;

class FileTransfers : public QObject {
    Q_OBJECT
public:
    explicit FileTransfers(FileTransferHost& host, FileTransferOptions options = {},
                           QObject* parent = nullptr);
    // Stops every transfer and waits for the threads.
    ~FileTransfers() override;

    // Registers the handlers of "OnHaveNewFile", "OnFileReady" and "OnFileData".
    void listen(EventTable& events);
    // The dialogs (the windows', or a test's). Without them offers stay
    // unanswered and nothing can be chosen to send.
    void setQuestions(FileQuestions* questions) { questions_ = questions; }
    // Other sizes and times; before start() only.
    void setOptions(const FileTransferOptions& options);
    // Starts the writer and the watcher.
    void start();

    // "发送文件": the checks, the open-file dialog, then the offer.
    void sendFileClicked(const QString& peer);
    // A file that is not a picture dropped on the peer's chat window: the
    // question "确定给:%s发送文件:%s吗?", then as "发送文件" with that file.
    void fileDropped(const QString& peer, const QString& path);
    // Offers a file after the checks; false (the user told why) when not offered.
    bool offer(const QString& peer, const QString& path);
    // The "*" button of the peer's chat window.
    void stopSend(const QString& peer);
    // The connection was lost: every send stops, every receive ends.
    void stopAll();

    // The file events as the server sends them, already decoded (the
    // handlers registered by listen() post them here): an offer (a sender who
    // is not a friend is a stranger by now) and the answer to an own offer.
    void offerReceived(const QString& sender, const QString& path, qint64 size);
    void answerReceived(const QString& receiver, const QString& path, bool accepted);
    // "OnFileData" (event thread): sender and path GBK, the bytes.
    void onFileData(const std::string& sender, const std::string& path, std::string data);

    std::size_t runningSends() const;
    std::size_t runningReceives() const;

signals:
    // The bar of the peer's chat window: value of maximum bytes.
    void progress(clientcore::FileSide side, const QString& peer, qint64 value, qint64 maximum);
    // The status text under that bar.
    void status(clientcore::FileSide side, const QString& peer, const QString& text);
    // A whole file arrived at path (the finished receive may offer to open it).
    void received(const QString& peer, const QString& path);
    // A message box: caption "提示"; warning picks the exclamation icon.
    void notice(const QString& text, bool warning);
    void beep();
    // Each file event once it has been handled: an offer (not sent for an
    // empty one, which gets no answer) and the answer to an offer.
    void fileOffered(const QString& sender, const QString& path, qint64 size);
    void fileAnswered(const QString& receiver, const QString& path, bool accepted);

private:
    class Sink;
    void answerOffer(const QString& sender, const QString& path, bool accepted);
    // The checks of both ways of sending; the text to show, or empty.
    QString sendRefusal(const QString& peer) const;

    FileTransferHost& host_;
    FileQuestions* questions_ = nullptr;
    FileTransferOptions options_;
    std::unique_ptr<Sink> sink_;
    std::unique_ptr<FileSender> sender_;
    std::unique_ptr<FileReceiver> receiver_;
};

}  // namespace clientcore

Q_DECLARE_METATYPE(clientcore::FileSide)
