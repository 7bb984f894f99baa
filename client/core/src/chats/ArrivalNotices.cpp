#include <clientcore/chats/ArrivalNotices.h>
#include <clientcore/history/LogEntries.h>
#include <protocol/Events.h>

#include <QFileInfo>

namespace clientcore {

namespace {
constexpr int kLineLength = 120;
}

ArrivalNotices::ArrivalNotices(ClientSession& session, Notifier& notifier, ChatTest chatActive,
                               IconOf icon, QObject* parent)
    : QObject(parent),
      session_(session),
      notifier_(notifier),
      chatActive_(std::move(chatActive)),
      icon_(std::move(icon)) {
    connect(&session_, &ClientSession::arrived, this, &ArrivalNotices::arrived);
    connect(&session_, &ClientSession::fileEvent, this,
            [this](const QString& event, const QString& account, const QString& path, qint64) {
                if (event == QLatin1String(protocol::event::kFileOffered))
                    fromAccount(account,
                                QStringLiteral("发来文件 %1").arg(QFileInfo(path).fileName()));
            });
    connect(&session_, &ClientSession::mediaEvent, this,
            [this](const QString& event, const QString& account, const QString&,
                   const QString& kind, int) {
                if (event != QLatin1String(protocol::event::kCallOffered)) return;
                // "SOUND" asks for a voice call, anything else for video.
                fromAccount(account, kind == QLatin1String("SOUND")
                                         ? QStringLiteral("邀请你语音聊天")
                                         : QStringLiteral("邀请你视频聊天"));
            });
    connect(&notifier_, &Notifier::activated, this, [this](quint64 chatId) {
        session_.openChat(chatId);
        emit chatOpened(chatId);
    });
}

QString ArrivalNotices::firstLine(const QString& text) {
    // Pictures and faces of a rich message as words, not as their codes.
    QString plain;
    for (const MessagePart& part : partsOfLoggedBody(text)) {
        if (part.kind == MessagePart::Kind::Picture)
            plain += QStringLiteral("[图片]");
        else if (part.kind == MessagePart::Kind::Face)
            plain += QStringLiteral("[表情]");
        else
            plain += part.text;
    }
    QString line = plain.section(QLatin1Char('\n'), 0, 0).trimmed();
    if (line.size() > kLineLength) line = line.left(kLineLength) + QStringLiteral("…");
    return line;
}

void ArrivalNotices::fromAccount(const QString& account, const QString& text) {
    const auto info = session_.friends()->findAccount(account);
    if (info) arrived(info->id, info->name, text);
}

void ArrivalNotices::arrived(quint64 chatId, const QString& sender, const QString& text) {
    if (!session_.settings().desktopNotifications() || session_.doNotDisturb()) return;
    if (chatActive_ && chatActive_(chatId)) return;
    notifier_.notify(chatId, sender, firstLine(text), icon_ ? icon_(chatId) : QString());
}

}  // namespace clientcore
