#pragma once
// File transfers joined to a session: the session is their host, its file
// events and chunks go to them, and a lost connection stops them. Destroy it
// before the session.

#include <clientcore/files/FileTransfers.h>

#include <memory>

namespace clientcore {

class ClientSession;

class SessionFiles {
public:
    SessionFiles(ClientSession& session, FileQuestions& questions,
                 FileTransferOptions options = {});
    ~SessionFiles();
    FileTransfers& transfers() { return *transfers_; }

private:
    class Host;
    ClientSession& session_;
    std::unique_ptr<Host> host_;
    std::unique_ptr<FileTransfers> transfers_;
};

}  // namespace clientcore
