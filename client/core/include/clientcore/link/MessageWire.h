#pragma once
// The message formats on the wire. Every text here is GBK. The functions'
// names and the kinds of their leading arguments are in protocol/Calls.h.
//
// Plain "KUMsg" (and "KUMsgEx", "KUMF"): S target, I group flag, B body.
// Rich "KUMsgEx" bodies are serialized arrays end to end:
//   head:    {S key} {I 0} then per part {S "M", B text} or {S "P", B picture name}
//   data:    {S key} {I 0} {S "D", B picture name, B chunk}
//   end:     {S key} {I 1}

#include <varpack/XVarArray.h>

#include <string>
#include <vector>

namespace clientcore::wire {

// Longest picture chunk sent in one data body.
inline constexpr int kPictureChunk = 10240;
// Largest picture a sender may send (and a receiver keeps).
inline constexpr long long kPictureLimit = 524288;

struct Segment {
    bool picture = false;
    std::string value;  // the text, or the picture name
};

// The arguments of "KUMsg", "KUMsgEx" and "KUMF".
XVarArray messageArgs(const std::string& target, bool group, const std::string& body);

// The arguments of the other server calls the client makes.
// "H" (keep-alive): I 0.
XVarArray keepAliveArgs();
// "LoginKU": S number, S password, S client kind, B {2}.
XVarArray loginArgs(const std::string& number, const std::string& password,
                    const std::string& kind);
// "DownNet" (going offline): B {1}.
XVarArray goOfflineArgs();
// "REKUMedia" (answer to a call request): S caller, S kind, I accepted.
XVarArray mediaAnswerArgs(const std::string& caller, const std::string& kind, bool accepted);
// "ReRequestFriend": S requester, S the request's text, I accepted.
XVarArray requestAnswerArgs(const std::string& requester, const std::string& text, bool accepted);
// "RequestFriend", "DelFriend", "KillFriend", "SetFriendZhu": S account, S group.
XVarArray accountGroupArgs(const std::string& account, const std::string& group);

std::string richHead(const std::string& key, const std::vector<Segment>& segments);
std::string pictureData(const std::string& key, const std::string& name, const std::string& chunk);
std::string richEnd(const std::string& key);

// The name a picture travels under: a fresh UUID and the extension of the
// path from its last "." (none when the path has no ".").
std::string pictureNameFor(const std::string& path);

// A received "KUMsgEx" body taken apart.
struct RichBody {
    enum class Type { Invalid, Head, Data, End };
    Type type = Type::Invalid;
    std::string key;  // at most 48 bytes
    int state = 0;
    std::vector<Segment> segments;   // Head
    std::string pictureName, chunk;  // Data
};

// Never fails on bad input: what cannot be read yields Type::Invalid.
RichBody parseRichBody(const std::string& body);

}  // namespace clientcore::wire
