#pragma once
// The events the messaging server sends a client, by their names on the
// wire, each with the layout of its arguments (S a GBK text, I a 32-bit
// integer, B a block of bytes, read by position).

#include <array>
#include <string_view>

namespace protocol::event {

// Messages, in the layout
//   S sender, S sender's nickname, I flag 1, I flag 2, I 1 from a group,
//   S group, B body.
// What a "KUMsg" call sent (the body is GBK text).
inline constexpr char kMessage[] = "OnKUMsg";
// What a "KUMsgEx" call sent (the body holds serialized arrays).
inline constexpr char kRichMessage[] = "OnKUMsgEx";
// What a "KUMF" call sent (the body is the emoticon movie's address).
inline constexpr char kEmoticon[] = "OnKUMF";
// An operator's message to everyone online, from the administrator account.
inline constexpr char kPublicMessage[] = "OnPublicMsg";

// Presence.
// An account is online, and the end of a login for the own account:
//   S account, S nickname, I 1, I icon variant, S group, I points.
inline constexpr char kOnline[] = "OnKUUp";
// A friend that is offline at login, in the layout of kOnline with I 0 third.
inline constexpr char kOffline[] = "OnOutLineKU";
// A friend went offline: S account.
inline constexpr char kWentOffline[] = "OnKUDown";
// The login was refused: S account.
inline constexpr char kLoginRefused[] = "OnLoginFalse";

// Friends.
// Someone asks to become a friend: S account, S nickname, I 0, S the request's text.
inline constexpr char kFriendRequest[] = "OnRequest";
// The answer to a request made: I 1 accepted / 0 refused, S account, S nickname,
// I 1, S group, I icon variant, I 1 online.
inline constexpr char kFriendAnswer[] = "OnReRequest";
// A friend removed this account: S account, S nickname.
inline constexpr char kFriendRemoved[] = "OnDelFriend";
// An account blocked this one: S account, S nickname.
inline constexpr char kFriendBlocked[] = "OnKillFriend";

// Calls.
// A call is offered: S caller, S caller's nickname, S kind.
inline constexpr char kCallOffered[] = "OnMedia";
// The answer to an offer made: S callee, S callee's nickname, S kind, I 1 accepted / 0 refused.
inline constexpr char kCallAnswered[] = "OnReMedia";
// The other side ended the call or withdrew its offer: S account, S nickname, S kind.
inline constexpr char kCallEnded[] = "OnKillMedia";

// Files.
// A file is offered: S sender, S sender's nickname, I icon variant, S path, I size.
inline constexpr char kFileOffered[] = "OnHaveNewFile";
// The answer to an offer made: S receiver, S path, I 1 accepted / 0 refused.
inline constexpr char kFileAnswered[] = "OnFileReady";
// One piece of an accepted file: S sender, S path, B the bytes.
inline constexpr char kFileData[] = "OnFileData";
// The end of a file: S sender, S path, I 1.
inline constexpr char kFileOver[] = "OnFileOver";

// A newer client version exists: S version, S download address.
inline constexpr char kNewVersion[] = "OnNewVer";

// Every event, in the order a client subscribes to them at login.
inline constexpr std::array<std::string_view, 20> kAll = {
    kMessage,      kOnline,        kWentOffline,   kLoginRefused, kFriendRequest,
    kFriendAnswer, kFriendRemoved, kFriendBlocked, kOffline,      kCallOffered,
    kCallAnswered, kCallEnded,     kRichMessage,   kEmoticon,     kFileOffered,
    kFileAnswered, kFileData,      kFileOver,      kNewVersion,   kPublicMessage};

}  // namespace protocol::event
