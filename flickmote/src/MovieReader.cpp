/*
 * Turns a movie file into a Movie. The header's signature and declared length are checked, a CWS
 * body is inflated and a ZWS body is LZMA-decoded into the uncompressed FWS form, and then the
 * tags are walked. TagReader keeps state across the tags: the JPEG tables that later JPEG tags
 * use, a running pixel total for bitmaps, and how many init actions sit at the front of the
 * current frame. A sprite's tags are read by a recursive readTimeline call one depth deeper, where
 * definition tags are refused. A tag that cannot be handled is listed in Movie::unsupported, and
 * the walk carries on.
 */
#include "flickmote/MovieReader.h"

#include <QFile>

#include "BitReader.h"
#include "BitmapReader.h"
#include "ControlReader.h"
#include "Inflate.h"
#include "Lzma.h"
#include "ShapeReader.h"

namespace flickmote {

namespace {

// Emoticons are a few kilobytes; anything declaring more is refused before
// memory is reserved for it.
constexpr uint32_t kMaxFileLength = 64u * 1024 * 1024;
// Pixels of all bitmaps of a movie together: each bitmap is small, but a
// compressed file could hold many that inflate to a lot of memory.
constexpr qint64 kMaxTotalPixels = 32ll * 1024 * 1024;

// Holds one Movie for a whole read, including the nested sprites, so that characters and flags
// from every depth land in the same place.
class TagReader {
public:
    explicit TagReader(Movie& movie) : movie_(movie) {}

    // The upper 10 bits of each tag header are the code and the lower 6 bits the length; 0x3F
    // means a 32-bit length follows. For example, header 0x0040 is code 1 with length 0.
    void readTimeline(BitReader& r, Timeline& timeline, int depth, int declaredFrames) {
        Frame frame;
        while (!r.atEnd()) {
            const uint16_t header = r.u16();
            const int code = header >> 6;
            uint32_t length = header & 0x3F;
            if (length == 0x3F) length = r.u32();
            // The declared length is checked against what is left before the body is sliced, so a
            // tag cannot reach past its enclosing body.
            if (length > r.remaining())
                r.fail(QStringLiteral("%1 tag of %2 bytes with %3 left")
                           .arg(tagName(code))
                           .arg(length)
                           .arg(r.remaining()));
            // Every tag is logged with its depth, End and ShowFrame included.
            movie_.tags.push_back(TagInfo{code, tagName(code), length, depth});
            // The tag gets its own reader limited to its length, and the outer reader skips the
            // whole length first. A handler that reads less, or stops with Unsupported, therefore
            // cannot desynchronise the walk.
            BitReader body(r.current(), length, tagName(code));
            r.skip(length);
            // End stops this timeline; any tags after it are never read.
            if (code == 0) break;
            // ShowFrame closes the current frame. The init-action count is reset because the next
            // frame's init actions again start at position 0.
            if (code == 1) {
                timeline.frames.push_back(std::move(frame));
                frame = Frame{};
                initActions_ = 0;
                continue;
            }
            // Only Unsupported is caught here, so the movie is still read. Any other error from a
            // tag leaves the whole read.
            try {
                readTag(code, body, frame, depth);
            } catch (const Unsupported& u) {
                unsupported(u.what);
            }
        }
        // The movie plays as many frames as its header declares, even if it
        // shows fewer; a sprite plays the frames it shows.
        if (depth == 0)
            while (int(timeline.frames.size()) < declaredFrames) timeline.frames.emplace_back();
        // Even an empty sprite ends up with one frame, so every timeline has a frame 0.
        if (timeline.frames.empty()) timeline.frames.emplace_back();
    }

private:
    // Keeps each reason once, however many tags give it.
    void unsupported(const QString& what) {
        if (!movie_.unsupported.contains(what)) movie_.unsupported << what;
    }

    void define(uint16_t id, Character c) { movie_.characters[id] = std::move(c); }

    // Pixels are summed over the whole movie before the bitmap is defined. Eight 2048×2048 bitmaps
    // reach exactly 32M pixels and pass, and a ninth goes over the limit.
    void defineBitmap(uint16_t id, std::shared_ptr<BitmapDef> b, const BitReader& r) {
        pixels_ += qint64(b->image.width()) * b->image.height();
        if (pixels_ > kMaxTotalPixels) r.fail(QStringLiteral("bitmaps too large in total"));
        define(id, std::move(b));
    }

    // Dispatches on the tag code. definitionOnly refuses tags that may appear only on the main
    // timeline.
    void readTag(int code, BitReader& b, Frame& frame, int depth) {
        const bool inSprite = depth > 0;
        auto definitionOnly = [&] {
            if (inSprite) b.fail(QStringLiteral("%1 inside a sprite").arg(tagName(code)));
        };
        switch (code) {
            // PlaceObject, PlaceObject2 and PlaceObject3 map to format versions 1, 2 and 3, and
            // the movie version is passed along.
            case 4:
            case 26:
            case 70:
                frame.ops.emplace_back(readPlaceObject(b,
                                                       code == 4    ? 1
                                                       : code == 26 ? 2
                                                                    : 3,
                                                       movie_.version));
                break;
            case 5:
            case 28:
                frame.ops.emplace_back(readRemoveObject(b, code == 5 ? 1 : 2));
                break;
            case 12:
                readActions(b, frame.actions);
                // The movie is marked scripted only when the last action read from this tag is of
                // kind Script.
                if (!frame.actions.empty() && frame.actions.back().op == Action::Script)
                    movie_.scripted = true;
                break;
            // Init actions go after the ones from earlier init tags of this frame but before every
            // DoAction action, whichever tag came first. With two init tags of 2 and 3 actions,
            // they fill positions 0–1 and 2–4.
            case 59: {
                // Runs once before the frame's own actions, on the main timeline.
                definitionOnly();
                // The sprite id is read only to get past it.
                b.u16();  // the sprite it initialises
                std::vector<Action> init;
                readActions(b, init);
                frame.actions.insert(frame.actions.begin() + initActions_, init.begin(),
                                     init.end());
                initActions_ += int(init.size());
                movie_.scripted = true;
                break;
            }
            case 43:
                // A second label in the same frame replaces the first.
                frame.label = b.string();
                break;
            case 9:
                definitionOnly();
                // Players keep the first background colour of a movie.
                if (!movie_.background) movie_.background = b.rgb();
                break;
            case 2:
            case 22:
            case 32:
            case 83: {
                definitionOnly();
                const uint16_t id = b.u16();
                // The shape format version, 1 to 4, follows from the code.
                define(id, readShape(b, code == 2 ? 1 : code == 22 ? 2 : code == 32 ? 3 : 4));
                break;
            }
            case 46:
            case 84: {
                definitionOnly();
                const uint16_t id = b.u16();
                define(id, readMorphShape(b, code == 46 ? 1 : 2));
                break;
            }
            case 6: {
                definitionOnly();
                const uint16_t id = b.u16();
                // Uses the tables from the last tag 8 read so far; if none has been read yet, the
                // tables are empty.
                defineBitmap(id, readJpeg(b, jpegTables_), b);
                break;
            }
            case 8:
                definitionOnly();
                // Takes the rest of the tag as tables for every later tag 6, and a later tag 8
                // replaces them.
                jpegTables_ = b.bytes(b.remaining());
                break;
            case 21:
            case 35: {
                definitionOnly();
                const uint16_t id = b.u16();
                defineBitmap(id, code == 21 ? readJpeg2(b) : readJpeg3(b), b);
                break;
            }
            case 20:
            case 36: {
                definitionOnly();
                const uint16_t id = b.u16();
                defineBitmap(id, readLossless(b, code == 36), b);
                break;
            }
            // The sprite's own tags follow its frame count in this body. initActions_ is saved and
            // restored because the sprite's ShowFrame tags reset it while the outer frame may
            // still have init actions at its front.
            case 39: {
                definitionOnly();
                const uint16_t id = b.u16();
                const int frames = b.u16();
                auto sprite = std::make_shared<SpriteDef>();
                BitReader inner(b.current(), b.remaining(), "DefineSprite");
                const int initActions = initActions_;
                readTimeline(inner, sprite->timeline, depth + 1, frames);
                initActions_ = initActions;
                define(id, sprite);
                break;
            }
            case 69:
                definitionOnly();
                // The movie is marked as ActionScript 3 only when bit 0x08 of the first word is
                // set.
                if (b.u32() & 0x08) {
                    movie_.actionScript3 = true;
                    unsupported(QStringLiteral("ActionScript 3"));
                }
                break;
            // These two codes always mark the movie as ActionScript 3.
            case 72:
            case 82:
                movie_.actionScript3 = true;
                unsupported(QStringLiteral("ActionScript 3"));
                break;
            case 14:
            case 15:
            case 18:
            case 19:
            case 45:
            case 89:
                // The native player is silent; the pictures are unaffected.
                movie_.hasSound = true;
                break;
            case 24:
            case 41:
            case 56:
            case 58:
            case 63:
            case 64:
            case 65:
            case 77:
            case 86:
                break;  // nothing visible
            // Any other code is recorded by name and leaves the frame unchanged.
            default:
                unsupported(QStringLiteral("tag %1").arg(tagName(code)));
        }
    }

    Movie& movie_;
    QByteArray jpegTables_;
    qint64 pixels_ = 0;
    int initActions_ = 0;  // DoInitAction actions at the front of the frame being read
};

struct Header {
    QByteArray signature;
    int version;
    uint32_t length;
};

// The checks run in order: too short or an unknown signature gives NotAMovie, a declared length
// under 8 gives SwfError, and one over 64 MiB gives NotAMovie. The version is the unsigned fourth
// byte.
Header readHeader(const QByteArray& file) {
    if (file.size() < 8) throw NotAMovie("not a movie: shorter than its 8-byte header");
    Header h{file.left(3), uint8_t(file[3]), 0};
    if (h.signature != "FWS" && h.signature != "CWS" && h.signature != "ZWS")
        throw NotAMovie("not a movie: unknown signature");
    BitReader r(file.constData() + 4, 4, "header");
    h.length = r.u32();
    if (h.length < 8) throw SwfError("declared file length shorter than the header");
    if (h.length > kMaxFileLength)
        throw NotAMovie(
            QStringLiteral("declared file length %1 is too large").arg(h.length).toStdString());
    return h;
}

}  // namespace

// Returns the file in FWS form, with the uncompressed body expected to be the declared length
// minus the 8 header bytes: 1000 declared gives 992 decoded bytes. The rebuilt header keeps bytes
// 3–7, which hold the version and the length, behind a new "FWS".
QByteArray uncompressedFile(const QByteArray& file) {
    const Header h = readHeader(file);
    if (h.signature == "ZWS") {
        // u32 compressed length, 5 property bytes, the LZMA stream.
        if (file.size() < 17) throw SwfError("truncated: LZMA header incomplete");
        BitReader r(file.constData() + 8, 4, "header");
        const uint32_t packed = r.u32();
        // The packed length is capped at the bytes actually present, so a larger declared value
        // cannot read past the file.
        const size_t available = size_t(file.size()) - 17;
        const QByteArray body = lzmaExactly(file.constData() + 12, file.constData() + 17,
                                            std::min<size_t>(packed, available), h.length - 8);
        return "FWS" + file.mid(3, 5) + body;
    }
    if (h.signature == "FWS") {
        if (uint32_t(file.size()) < h.length)
            throw SwfError(QStringLiteral("truncated: %1 bytes, header declares %2")
                               .arg(file.size())
                               .arg(h.length)
                               .toStdString());
        // Bytes beyond the declared length are dropped.
        return file.left(qsizetype(h.length));
    }
    // The remaining signature is CWS, whose body is inflated from byte 8.
    QByteArray body = inflateExactly(file.constData() + 8, size_t(file.size()) - 8, h.length - 8,
                                     "compressed body");
    return "FWS" + file.mid(3, 5) + body;
}

// Reads the header itself for the Movie's fields and lets uncompressedFile read it again. Then
// come the stage rectangle, the frame rate as 8.8 fixed point (0x1800 gives 24.0), the frame
// count, and the main timeline at depth 0.
Movie readMovie(const QByteArray& file) {
    const Header h = readHeader(file);
    Movie m;
    m.signature = h.signature;
    m.version = h.version;
    m.fileLength = h.length;
    const QByteArray data = uncompressedFile(file);
    BitReader r(data.constData() + 8, size_t(data.size()) - 8, "movie");
    m.frameRect = r.rect();
    if (m.frameRect.width() <= 0 || m.frameRect.height() <= 0)
        r.fail(QStringLiteral("empty stage"));
    m.frameRate = r.u16() / 256.0;
    m.declaredFrames = r.u16();
    TagReader(m).readTimeline(r, m.main, 0, m.declaredFrames);
    return m;
}

Movie readMovieFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw NotAMovie(
            QStringLiteral("cannot open %1: %2").arg(path, f.errorString()).toStdString());
    // The size is checked before readAll, so an oversized file is never loaded; the header's
    // declared length is checked separately.
    if (f.size() > qint64(kMaxFileLength)) throw NotAMovie("file too large");
    return readMovie(f.readAll());
}

}  // namespace flickmote
