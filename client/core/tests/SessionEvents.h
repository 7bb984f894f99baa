/*
 * Builds the argument arrays of the presence and message events that the session tests fire, and
 * gbk turns UTF-8 test text into the GBK bytes those arrays carry.
 */
#pragma once
// Server events the session tests fire at a client: a presence and a message.
#include <platform/Gbk.h>
#include <varpack/XVarArray.h>

#include <string>

inline std::string gbk(const char* utf8) {
    return platform::gbk::fromUtf8(utf8);
}

inline XVarArray upEvent(const std::string& number, const std::string& nick,
                         const std::string& group, int points, int flagB = 1) {
    XVarArray a;
    a.WriteStr(number);
    a.WriteStr(nick);
    a.WriteInt(1);
    a.WriteInt(flagB);
    a.WriteStr(group);
    // The last int, points, is what the session later reports as its level.
    a.WriteInt(points);
    return a;
}

inline XVarArray msgEvent(const std::string& from, const std::string& body,
                          const std::string& group = {}) {
    XVarArray a;
    a.WriteStr(from);
    a.WriteStr("nick" + from);
    a.WriteInt(1);
    a.WriteInt(0);
    // The flag is 1 only when a group is given.
    a.WriteInt(group.empty() ? 0 : 1);
    a.WriteStr(group);
    a.WriteBytes(body.data(), static_cast<int>(body.size()));
    return a;
}
