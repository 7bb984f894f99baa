/*
 * Reads a movie's timeline tags: PlaceObject in versions 1 to 3, RemoveObject, and DoAction
 * bodies, turning each into the ops the Movie holds. Features the native player does not show,
 * such as filters, blend modes above 1, placing by class name, or clip events it does not run,
 * throw Unsupported. Action bytecode is sorted two ways: a body holding only frame-control actions
 * becomes a list of simple Actions, while any other action that isScriptAction accepts turns the
 * whole body into a single Script for the interpreter.
 */
#include "ControlReader.h"

#include "Interpreter.h"

namespace flickmote {

namespace {

// Throws Unsupported for an action the interpreter does not run.
void checkScript(const QByteArray& code) {
    // Each action record is an opcode byte; opcodes 0x80 and above carry a 16-bit length and that
    // many body bytes; a zero opcode ends the script.
    BitReader r(code, "clip action");
    while (!r.atEnd()) {
        const int op = r.u8();
        if (op == 0) return;
        // The body is skipped so that the next read lands on the following opcode.
        if (op >= 0x80) r.skip(r.u16());
        if (!isScriptAction(op))
            throw Unsupported{QStringLiteral("action 0x%1").arg(op, 2, 16, QLatin1Char('0'))};
    }
}

// onClipEvent handlers. Events from the mouse and keys, and data arriving,
// never happen in an emoticon, which takes no input and loads nothing; load,
// initialize, construct and enterFrame run; anything else (unload) is left to
// the fallback player.
std::shared_ptr<const std::vector<ClipAction>> readClipActions(BitReader& r, int swfVersion) {
    // kRuns holds the event bits whose code is kept; kNever holds bits that are accepted but whose
    // code is dropped.
    constexpr uint32_t kRuns =
        ClipAction::Load | ClipAction::EnterFrame | ClipAction::Initialize | ClipAction::Construct;
    constexpr uint32_t kNever = 0x08 | 0x10 | 0x20 | 0x40 | 0x80 | 0x100 | 0x400 | 0x800 | 0x1000 |
                                0x2000 | 0x4000 | 0x8000 | 0x10000 | 0x20000;
    // Event flags are 32 bits wide from movie version 6 on and 16 bits before it.
    auto flags = [&] { return swfVersion >= 6 ? r.u32() : uint32_t(r.u16()); };
    r.u16();  // reserved
    // The union of all events is read and discarded, since each record states its own events.
    flags();  // all events together
    auto out = std::make_shared<std::vector<ClipAction>>();
    for (;;) {
        const uint32_t events = flags();
        // A record with zero event flags ends the list.
        if (events == 0) break;
        const uint32_t size = r.u32();
        // The declared size is checked against the bytes left before reading, so a damaged length
        // fails with this message.
        if (size > r.remaining()) r.fail(QStringLiteral("clip action beyond its tag"));
        QByteArray code = r.bytes(size);
        // With bit 0x20000 set, the first byte of the code is a key code rather than an action, so
        // it is removed before checkScript walks the bytes.
        if (events & 0x20000) code.remove(0, 1);  // key code of a key press
        // Any bit outside both sets makes the whole tag unsupported.
        if (events & ~(kRuns | kNever))
            throw Unsupported{QStringLiteral("clip event 0x%1").arg(events, 0, 16)};
        // A record whose events are all in kNever is skipped without its code being checked.
        if (!(events & kRuns)) continue;
        checkScript(code);
        // Only the running event bits are stored with the code.
        out->push_back(ClipAction{events & kRuns, code});
    }
    return out;
}

}  // namespace

// Version 1 has fixed fields; versions 2 and 3 start with one or two flag bytes saying which
// optional fields follow, and those fields are read in the tag's fixed order.
PlaceOp readPlaceObject(BitReader& r, int version, int swfVersion) {
    PlaceOp p;
    p.version = version;
    if (version == 1) {
        p.character = r.u16();
        p.depth = r.u16();
        p.matrix = r.matrix();
        // A version 1 tag carries a colour transform only if bytes remain after the matrix.
        if (!r.atEnd()) p.cxform = r.cxform(false);
        return p;
    }
    const int flags = r.u8();
    const int flags2 = version >= 3 ? r.u8() : 0;
    p.depth = r.u16();
    // Flag 0x01 marks a change to whatever already sits at this depth.
    p.move = flags & 0x01;
    // The class name would be the next field, so the tag is rejected before any later field is
    // misread.
    if (flags2 & 0x08) throw Unsupported{QStringLiteral("placing by class name")};
    if (flags & 0x02) p.character = r.u16();
    if (flags & 0x04) p.matrix = r.matrix();
    if (flags & 0x08) p.cxform = r.cxform(true);
    if (flags & 0x10) p.ratio = r.u16();
    if (flags & 0x20) p.name = r.string();
    if (flags & 0x40) p.clipDepth = r.u16();
    // Filters follow clip depth; the tag is rejected rather than read further.
    if (flags2 & 0x01) throw Unsupported{QStringLiteral("filters")};
    if (flags2 & 0x02) {
        const int blend = r.u8();
        // Only blend values 0 and 1 are accepted.
        if (blend > 1) throw Unsupported{QStringLiteral("blend mode %1").arg(blend)};
    }
    // The byte is read only to keep the reader aligned with the following fields.
    if (flags2 & 0x04) r.u8();  // bitmap caching changes nothing visible
    if (flags2 & 0x60) throw Unsupported{QStringLiteral("visibility or opaque background")};
    // Clip actions are the last field of the tag.
    if (flags & 0x80) p.clipActions = readClipActions(r, swfVersion);
    return p;
}

RemoveOp readRemoveObject(BitReader& r, int version) {
    RemoveOp op;
    // Version 1 holds a character id before the depth; it is read only to reach the depth.
    if (version == 1) r.u16();  // character id
    op.depth = r.u16();
    return op;
}

// Collects frame-control actions as they come; if any other known action appears, the collected
// list is discarded and the raw bytes from start to the stop point go out as one Script instead.
void readActions(BitReader& r, std::vector<Action>& out) {
    // The start offset is kept so the raw body can be cut out again if a script action turns up.
    const size_t start = r.pos();
    std::vector<Action> simple;
    bool scripted = false;
    while (!r.atEnd()) {
        const int code = r.u8();
        if (code == 0) break;
        QByteArray body;
        if (code >= 0x80) body = r.bytes(r.u16());
        // Operands are read from the body alone, so a short body cannot read into the next action.
        BitReader b(body, "action");
        Action a;
        switch (code) {
            case 0x04:
                a.op = Action::NextFrame;
                break;
            case 0x05:
                a.op = Action::PrevFrame;
                break;
            case 0x06:
                a.op = Action::Play;
                break;
            case 0x07:
                a.op = Action::Stop;
                break;
            case 0x08:  // toggle quality
            case 0x09:  // stop sounds
                // These two actions have no visible effect and are dropped.
                continue;
            case 0x81:
                a.op = Action::GotoFrame;
                a.frame = b.u16();
                break;
            case 0x8C:
                a.op = Action::GotoLabel;
                a.label = b.string();
                break;
            default:
                // An unknown opcode throws; a known script action only sets the flag, and scanning
                // goes on so that every opcode is still checked.
                if (!isScriptAction(code))
                    throw Unsupported{
                        QStringLiteral("action 0x%1").arg(code, 2, 16, QLatin1Char('0'))};
                scripted = true;
                continue;
        }
        simple.push_back(a);
    }
    if (!scripted) {
        // The simple actions are appended in the order they were written.
        out.insert(out.end(), simple.begin(), simple.end());
        return;
    }
    // Anything beyond the simple actions: the whole body goes to the interpreter.
    Action script;
    script.op = Action::Script;
    // r.current() points just past the last byte read, so stepping back by the bytes consumed
    // gives the body's start; e.g. start 10 and pos 25 give the 15 bytes including the terminating
    // zero.
    script.code = QByteArray(r.current() - (r.pos() - start), qsizetype(r.pos() - start));
    out.push_back(script);
}

}  // namespace flickmote
