#pragma once
// The requests an operator sends through the control socket, one line each:
//   public <text>              "OnPublicMsg" to everyone online
//   newver <version>\t<url>    "OnNewVer" to everyone online
//   drop <number>              closes the account's connection
//   sessions                   lists the connections, one per line after "ok"
//   kick <number>              ends the account's session
//   ban <number> / unban <number>
//   delete <number>            ends the session, then deletes the account
//   backup <absolute path>     copies the database while the server runs
// The answer starts with "ok" or "error <reason>".

#include <string>

namespace zeviserver {

class Messenger;
class Store;

class OperatorRequests {
public:
    OperatorRequests(Messenger& messenger, Store& store) : messenger_(messenger), store_(store) {}
    std::string handle(const std::string& line);

private:
    std::string sessions();
    std::string ban(const std::string& number, bool banned);
    std::string remove(const std::string& number);
    std::string backup(const std::string& path);

    Messenger& messenger_;
    Store& store_;
};

}  // namespace zeviserver
