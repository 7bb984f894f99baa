#pragma once
// Assembles received rich messages ("KUMsgEx" bodies): the head with its
// segments, the picture data appended under RecvPic/, and the end that
// completes the message. Runs on the event worker thread.
//
// Peers are not trusted: a picture name is written only when it is 32 hex
// digits with an allowed extension; picture data count only from the sender
// of the message they belong to; a picture growing past the 512 KB limit is
// removed and left out of the message; a key or a picture name that is already
// in use (another peer copying them from a group message) is refused.

#include <clientcore/link/MessageWire.h>
#include <clientcore/link/Records.h>

#include <QString>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace clientcore {

struct RichMessage {
    MessageRecord origin;  // the head's record (sender, names, group flag and name); no body
    struct Part {
        bool picture = false;
        std::string text;  // GBK text of a text part
        QString path;      // local file of a picture part
    };
    std::vector<Part> parts;
};

class RichAssembler {
public:
    explicit RichAssembler(QString pictureFolder) : folder_(std::move(pictureFolder)) {}

    // Takes one "OnKUMsgEx" record; returns the message its end completed.
    std::optional<RichMessage> add(const MessageRecord& record);
    std::size_t pendingCount() const;

private:
    struct Pending {
        RichMessage message;
        std::map<std::string, long long>
            received;  // expected picture name -> bytes kept; -1 dropped
    };
    using Key = std::pair<std::string, std::string>;  // window, message key
    static std::string windowOf(const MessageRecord& record);
    void appendData(Pending& pending, const std::string& name, const std::string& chunk);
    // The name is expected by a message being assembled, or its file exists.
    bool pictureTaken(const std::string& name, const QString& path) const;

    QString folder_;
    mutable std::mutex mutex_;
    std::map<Key, Pending> pending_;
};

}  // namespace clientcore
