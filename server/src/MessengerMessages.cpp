// Plain messages, rich messages and emoticons, to one account or to the
// members of one of the sender's groups; kept for accounts that are offline.
#include "Messenger.h"
#include "platform/Gbk.h"
#include "zeviserver/Store.h"

namespace zeviserver {

using platform::gbk::toUtf8;

namespace {
constexpr size_t kMaxGroupName = 19;
}

void Messenger::onMessage(Session& s, const Args& args, Args& result, const char* event) {
    const std::string& target = args[0].text;
    const bool toGroup = args[1].integer != 0;
    if (toGroup && target.size() > kMaxGroupName) return;
    // The sender is always the session's own account, whatever the client wrote.
    Args out{Value::s(s.number),
             Value::s(s.nicknameGbk),
             Value::i(variant(s.loginType)),
             Value::i(0),
             Value::i(toGroup ? 1 : 0),
             Value::s(toGroup ? target : std::string()),
             Value::b(args[2].text)};
    if (eventPacketSize(event, out) > kMaxClientPacket) return;

    if (!toGroup) {
        if (Store::validNumber(target) && deliverMessage(target, event, out, s))
            result[0].integer = 1;
        return;
    }
    bool any = false;
    for (const auto& [member, group] : s.friends) {
        if (group != target) continue;
        any = deliverMessage(member, event, out, s) || any;
    }
    if (any) result[0].integer = 1;
}

bool Messenger::deliverMessage(const std::string& recipient, const char* event, const Args& out,
                               const Session& from) {
    if (Session* to = online(recipient)) {
        emit(to->link, event, out);
        return true;
    }
    if (!store_.findUser(recipient)) return false;
    StoredMessage m{event,
                    from.number,
                    toUtf8(from.nicknameGbk),
                    static_cast<int>(out[2].integer),
                    static_cast<int>(out[4].integer),
                    toUtf8(out[5].text),
                    out[6].text};
    return store_.storeOffline(recipient, m, offlineLimit_);
}

}  // namespace zeviserver
