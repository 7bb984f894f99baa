#pragma once
// The functions a logged-in client calls on the messaging server, by their
// names on the wire, each with the layout of its arguments. Arguments are
// read by position: S a text (GBK), I a 32-bit integer, B a block of bytes.
//
// Each k...Kinds constant spells the kinds of the leading arguments the
// server requires before it runs the function (what follows is not checked);
// the client's builders in clientcore/link/MessageWire.h write exactly these.
// Every call answers [I 1] when it took effect and [I 0] otherwise.

namespace protocol::call {

// Logging in: S account, S password, S client kind ("PC"), B {2}. The only
// call accepted before a login; its answer arrives later, as "OnKUUp" of the
// own account or "OnLoginFalse".
inline constexpr char kLogin[] = "LoginKU";
inline constexpr char kLoginKinds[] = "SS";  // the client kind, when present, is S

// Keep-alive, sent while nothing else is: I 0 (not checked).
inline constexpr char kKeepAlive[] = "H";
inline constexpr char kKeepAliveKinds[] = "";

// Going offline before closing the connection: B {1} (not checked).
inline constexpr char kGoOffline[] = "DownNet";
inline constexpr char kGoOfflineKinds[] = "";

// Messages: S target account or group, I 1 for a group, B body.
// A plain text message; the body is GBK text.
inline constexpr char kMessage[] = "KUMsg";
// A rich message (texts and pictures); the body holds serialized arrays.
inline constexpr char kRichMessage[] = "KUMsgEx";
// An animated emoticon; the body is the movie's address.
inline constexpr char kEmoticon[] = "KUMF";
inline constexpr char kMessageKinds[] = "SIB";

// Friends.
// Asking an account to become a friend: S account, S group the asker files it in.
inline constexpr char kRequestFriend[] = "RequestFriend";
inline constexpr char kRequestFriendKinds[] = "SS";
// Answering a request: S requester, S the request's text, I 1 accepted / 0 refused.
inline constexpr char kAnswerFriend[] = "ReRequestFriend";
inline constexpr char kAnswerFriendKinds[] = "SSI";
// Removing a friend: S account (a group may follow, not read).
inline constexpr char kRemoveFriend[] = "DelFriend";
inline constexpr char kRemoveFriendKinds[] = "S";
// Blocking an account: S account (a group may follow, not read).
inline constexpr char kBlockFriend[] = "KillFriend";
inline constexpr char kBlockFriendKinds[] = "S";
// Moving a friend to another group: S account, S group.
inline constexpr char kSetFriendGroup[] = "SetFriendZhu";
inline constexpr char kSetFriendGroupKinds[] = "SS";

// Files, relayed through the server.
// Offering a file: S receiver, S path, I size in bytes.
inline constexpr char kOfferFile[] = "TalkSendFile";
inline constexpr char kOfferFileKinds[] = "SSI";
// Answering an offer: S sender, S path, I 1 accepted / 0 refused.
inline constexpr char kAnswerFile[] = "RetTalkSendFile";
inline constexpr char kAnswerFileKinds[] = "SSI";
// One piece of an accepted file: S receiver, S path, B the bytes.
inline constexpr char kFileData[] = "TranseFileData";
inline constexpr char kFileDataKinds[] = "SSB";
// The end of a file: S receiver, S path.
inline constexpr char kFileOver[] = "TranseFileOver";
inline constexpr char kFileOverKinds[] = "SS";

// Calls (sound or sound and picture), negotiated through the server.
// Offering a call: S callee, S kind.
inline constexpr char kOfferCall[] = "KUMedia";
inline constexpr char kOfferCallKinds[] = "SS";
// Answering an offered call: S caller, S kind, I 1 accepted / 0 refused.
inline constexpr char kAnswerCall[] = "REKUMedia";
inline constexpr char kAnswerCallKinds[] = "SSI";
// Ending a call, or withdrawing an offer: S the other account, S kind.
inline constexpr char kEndCall[] = "KillMedia";
inline constexpr char kEndCallKinds[] = "SS";

}  // namespace protocol::call
