#pragma once
// What the server's events are turned into before the client acts on them.
// Text fields are GBK, 20 bytes with the terminating zero; longer texts are
// cut at a character boundary so that no GBK character is split.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace clientcore {

inline constexpr std::size_t kTextFieldSize = 20;

// A zero-terminated GBK text of at most 19 bytes.
class TextField {
public:
    TextField() { bytes_.fill('\0'); }
    explicit TextField(std::string_view gbk) : TextField() { assign(gbk); }
    void assign(std::string_view gbk);
    std::string text() const { return std::string(bytes_.data()); }
    bool empty() const { return bytes_[0] == '\0'; }
    bool operator==(const TextField& other) const { return text() == other.text(); }

private:
    std::array<char, kTextFieldSize> bytes_;
};

// Built for "OnKUUp", "OnKUDown", "OnReRequest", "OnOutLineKU" and the
// unknown sender of "OnHaveNewFile".
struct PresenceRecord {
    TextField number;
    TextField nickname;
    TextField group;
    uint8_t flagA = 0;     // first flag integer not 0
    uint8_t online = 0;    // 1 = online
    uint8_t flagB = 0;     // second flag integer not 0: picks the icon set
    uint8_t goneDown = 0;  // 1 only from "OnKUDown"
    int32_t points = 0;    // for the own account: the level
};

enum class MessageSubKind : uint8_t {
    Message = 0,
    FriendRequest = 2,
    RemovedByPeer = 3,
    BlockedByPeer = 4,
    RichData = 100,
    Emoticon = 200,
};

// Built for "OnKUMsg", "OnKUMsgEx", "OnKUMF", "OnRequest", "OnDelFriend",
// "OnKillFriend".
struct MessageRecord {
    MessageSubKind subKind = MessageSubKind::Message;
    uint8_t flag1 = 0;  // the sender's icon set, used when the sender is unknown
    uint8_t flag2 = 0;
    TextField sender;
    TextField senderName;
    uint8_t groupFlag = 0;  // addressed to a group
    TextField text;         // group name of a message, or the request text
    bool hasBody = false;   // false: the event carried no byte block
    std::string body;       // the byte block, owned by the record
};

// Built for "OnMedia", "OnReMedia", "OnKillMedia".
struct MediaRecord {
    TextField number;
    TextField second;
    TextField kind;
};

}  // namespace clientcore
