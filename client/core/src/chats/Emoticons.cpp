#include <clientcore/chats/Emoticons.h>
#include <clientcore/common/LevelRules.h>
#include <clientcore/common/PostTo.h>
#include <clientcore/session/ClientSession.h>
#include <httpdownload/HttpDownload.h>
#include <platform/Uuid.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

namespace clientcore {
namespace {

const QString& emoticonText() {
    static const QString text = QStringLiteral("魔法表情");
    return text;
}

}  // namespace

Emoticons::Emoticons(ClientSession* session, QObject* parent)
    : QObject(parent),
      session_(session),
      download_(std::make_unique<httpdownload::HttpDownload>()),
      queue_([this](Request& r) { fetch(r); }) {
    // https addresses: the operator's own authority counts besides the system's store.
    download_->setAuthorityFile(
        session_->settings().value(QStringLiteral("server/authorityFile")).toStdString());
    player_ = [this](const QString& path) {
        QString program = session_->settings().playerProgram();
        if (program.isEmpty())
            program = session_->paths().programFolder() + QStringLiteral("/Flickmote");
        QProcess::startDetached(program, {path});
    };
    connect(session_, &ClientSession::emoticonReceived, this, &Emoticons::onReceived);
    connect(session_, &ClientSession::chatShown, this, &Emoticons::onChatShown);
    queue_.start();
}

Emoticons::~Emoticons() {
    download_->stop();
    queue_.stop();
}

QString Emoticons::catalogueUrl() const {
    return session_->settings().emoticonCatalogue();
}

Emoticons::SendResult Emoticons::send(quint64 chatId, const QString& choice) {
    if (choice.isEmpty()) return SendResult::Nothing;
    if (!levels::sendsEmoticons(session_->level())) {
        emit refused(QStringLiteral("你的在线点数未达到发魔法表情"));
        return SendResult::LevelTooLow;
    }
    const QString url = session_->settings().emoticonBase() + choice;
    if (!session_->sendEmoticon(chatId, url)) return SendResult::NoChat;
    queue_.push({url, true, chatId});
    return SendResult::Sent;
}

void Emoticons::onReceived(quint64 chatId, const QString& url) {
    if (session_->doNotDisturb()) return;
    // Only movies from the configured emoticon address are fetched; another
    // address is shown as its text.
    const QString base = session_->settings().emoticonBase();
    const QString name = url.mid(base.size());
    if (base.isEmpty() || !url.startsWith(base) || name.isEmpty() ||
        name.contains(QRegularExpression(QStringLiteral("[\\x00-\\x1f\\x7f]")))) {
        session_->showEmoticonLine(chatId, false, url);
        return;
    }
    queue_.push({url, false, chatId});
}

void Emoticons::fetch(Request& request) {
    const QString uuid = QString::fromStdString(platform::newUuidHex());
    if (uuid.isEmpty()) return;
    const QDir temp(session_->paths().tempFolder());
    temp.mkpath(QStringLiteral("."));
    const QString path = temp.filePath(uuid + extensionOf(request.url));
    if (download_->Download(request.url.toStdString(), path.toStdString(), true) !=
        httpdownload::HttpDownload::Done)
        return;
    // Only a movie goes to the player; anything else stays unplayed.
    if (!looksLikeMovie(path)) {
        QFile::remove(path);
        return;
    }
    postTo(this, [this, request, path] { arrived(request, path); });
}

void Emoticons::arrived(const Request& request, const QString& path) {
    if (request.playNow) {
        play({path});
        session_->showEmoticonLine(request.chatId, true, emoticonText());
        return;
    }
    if (session_->doNotDisturb()) return;
    if (session_->chatVisible(request.chatId)) {
        emit askToPlay(request.chatId, questionFor(request.chatId), {path});
    } else {
        waiting_[request.chatId].append(path);
    }
    session_->showEmoticonLine(request.chatId, false, emoticonText());
}

void Emoticons::onChatShown(quint64 chatId) {
    const auto found = waiting_.find(chatId);
    if (found == waiting_.end()) return;
    const QStringList paths = found->second;
    waiting_.erase(found);
    if (!paths.isEmpty()) emit askToPlay(chatId, questionFor(chatId), paths);
}

void Emoticons::play(const QStringList& paths) {
    for (const QString& path : paths) {
        if (!looksLikeMovie(path)) continue;
        player_(path);
        emit played(path);
    }
}

QStringList Emoticons::waiting(quint64 chatId) const {
    const auto found = waiting_.find(chatId);
    return found == waiting_.end() ? QStringList() : found->second;
}

QString Emoticons::questionFor(quint64 chatId) const {
    const auto info = session_->friends()->findChat(chatId);
    return QStringLiteral("是否播放来自%1的魔法表情").arg(info ? info->name : QString());
}

bool Emoticons::looksLikeMovie(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray head = file.read(3);
    return head == "FWS" || head == "CWS" || head == "ZWS";
}

QString Emoticons::extensionOf(const QString& url) {
    const qsizetype dot = url.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) return QStringLiteral(".swf");
    const QString ext = url.mid(dot);
    static const QRegularExpression plain(QStringLiteral("^\\.[A-Za-z0-9]{1,8}$"));
    return plain.match(ext).hasMatch() ? ext : QStringLiteral(".swf");
}

}  // namespace clientcore
