/*
 * Builds the argument arrays for outgoing server calls, and packs and unpacks rich-message bodies.
 * A rich body is serialized XVarArrays laid end to end: a key array and a state array, then one of
 * three things. A head has one array per text or picture segment, a data body has one array with a
 * picture name and chunk, and an end has nothing more. parseRichBody splits a body back into
 * arrays and tells the forms apart by array count and by the third array's mark.
 */
#include <clientcore/link/MessageWire.h>

#include <platform/Uuid.h>

namespace clientcore::wire {

namespace {

void appendArray(std::string& out, const XVarArray& array) {
    out.append(reinterpret_cast<const char*>(array.Data()), array.Bytes().size());
}

void writeBlock(XVarArray& a, const std::string& bytes) {
    a.WriteBytes(bytes.data(), static_cast<int>(bytes.size()));
}

// Every rich body starts with these two arrays: the message key and a state, 0 for head and data,
// 1 for end.
std::string headerArrays(const std::string& key, int state) {
    std::string out;
    XVarArray head;
    head.WriteStr(key);
    appendArray(out, head);
    XVarArray st;
    st.WriteInt(state);
    appendArray(out, st);
    return out;
}

bool readText(XVarArray& a, std::string& out) {
    return a.ReadStr(out);
}

bool readBlock(XVarArray& a, std::string& out) {
    std::vector<unsigned char> bytes;
    if (!a.ReadBytes(bytes)) return false;
    out.assign(bytes.begin(), bytes.end());
    return true;
}

}  // namespace

XVarArray messageArgs(const std::string& target, bool group, const std::string& body) {
    XVarArray a;
    a.WriteStr(target);
    a.WriteInt(group ? 1 : 0);
    writeBlock(a, body);
    return a;
}

XVarArray keepAliveArgs() {
    XVarArray a;
    a.WriteInt(0);
    return a;
}

XVarArray loginArgs(const std::string& number, const std::string& password,
                    const std::string& kind) {
    XVarArray a;
    a.WriteStr(number);
    a.WriteStr(password);
    a.WriteStr(kind);
    // After the three strings comes a one-byte block.
    const unsigned char two = 2;
    a.WriteBytes(&two, 1);
    return a;
}

XVarArray goOfflineArgs() {
    XVarArray a;
    const unsigned char one = 1;
    a.WriteBytes(&one, 1);
    return a;
}

XVarArray mediaAnswerArgs(const std::string& caller, const std::string& kind, bool accepted) {
    XVarArray a;
    a.WriteStr(caller);
    a.WriteStr(kind);
    a.WriteInt(accepted ? 1 : 0);
    return a;
}

XVarArray requestAnswerArgs(const std::string& requester, const std::string& text, bool accepted) {
    XVarArray a;
    a.WriteStr(requester);
    a.WriteStr(text);
    a.WriteInt(accepted ? 1 : 0);
    return a;
}

XVarArray accountGroupArgs(const std::string& account, const std::string& group) {
    XVarArray a;
    a.WriteStr(account);
    a.WriteStr(group);
    return a;
}

// Each segment is its own array holding a mark, "M" for text or "P" for picture, then its value as
// a byte block; two segments thus make four arrays in all.
std::string richHead(const std::string& key, const std::vector<Segment>& segments) {
    std::string out = headerArrays(key, 0);
    for (const Segment& s : segments) {
        XVarArray seg;
        seg.WriteStr(s.picture ? "P" : "M");
        writeBlock(seg, s.value);
        appendArray(out, seg);
    }
    return out;
}

// A picture chunk is one array after the header: mark "D", then the picture name and the chunk
// bytes as blocks.
std::string pictureData(const std::string& key, const std::string& name, const std::string& chunk) {
    std::string out = headerArrays(key, 0);
    XVarArray data;
    data.WriteStr("D");
    writeBlock(data, name);
    writeBlock(data, chunk);
    appendArray(out, data);
    return out;
}

std::string richEnd(const std::string& key) {
    return headerArrays(key, 1);
}

// A random hex name keeps the source's extension, so "a/b.png" gives "<uuid>.png"; a path with no
// dot at all gets none.
std::string pictureNameFor(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    return platform::newUuidHex() + (dot == std::string::npos ? std::string() : path.substr(dot));
}

RichBody parseRichBody(const std::string& body) {
    RichBody out;
    std::vector<XVarArray> arrays;
    XVarArray::AttachBytes(reinterpret_cast<const unsigned char*>(body.data()),
                           static_cast<int>(body.size()), arrays);
    // Fewer than two arrays is not a rich body, so the result is returned untouched.
    if (arrays.size() < 2) return out;
    // Keys longer than 48 bytes are refused.
    if (!readText(arrays[0], out.key) || out.key.size() > 48) return out;
    int32_t state = 0;
    if (!arrays[1].ReadInt(state)) return out;
    out.state = state;
    // Exactly a key and a state means an end marker; the state is kept as read.
    if (arrays.size() == 2) {
        out.type = RichBody::Type::End;
        return out;
    }
    std::string mark;
    XVarArray& third = arrays[2];
    // The data form is recognized from the third array alone, and any arrays after it are ignored.
    if (readText(third, mark) && !mark.empty() && mark[0] == 'D') {
        if (!readBlock(third, out.pictureName) || !readBlock(third, out.chunk)) return out;
        out.type = RichBody::Type::Data;
        return out;
    }
    for (std::size_t i = 2; i < arrays.size(); ++i) {
        XVarArray& a = arrays[i];
        // The third array was already read for its mark, so each array is rewound before its
        // segment is read.
        a.SetRealPosBegin();
        Segment s;
        // Unreadable segments and unknown marks are skipped rather than ending the parse.
        if (!readText(a, mark) || !readBlock(a, s.value)) continue;
        if (mark == "M") {
            out.segments.push_back(std::move(s));
        } else if (mark == "P") {
            s.picture = true;
            out.segments.push_back(std::move(s));
        }
    }
    out.type = RichBody::Type::Head;
    return out;
}

}  // namespace clientcore::wire
