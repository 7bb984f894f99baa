#include "OperatorRequests.h"

#include <arpa/inet.h>

#include <chrono>
#include <thread>

#include "Messenger.h"
#include "zeviserver/Store.h"

namespace zeviserver {

namespace {

const char* stateName(SessionInfo::State state) {
    switch (state) {
        case SessionInfo::State::Online:
            return "online";
        case SessionInfo::State::LoggingIn:
            return "logging-in";
        default:
            return "connected";
    }
}

std::string dotted(uint32_t address) {
    if (address == 0) return "-";
    in_addr a{htonl(address)};
    char text[INET_ADDRSTRLEN] = {};
    return inet_ntop(AF_INET, &a, text, sizeof text) ? text : "-";
}

}  // namespace

std::string OperatorRequests::handle(const std::string& line) {
    auto space = line.find(' ');
    std::string verb = line.substr(0, space);
    std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
    if (verb == "public" && !rest.empty()) {
        messenger_.publicMessage(rest);
    } else if (verb == "newver") {
        auto tab = rest.find('\t');
        messenger_.newVersion(rest.substr(0, tab),
                              tab == std::string::npos ? std::string() : rest.substr(tab + 1));
    } else if (verb == "drop" && !rest.empty()) {
        messenger_.dropConnection(rest);
    } else if (verb == "sessions" && rest.empty()) {
        return sessions();
    } else if (verb == "kick" && Store::validNumber(rest)) {
        if (!messenger_.endSession(rest)) return "error " + rest + " is not online";
    } else if ((verb == "ban" || verb == "unban") && Store::validNumber(rest)) {
        return ban(rest, verb == "ban");
    } else if (verb == "delete" && Store::validNumber(rest)) {
        return remove(rest);
    } else if (verb == "backup" && rest.size() > 1 && rest.front() == '/') {
        return backup(rest);
    } else {
        return "error unknown request";
    }
    return "ok";
}

std::string OperatorRequests::sessions() {
    std::string out = "ok";
    for (const SessionInfo& s : messenger_.sessions()) {
        out += "\n";
        out += s.number.empty() ? "-" : s.number;
        out += "\t";
        out += stateName(s.state);
        out += "\t" + dotted(s.address) + "\t" + std::to_string(s.onlineSeconds);
    }
    return out;
}

std::string OperatorRequests::ban(const std::string& number, bool banned) {
    if (!store_.setBanned(number, banned)) return "error no account " + number;
    // The flag is set first, so a login racing with the kick is refused too.
    if (banned) messenger_.endSession(number);
    return "ok";
}

std::string OperatorRequests::remove(const std::string& number) {
    if (number == Store::kAdministrator) return "error the administrator account stays";
    if (!store_.findUser(number)) return "error no account " + number;
    // Banned first so the account cannot log in again between the kick and
    // the deletion.
    store_.setBanned(number, true);
    if (messenger_.endSession(number)) {
        // The session's logout puts its unconfirmed messages back into the
        // store; the account goes once that is done, so nothing of it stays.
        // Bounded: with a single io thread the logout waits for this one.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (messenger_.isOnline(number) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!store_.deleteAccount(number)) return "error no account " + number;
    return "ok";
}

std::string OperatorRequests::backup(const std::string& path) {
    try {
        store_.backupTo(path);
    } catch (const std::exception& e) {
        return std::string("error ") + e.what();
    }
    return "ok";
}

}  // namespace zeviserver
