#pragma once
// Small rules shared by the chat book's files.
#include <clientcore/friends/FriendList.h>

#include <string>
#include <utility>

#include "common/GbkText.h"

namespace clientcore {

// The automatic reply sent while do-not-disturb is on; never answered itself.
inline const QString& autoReply() {
    static const QString text = QStringLiteral("本人不在,请稍侯联系");
    return text;
}

// Target and group flag of a chat on the wire.
inline std::pair<std::string, bool> targetOf(const FriendInfo& info) {
    if (!info.isGroup) return {toGbk(info.account), false};
    return {info.name == defaultGroup() ? std::string() : toGbk(info.name), true};
}

}  // namespace clientcore
