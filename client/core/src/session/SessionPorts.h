#pragma once
// The session as its features see it: one adapter that implements the narrow
// ports of the call control and the file transfer over the session's parts,
// so that neither feature knows the session itself.

#include <clientcore/calls/CallPorts.h>
#include <clientcore/files/FileTransferHost.h>

namespace clientcore {

class ClientSession;

class SessionPorts : public CallHost, public FileTransferHost {
public:
    explicit SessionPorts(ClientSession& session) : s_(session) {}

    // Both ports.
    bool queueServerCall(const std::string& name, const XVarArray& args) override;
    bool doNotDisturb() const override;

    // CallHost.
    QString ownAccount() const override;
    quint64 chatOfAccount(const QString& account) const override;
    QString accountOfChat(quint64 chatId) const override;
    void openChat(quint64 chatId) override;

    // FileTransferHost.
    bool callServerNow(const std::string& name, const XVarArray& args, XVarArray* result) override;
    int level() const override;
    std::optional<Contact> contact(const QString& account) const override;
    QString receivedFolder() const override;
    void afterSender(const std::string& account, const std::string& nickname, bool flagB,
                     std::function<void()> then) override;

private:
    ClientSession& s_;
};

}  // namespace clientcore
