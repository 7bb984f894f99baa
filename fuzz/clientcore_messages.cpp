// Feeds peer-controlled bytes to the client's message readers: a rich
// message body, the event decoders and the rich-message assembly.
#include <clientcore/EventDecode.h>
#include <clientcore/MessageWire.h>
#include <clientcore/RichAssembler.h>

#include <QDir>

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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

    // Assembly writes only allowed names; point it at a scratch folder.
    static const QString folder = QDir::temp().filePath(QStringLiteral("zevi-fuzz-recvpic"));
    static const bool made = QDir().mkpath(folder);
    (void)made;
    static clientcore::RichAssembler assembler(folder);
    clientcore::MessageRecord r;
    r.sender.assign("1");
    r.hasBody = true;
    r.body = bytes;
    assembler.add(r);
    return 0;
}
