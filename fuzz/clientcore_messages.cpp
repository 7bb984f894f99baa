// Feeds peer-controlled bytes to the client's message readers: a rich
// message body, the event decoders and the rich-message assembly.
//
// Every input is assembled on a fresh assembler and leaves no picture file
// behind, so inputs do not depend on the ones before them and the assembler's
// tables do not grow over a long run. The input is also cut at '\xff' bytes
// into up to kMaxRecords bodies of one sender, so that one input can carry a
// head, its picture data and its end.
#include <clientcore/chats/RichAssembler.h>
#include <clientcore/link/EventDecode.h>
#include <clientcore/link/MessageWire.h>

#include <QCoreApplication>
#include <QDir>

#include <cstdint>
#include <string>
#include <string_view>

namespace {

constexpr int kMaxRecords = 8;

// A scratch folder of this process for the pictures the assembler writes.
class PictureFolder {
public:
    PictureFolder()
        : dir_(QDir::temp().filePath(
              QStringLiteral("zevi-fuzz-recvpic-%1").arg(QCoreApplication::applicationPid()))) {
        dir_.mkpath(QStringLiteral("."));
    }
    ~PictureFolder() { dir_.removeRecursively(); }
    QString path() const { return dir_.path(); }
    // Removes what the last input wrote.
    void empty() {
        if (dir_.isEmpty()) return;
        dir_.removeRecursively();
        dir_.mkpath(QStringLiteral("."));
    }

private:
    QDir dir_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static PictureFolder folder;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    clientcore::wire::parseRichBody(bytes);

    std::vector<XVarArray> arrays;
    XVarArray::AttachBytes(data, static_cast<int>(size), arrays);
    for (XVarArray& a : arrays) {
        clientcore::decode::message(a, clientcore::MessageSubKind::Message);
        clientcore::decode::presence(a, true);
        clientcore::decode::requestAnswer(a);
        clientcore::decode::media(a);
    }

    // Assembly writes only allowed names, inside the scratch folder.
    clientcore::RichAssembler assembler(folder.path());
    clientcore::MessageRecord r;
    r.sender.assign("1");
    r.hasBody = true;
    std::string_view rest(bytes);
    for (int n = 0; n < kMaxRecords && !rest.empty(); ++n) {
        const std::size_t cut = n + 1 < kMaxRecords ? rest.find('\xff') : std::string_view::npos;
        r.body.assign(rest.substr(0, cut));
        rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
        assembler.add(r);
    }
    // Only a picture data body (mark "D") writes a file; most inputs have no
    // 'D' at all and then need no look into the folder.
    if (bytes.find('D') != std::string::npos) folder.empty();
    return 0;
}
