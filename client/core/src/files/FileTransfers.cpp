/*
 * Connects the window side of file transfers to the sending and receiving workers. A send is
 * checked (peer online, not the admin account, size and path length) before the TalkSendFile call
 * is queued and the offer remembered by the sender. Server events then arrive through onFileEvent:
 * OnHaveNewFile asks the user for a save path and answers the sender, and OnFileReady starts a
 * send only for an offer this client made. Worker threads report through the Sink, which posts
 * each report to this object's thread as a queued call.
 */
#include <clientcore/files/FileNames.h>
#include <clientcore/files/FileTransfers.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "FileReceiver.h"
#include "FileSender.h"
#include "TransferSink.h"
#include "common/GbkText.h"

namespace clientcore {

namespace {

// The protocol carries sizes as 32-bit signed integers.
constexpr qint64 kMaxSize = 0x7fffffff;
// The longest path the server relays, in bytes.
constexpr std::size_t kMaxWirePath = 259;

}  // namespace

// Reports of the worker threads, posted to the window thread.
class FileTransfers::Sink : public TransferSink {
public:
    explicit Sink(FileTransfers* owner) : owner_(owner) {}
    void progress(FileSide side, const QString& peer, qint64 value, qint64 maximum) override {
        post([o = owner_, side, peer, value, maximum] {
            emit o->progress(side, peer, value, maximum);
        });
    }
    void status(FileSide side, const QString& peer, const QString& text) override {
        post([o = owner_, side, peer, text] { emit o->status(side, peer, text); });
    }
    void beep() override {
        post([o = owner_] {
            // Do-not-disturb is read on the window thread when the posted call runs, not when the
            // worker reported.
            if (!o->host_.doNotDisturb()) emit o->beep();
        });
    }
    void received(const QString& peer, const QString& path) override {
        post([o = owner_, peer, path] { emit o->received(peer, path); });
    }
    void sendEnded() override {
        // Joining is left to the window thread because a sending thread cannot join itself.
        // Nothing happens once sender_ has been reset.
        post([o = owner_] {
            if (o->sender_) o->sender_->reap();
        });
    }

private:
    template <class F>
    void post(F&& f) {
        QMetaObject::invokeMethod(owner_, std::forward<F>(f), Qt::QueuedConnection);
    }
    FileTransfers* owner_;
};

FileTransfers::FileTransfers(FileTransferHost& host, FileQuestions& questions,
                             FileTransferOptions options, QObject* parent)
    : QObject(parent),
      host_(host),
      questions_(questions),
      options_(options),
      sink_(std::make_unique<Sink>(this)),
      sender_(std::make_unique<FileSender>(host, *sink_, options_)),
      receiver_(std::make_unique<FileReceiver>(*sink_, options_)) {
    // Registers FileSide so it can travel through queued signal connections.
    qRegisterMetaType<clientcore::FileSide>();
}

// Both workers are destroyed here, sender first, before any member such as the sink goes, so no
// sending, writer or watcher thread is left reporting into a destroyed sink.
FileTransfers::~FileTransfers() {
    sender_.reset();
    receiver_.reset();
}

void FileTransfers::start() {
    receiver_->start();
}

// Empty text means the send is allowed; otherwise it is the notice to show.
QString FileTransfers::sendRefusal(const QString& peer) const {
    const auto contact = host_.contact(peer);
    if (!contact || !contact->online) return QStringLiteral("好友不在线不能发文件");
    if (peer == QStringLiteral("1000")) return QStringLiteral("不能给管理员发文件");
    return {};
}

void FileTransfers::sendFileClicked(const QString& peer) {
    if (const QString refusal = sendRefusal(peer); !refusal.isEmpty()) {
        emit notice(refusal, false);
        return;
    }
    const QString path = questions_.chooseFileToSend(peer, QStringLiteral("选取要传输的文件"));
    if (!path.isEmpty()) offer(peer, path);
}

void FileTransfers::fileDropped(const QString& peer, const QString& path) {
    const auto contact = host_.contact(peer);
    const QString question =
        QStringLiteral("确定给:%1发送文件:%2吗?")
            .arg(contact ? contact->name : peer, QDir::toNativeSeparators(path));
    if (questions_.confirmSend(peer, question)) offer(peer, path);
}

bool FileTransfers::offer(const QString& peer, const QString& path) {
    if (const QString refusal = sendRefusal(peer); !refusal.isEmpty()) {
        emit notice(refusal, false);
        return false;
    }
    QFile file(path);
    // A file that cannot be opened is dropped with no notice.
    if (!file.open(QIODevice::ReadOnly)) return false;
    const qint64 size = file.size();
    file.close();
    // kMaxSize keeps the size within the protocol's signed 32-bit field, so the cast to int32_t
    // below cannot wrap.
    if (size > kMaxSize) {
        emit notice(QStringLiteral("文件太大,不能发送:只能发送小于2GB的文件"), true);
        return false;
    }
    const std::string wirePath = toGbk(path);
    // The limit counts the encoded GBK bytes, not the characters.
    if (wirePath.size() > kMaxWirePath) {
        emit notice(QStringLiteral("文件路径太长,不能发送"), true);
        return false;
    }
    FileSender::Offer o{peer, toGbk(peer), path, wirePath, size};
    XVarArray args;
    args.WriteStr(o.peerGbk);
    args.WriteStr(o.wirePath);
    args.WriteInt(static_cast<int32_t>(size));
    // The offer is remembered only when the call was queued, so a failed queue leaves nothing for
    // a later OnFileReady to match.
    if (!host_.queueServerCall("TalkSendFile", args)) return false;
    sender_->offered(o);
    emit progress(FileSide::Send, peer, 0, size);
    return true;
}

void FileTransfers::stopSend(const QString& peer) {
    sender_->stop(peer);
}

void FileTransfers::stopAll() {
    sender_->stopAll();
    receiver_->abortAll();
}

void FileTransfers::onFileEvent(const QString& event, const QString& account, const QString& path,
                                qint64 size) {
    // Other event names are ignored. For OnFileReady, a nonzero size field means the peer
    // accepted.
    if (event == QStringLiteral("OnHaveNewFile")) {
        onOffer(account, path, size);
    } else if (event == QStringLiteral("OnFileReady")) {
        onReady(account, path, size != 0);
    }
}

void FileTransfers::onOffer(const QString& sender, const QString& path, qint64 size) {
    // An empty file is not answered at all.
    if (size == 0) return;
    // Except for an empty file, the sender always gets an answer: 0 unless the user chose a path
    // and the receiver created the ".part" file.
    bool accepted = false;
    // A negative size describes no file; with do-not-disturb every offer is
    // refused without a dialog.
    if (size > 0 && !host_.doNotDisturb()) {
        const auto contact = host_.contact(sender);
        const QString title =
            QStringLiteral("选取接收来自:%1 的文件").arg(contact ? contact->name : sender);
        // The proposed path lies in the received folder, under the sender's file name as made safe
        // by safeName.
        const QString proposed = QDir(host_.receivedFolder()).filePath(filenames::safeName(path));
        const QString chosen = questions_.chooseSavePath(sender, title, proposed);
        if (!chosen.isEmpty())
            accepted = receiver_->accept(sender, toGbk(sender), toGbk(path), size, chosen);
    }
    XVarArray args;
    args.WriteStr(toGbk(sender));
    args.WriteStr(toGbk(path));
    args.WriteInt(accepted ? 1 : 0);
    host_.callServerNow("RetTalkSendFile", args, nullptr);
}

void FileTransfers::onReady(const QString& receiver, const QString& path, bool accepted) {
    // Only an offer this client made and nobody answered yet: a peer cannot
    // have any other local file sent by naming its path.
    const auto offer = sender_->takeOffer(toGbk(receiver), toGbk(path));
    if (!offer) return;
    const auto contact = host_.contact(receiver);
    if (!accepted) {
        if (contact) emit notice(QStringLiteral("%1拒绝接收文件").arg(contact->name), true);
        return;
    }
    // An accepted offer to an account no longer in the list is not started, and since the offer
    // was already taken it cannot be started later.
    if (!contact) return;
    sender_->start(*offer);
}

// Runs on the event thread; the data is moved straight into the writer's queue.
void FileTransfers::onFileData(const std::string& sender, const std::string& path,
                               std::string data) {
    receiver_->push(sender, path, std::move(data));
}

std::size_t FileTransfers::runningSends() const {
    return sender_->running();
}
std::size_t FileTransfers::runningReceives() const {
    return receiver_->count();
}

}  // namespace clientcore
