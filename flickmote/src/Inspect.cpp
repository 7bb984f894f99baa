/*
 * Gives two views of a movie: describe() formats the header, stage size, frame counts, background,
 * tag list, sound and the native-or-fallback decision as text; withEndTrace() returns an
 * uncompressed copy of the file with a DoAction tag that traces a message placed before the last
 * ShowFrame, and the header length rewritten to the new size.
 */
#include "flickmote/Inspect.h"

#include <QTextStream>

#include "BitReader.h"
#include "flickmote/MovieReader.h"

namespace flickmote {

QString describe(const Movie& m) {
    QString out;
    QTextStream s(&out);
    s << "signature " << m.signature << ", version " << m.version << ", length " << m.fileLength
      << "\n";
    s << "stage " << m.pixelSize().width() << " x " << m.pixelSize().height() << " px ("
      << m.frameRect.x() << ", " << m.frameRect.y() << ", " << m.frameRect.width() << " x "
      << m.frameRect.height() << " twips)\n";
    s << "frame rate " << m.frameRate << ", frames " << m.declaredFrames << " declared, "
      << m.frameCount() << " played\n";
    if (m.background) s << "background " << m.background->name() << "\n";
    for (const TagInfo& t : m.tags)
        s << (t.depth ? "    " : "  ") << t.name << " (" << t.code << "), " << t.length
          << " bytes\n";
    if (m.hasSound) s << "sound: present, not played by the native player\n";
    // When the native player is not used, the collected reasons in unsupported are listed.
    if (m.playsNatively())
        s << "player: native\n";
    else
        s << "player: fallback (" << m.unsupported.join(QStringLiteral(", ")) << ")\n";
    return out;
}

QByteArray withEndTrace(const QByteArray& file, const QString& message) {
    QByteArray data = uncompressedFile(file);
    // The 8-byte header (signature, version, file length) is skipped; then the frame rectangle and
    // 4 bytes of frame rate and frame count.
    BitReader r(data.constData() + 8, size_t(data.size()) - 8, "movie");
    r.rect();
    r.skip(4);
    qsizetype lastShowFrame = -1;
    while (!r.atEnd()) {
        // The reader starts after the header, so 8 is added to get an offset into the whole file.
        const qsizetype at = qsizetype(r.pos()) + 8;
        const uint16_t header = r.u16();
        // A tag header holds the code in its upper 10 bits and the length in the lower 6; a length
        // of 0x3F means a 32-bit length follows.
        uint32_t length = header & 0x3F;
        if (length == 0x3F) length = r.u32();
        r.skip(length);
        // Code 1 is ShowFrame and code 0 is End, which stops the scan.
        if ((header >> 6) == 1) lastShowFrame = at;
        if ((header >> 6) == 0) break;
    }
    if (lastShowFrame < 0) throw SwfError("movie without frames");

    const QByteArray text = message.toUtf8();
    QByteArray action;
    action.append(char(0x96));  // push
    // The push record is a type byte 0 (string), the text and a terminating zero, hence text
    // length plus 2, written little-endian.
    const int pushLength = int(text.size()) + 2;
    action.append(char(pushLength & 0xFF)).append(char(pushLength >> 8));
    action.append(char(0)).append(text).append(char(0));
    // Trace pops the pushed string; the final zero ends the action list.
    action.append(char(0x26));  // trace
    action.append(char(0));
    QByteArray tag;
    const int length = int(action.size());
    // Code 12 is DoAction; the short header fits lengths below 0x3F, longer bodies use 0x3F plus a
    // 32-bit length.
    if (length < 0x3F) {
        const int header = (12 << 6) | length;
        tag.append(char(header & 0xFF)).append(char(header >> 8));
    } else {
        const int header = (12 << 6) | 0x3F;
        tag.append(char(header & 0xFF)).append(char(header >> 8));
        for (int i = 0; i < 4; ++i) tag.append(char((length >> (8 * i)) & 0xFF));
    }
    tag.append(action);
    // Inserted before the last ShowFrame, so the trace runs in the final frame.
    data.insert(lastShowFrame, tag);
    const uint32_t total = uint32_t(data.size());
    // Bytes 4 to 7 hold the file length little-endian and are rewritten to the grown size.
    for (int i = 0; i < 4; ++i) data[4 + i] = char((total >> (8 * i)) & 0xFF);
    return data;
}

}  // namespace flickmote
