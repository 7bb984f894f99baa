/*
 * Adapts a ClientSession to the file transfer host and wires its events to a FileTransfers object.
 * Host forwards server calls, level, do-not-disturb, contact lookup and the received folder to the
 * session. The constructor connects file events and going offline, installs the raw data handler
 * and starts the receiver. The destructor clears the handler before destroying the transfers, so
 * no chunk is pushed into a destroyed receiver.
 */
#include <clientcore/files/SessionFiles.h>
#include <clientcore/session/ClientSession.h>

namespace clientcore {

class SessionFiles::Host : public FileTransferHost {
public:
    explicit Host(ClientSession& s) : s_(s) {}
    bool queueServerCall(const std::string& name, const XVarArray& args) override {
        return s_.queueServerCall(name, args);
    }
    bool callServerNow(const std::string& name, const XVarArray& args, XVarArray* result) override {
        return s_.callServerNow(name, args, result);
    }
    int level() const override { return s_.level(); }
    bool doNotDisturb() const override { return s_.doNotDisturb(); }
    // Only the name and online state are passed on. An unknown account gives no contact, which
    // makes sendRefusal refuse the send.
    std::optional<Contact> contact(const QString& account) const override {
        const auto info = s_.friends()->findAccount(account);
        if (!info) return std::nullopt;
        return Contact{info->name, info->online};
    }
    QString receivedFolder() const override { return s_.paths().receivedFolder(); }

private:
    ClientSession& s_;
};

SessionFiles::SessionFiles(ClientSession& session, FileQuestions& questions,
                           FileTransferOptions options)
    : session_(session),
      host_(std::make_unique<Host>(session)),
      transfers_(std::make_unique<FileTransfers>(*host_, questions, options)) {
    FileTransfers* t = transfers_.get();
    QObject::connect(&session, &ClientSession::fileEvent, t, &FileTransfers::onFileEvent);
    // Every transfer ends with the connection it runs on.
    QObject::connect(&session, &ClientSession::wentOffline, t, &FileTransfers::stopAll);
    session.setFileDataHandler(
        [t](const std::string& sender, const std::string& path, std::string data) {
            t->onFileData(sender, path, std::move(data));
        });
    t->start();
}

SessionFiles::~SessionFiles() {
    // The handler captured a raw pointer to the transfers, so it must be cleared before they are
    // destroyed.
    session_.setFileDataHandler({});
    transfers_.reset();
}

}  // namespace clientcore
