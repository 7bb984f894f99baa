/*
 * Turns the argument arrays of server events into message, presence, answer and media records.
 * message reads each field at a fixed position. The other decoders read in sequence with Seq, so
 * the order of their reads is the wire order of that event's fields.
 */
#include <clientcore/link/EventDecode.h>

namespace clientcore::decode {

namespace {

// Reads elements one after another; a failed read leaves the cursor and
// yields an empty value, as the engine's readers do.
class Seq {
public:
    // Rewinds to the first element, so decoding starts at the beginning wherever the array's
    // cursor was.
    explicit Seq(XVarArray& a) : a_(a) { a_.SetRealPosBegin(); }
    std::string text() {
        std::string s;
        a_.ReadStr(s);
        return s;
    }
    int32_t number() {
        int32_t v = 0;
        a_.ReadInt(v);
        return v;
    }

private:
    XVarArray& a_;
};

// An index the array lacks yields an empty string instead of an error.
std::string textAt(XVarArray& a, int n) {
    std::string s;
    if (a.SetOrderElementPos(n)) a.ReadStr(s);
    return s;
}

// An index the array lacks yields 0.
int32_t intAt(XVarArray& a, int n) {
    int32_t v = 0;
    if (a.SetOrderElementPos(n)) a.ReadInt(v);
    return v;
}

}  // namespace

MessageRecord message(XVarArray& args, MessageSubKind kind) {
    MessageRecord r;
    r.subKind = kind;
    r.sender.assign(textAt(args, 0));
    r.senderName.assign(textAt(args, 1));
    r.flag1 = intAt(args, 2) != 0;
    r.flag2 = intAt(args, 3) != 0;
    r.groupFlag = intAt(args, 4) != 0;
    r.text.assign(textAt(args, 5));
    std::vector<unsigned char> body;
    // hasBody is set only when element 6 exists and reads as bytes.
    if (args.SetOrderElementPos(6) && args.ReadBytes(body)) {
        r.hasBody = true;
        r.body.assign(body.begin(), body.end());
    }
    return r;
}

PresenceRecord presence(XVarArray& args, bool online) {
    Seq s(args);
    PresenceRecord r;
    r.number.assign(s.text());
    r.nickname.assign(s.text());
    r.flagA = s.number() != 0;
    r.flagB = s.number() != 0;
    r.group.assign(s.text());
    r.points = s.number();
    r.online = online ? 1 : 0;
    return r;
}

PresenceRecord goneDown(XVarArray& args) {
    Seq s(args);
    PresenceRecord r;
    r.number.assign(s.text());
    r.goneDown = 1;
    return r;
}

MessageRecord request(XVarArray& args) {
    Seq s(args);
    MessageRecord r;
    r.subKind = MessageSubKind::FriendRequest;
    r.sender.assign(s.text());
    r.senderName.assign(s.text());
    // This number is read only to step past it.
    s.number();
    r.text.assign(s.text());
    return r;
}

// Unlike presence, group comes before flagB here, and online is read from the wire.
Answer requestAnswer(XVarArray& args) {
    Seq s(args);
    Answer a;
    a.accepted = s.number() != 0;
    a.presence.number.assign(s.text());
    a.presence.nickname.assign(s.text());
    a.presence.flagA = s.number() != 0;
    a.presence.group.assign(s.text());
    a.presence.flagB = s.number() != 0;
    a.presence.online = s.number() != 0;
    return a;
}

MessageRecord removal(XVarArray& args, MessageSubKind kind) {
    Seq s(args);
    MessageRecord r;
    r.subKind = kind;
    r.sender.assign(s.text());
    r.senderName.assign(s.text());
    return r;
}

MediaRecord media(XVarArray& args, int* accepted) {
    Seq s(args);
    MediaRecord r;
    r.number.assign(s.text());
    r.second.assign(s.text());
    r.kind.assign(s.text());
    // accepted is optional; when it is null, the trailing number stays unread.
    if (accepted) *accepted = s.number();
    return r;
}

}  // namespace clientcore::decode
