#include <clientcore/chats/RichAssembler.h>

#include <clientcore/common/SafeNames.h>

#include <QDir>
#include <QFile>

#include <algorithm>

namespace clientcore {

std::string RichAssembler::windowOf(const MessageRecord& record) {
    return record.groupFlag ? "g:" + record.text.text() : "a:" + record.sender.text();
}

std::size_t RichAssembler::pendingCount() const {
    std::lock_guard lock(mutex_);
    return pending_.size();
}

std::optional<RichMessage> RichAssembler::add(const MessageRecord& record) {
    const wire::RichBody body = wire::parseRichBody(record.body);
    const Key key{windowOf(record), body.key};
    std::lock_guard lock(mutex_);
    switch (body.type) {
        case wire::RichBody::Type::Invalid:
            return std::nullopt;
        case wire::RichBody::Type::End: {
            auto found = pending_.find(key);
            if (found == pending_.end() || body.state != 1) return std::nullopt;
            if (found->second.message.origin.sender.text() != record.sender.text())
                return std::nullopt;
            RichMessage done = std::move(found->second.message);
            pending_.erase(found);
            return done;
        }
        case wire::RichBody::Type::Data: {
            auto found = pending_.find(key);
            if (found == pending_.end()) return std::nullopt;
            if (found->second.message.origin.sender.text() != record.sender.text())
                return std::nullopt;
            appendData(found->second, body.pictureName, body.chunk);
            return std::nullopt;
        }
        case wire::RichBody::Type::Head:
            break;
    }
    // Keys and picture names are fresh for every message: a repeat is another
    // peer's copy and must not replace that message or write over its pictures.
    if (pending_.count(key)) return std::nullopt;
    Pending pending;
    pending.message.origin = record;
    pending.message.origin.body.clear();
    pending.message.origin.hasBody = false;
    for (const wire::Segment& s : body.segments) {
        RichMessage::Part part;
        if (!s.picture) {
            part.text = s.value;
        } else {
            const QString name =
                QString::fromLatin1(s.value.data(), static_cast<qsizetype>(s.value.size()));
            if (!isSafePictureName(name)) continue;  // never becomes a path
            part.picture = true;
            part.path = QDir(folder_).filePath(name);
            if (pictureTaken(s.value, part.path) || pending.received.count(s.value)) continue;
            pending.received[s.value] = 0;
        }
        pending.message.parts.push_back(std::move(part));
    }
    pending_[key] = std::move(pending);
    return std::nullopt;
}

bool RichAssembler::pictureTaken(const std::string& name, const QString& path) const {
    if (QFile::exists(path)) return true;
    return std::any_of(pending_.begin(), pending_.end(),
                       [&](const auto& entry) { return entry.second.received.count(name) != 0; });
}

void RichAssembler::appendData(Pending& pending, const std::string& name,
                               const std::string& chunk) {
    auto expected = pending.received.find(name);
    if (expected == pending.received.end() || expected->second < 0) return;
    const QString path = QDir(folder_).filePath(
        QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
    const long long total = expected->second + static_cast<long long>(chunk.size());
    if (total > wire::kPictureLimit) {
        expected->second = -1;
        QFile::remove(path);
        auto& parts = pending.message.parts;
        parts.erase(
            std::remove_if(parts.begin(), parts.end(),
                           [&](const RichMessage::Part& p) { return p.picture && p.path == path; }),
            parts.end());
        return;
    }
    QFile file(path);
    // The first chunk starts the file afresh, so nothing left under that
    // name before is mixed into this picture.
    const auto mode = expected->second == 0 ? QIODevice::WriteOnly | QIODevice::Truncate
                                            : QIODevice::WriteOnly | QIODevice::Append;
    if (!file.open(mode)) return;
    file.write(chunk.data(), static_cast<qint64>(chunk.size()));
    expected->second = total;
}

}  // namespace clientcore
