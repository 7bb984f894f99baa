#pragma once
// Turns the argument arrays of the server's events into the client's
// records. A missing element, or one of another kind, yields an empty text
// or 0; no event is rejected. Texts stay GBK. The events and their layouts
// are listed in protocol/Events.h.

#include <clientcore/link/Records.h>

#include <varpack/XVarArray.h>

#include <string>

namespace clientcore::decode {

// "OnKUMsg", "OnKUMsgEx", "OnKUMF", "OnPublicMsg" (read by position):
// 0 S sender, 1 S nickname, 2 I flag 1, 3 I flag 2, 4 I group flag, 5 S group, 6 B body.
MessageRecord message(XVarArray& args, MessageSubKind kind);
// "OnKUUp", "OnOutLineKU" (in sequence): S number, S nickname, I flag A, I flag B, S group, I
// points.
PresenceRecord presence(XVarArray& args, bool online);
// "OnKUDown": S number.
PresenceRecord goneDown(XVarArray& args);
// "OnRequest": S number, S nickname, I (unused), S text.
MessageRecord request(XVarArray& args);
// "OnReRequest": I accepted, S number, S nickname, I flag A, S group, I flag B, I online.
struct Answer {
    bool accepted = false;
    PresenceRecord presence;
};
Answer requestAnswer(XVarArray& args);
// "OnDelFriend", "OnKillFriend": S number, S nickname.
MessageRecord removal(XVarArray& args, MessageSubKind kind);
// "OnMedia", "OnReMedia", "OnKillMedia": S number, S second text, S kind [, I accepted].
MediaRecord media(XVarArray& args, int* accepted = nullptr);

}  // namespace clientcore::decode
