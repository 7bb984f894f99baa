#pragma once
// Animated emoticons: sending one chosen from the catalogue ("魔法", the
// level rule, "KUMF"), the emoticon thread that downloads each movie into the
// temporary folder, playing the own copy at once, asking before playing a
// received one, and keeping those that arrive while their chat is closed
// until it is opened. Nothing of it runs while do-not-disturb is on.
//
// Lives on the session's thread; the downloads run on its own thread.

#include <clientcore/common/WorkerQueue.h>

#include <QObject>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>

namespace httpdownload {
class HttpDownload;
}

namespace clientcore {

class ClientSession;

class Emoticons : public QObject {
    Q_OBJECT
public:
    // Starts the player with one movie's path.
    using Player = std::function<void(const QString& path)>;

    explicit Emoticons(ClientSession* session, QObject* parent = nullptr);
    ~Emoticons() override;

    // Replaces the default player (the program the settings name, started
    // without a shell).
    void setPlayer(Player player) { player_ = std::move(player); }
    // The catalogue page shown to choose an emoticon.
    QString catalogueUrl() const;

    enum class SendResult { Sent, Nothing, LevelTooLow, NoChat };
    // "魔法" after the catalogue answered `choice` (empty: nothing chosen).
    SendResult send(quint64 chatId, const QString& choice);
    // Plays the movies in order (the answer Yes to askToPlay).
    void play(const QStringList& paths);
    // Movies waiting for their chat to be opened, in arrival order.
    QStringList waiting(quint64 chatId) const;

    // A file that starts like a movie ("FWS", "CWS" or "ZWS").
    static bool looksLikeMovie(const QString& path);
    // The local copy's extension: from the URL's last "." when that is a
    // plain extension (letters and digits), else ".swf".
    static QString extensionOf(const QString& url);

signals:
    // Show text with the stop icon and the caption "提示".
    void refused(const QString& text);
    // Ask "是否播放来自%s的魔法表情" (question, Yes/No); on Yes call play(paths).
    void askToPlay(quint64 chatId, const QString& question, const QStringList& paths);
    // A movie was handed to the player (tests and the windows may watch).
    void played(const QString& path);

private:
    struct Request {
        QString url;
        bool playNow = false;
        quint64 chatId = 0;
    };
    void onReceived(quint64 chatId, const QString& url);
    void onChatShown(quint64 chatId);
    void fetch(Request& request);                               // emoticon thread
    void arrived(const Request& request, const QString& path);  // session thread
    QString questionFor(quint64 chatId) const;

    ClientSession* session_;
    Player player_;
    std::map<quint64, QStringList> waiting_;
    std::unique_ptr<httpdownload::HttpDownload> download_;  // the emoticon thread's
    WorkerQueue<Request> queue_;
};

}  // namespace clientcore
