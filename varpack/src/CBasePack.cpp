/*
 * Builds the share-object protocol's packets and cuts received bytes back into packets. Each
 * builder makes its first body array with a small helper and passes it, with the command, the
 * response flag and an optional second array, to emitRequest or emitResponse. Those size the
 * packet, draw a frame number for requests only, and write the header and body. On the receive
 * side, AddBuffer appends bytes to a window of buffer_, and UnPack takes one packet off its front,
 * so callers feed bytes and then call UnPack until it returns false. The receive methods share
 * buffer_, begin_ and count_ under mutex_, and the builders never touch them.
 */
#include <platform/MessagePump.h>
#include <varpack/CBasePack.h>

#include <cstring>

#include "LittleEndian.h"
#include "PacketBuilder.h"

using varpack::PacketParts;

namespace {

// [S application, S object, I flag, S name]: the first array of commands 3 to 5.
XVarArray namedCall(std::string_view application, std::string_view object, int flag,
                    std::string_view name) {
    // The field order here is the order a reader must follow: two texts, one int32, one text, each
    // preceded by its kind byte.
    XVarArray a;
    a.WriteStr(application);
    a.WriteStr(object);
    a.WriteInt(flag);
    a.WriteStr(name);
    return a;
}

// Writes a response (frame given) into a caller's buffer.
int emitResponse(const PacketParts& parts, unsigned char* out, int capacity, int frame) {
    // A null out returns the size alone, so callers can ask for the length first and then allocate
    // exactly that much.
    const int length = parts.length();
    if (out == nullptr) return length;
    // When the buffer is too small, nothing is written; -1 is distinct from any real length, which
    // is at least kHeadSize.
    if (capacity < length) return -1;
    parts.write(out, frame);
    return length;
}

int emitResponse(const PacketParts& parts, std::vector<unsigned char>& out, int frame) {
    const int length = parts.length();
    // Resizing both grows and shrinks the vector, so any old contents are replaced rather than
    // kept behind the packet.
    out.resize(static_cast<std::size_t>(length));
    parts.write(out.data(), frame);
    return length;
}

}  // namespace

CBasePack::CBasePack() : buffer_(std::make_unique_for_overwrite<unsigned char[]>(kBufferSize)) {}

CBasePack::~CBasePack() = default;

_BASE_COM_HEAD CBasePack::ReadHead(const unsigned char* bytes) {
    _BASE_COM_HEAD head;
    head.marker = bytes[0];
    // The header is read at fixed offsets: frame from bytes 1 to 4 and length from bytes 5 to 8.
    // The caller must supply at least kHeadSize readable bytes.
    head.frame = varpack::le::getInt32(bytes + 1);
    head.length = varpack::le::getInt32(bytes + 5);
    head.command = bytes[9];
    head.response = bytes[10];
    return head;
}

void CBasePack::WriteHead(const _BASE_COM_HEAD& head, unsigned char* bytes) {
    bytes[0] = head.marker;
    // The cast to uint32_t writes a negative frame or length as its two's complement bit pattern.
    varpack::le::put32(bytes + 1, static_cast<uint32_t>(head.frame));
    varpack::le::put32(bytes + 5, static_cast<uint32_t>(head.length));
    bytes[9] = head.command;
    bytes[10] = head.response;
}

int CBasePack::GetFrameNum() {
    // frame_ starts at 0, so the first number handed out is 1. At frame_ = 16777200, the increment
    // gives 16777201, which exceeds kMaxFrame, so 1 is returned. mutex_ is not taken here; only
    // the receive-side methods hold it.
    ++frame_;
    if (frame_ > kMaxFrame) frame_ = 1;
    return frame_;
}

void CBasePack::WaitFor(int milliseconds) {
    platform::waitFor(milliseconds);
}

// ---- request builders ------------------------------------------------------

namespace {

template <class Pack>
int emitRequest(Pack& pack, const PacketParts& parts, unsigned char* out, int capacity,
                int& frame) {
    const int length = parts.length();
    if (out == nullptr) return length;
    if (capacity < length) return -1;
    frame = pack.GetFrameNum();
    parts.write(out, frame);
    return length;
}

template <class Pack>
int emitRequest(Pack& pack, const PacketParts& parts, std::vector<unsigned char>& out, int& frame) {
    const int length = parts.length();
    out.resize(static_cast<std::size_t>(length));
    // The vector form always succeeds, so every call consumes a frame number.
    frame = pack.GetFrameNum();
    parts.write(out.data(), frame);
    return length;
}

XVarArray oneString(std::string_view s) {
    XVarArray a;
    a.WriteStr(s);
    return a;
}

// The int carries objectFlag in requests and ok in responses, so both directions share one body
// layout.
XVarArray objectRequest(std::string_view application, std::string_view object, int flagOrOk) {
    XVarArray a;
    a.WriteStr(application);
    a.WriteStr(object);
    a.WriteInt(flagOrOk);
    return a;
}

XVarArray appAnswer(std::string_view application, bool ok) {
    XVarArray a;
    a.WriteStr(application);
    a.WriteInt(ok ? 1 : 0);
    return a;
}

}  // namespace

int CBasePack::PackGetOneApp(unsigned char* out, int capacity, int& frame,
                             std::string_view application) {
    // This request has one body array; the nullptr second part means no second array is written.
    // The local array stays alive until emitRequest returns.
    const XVarArray a = oneString(application);
    return emitRequest(*this, {kGetOneApp, 0, a, nullptr}, out, capacity, frame);
}

int CBasePack::PackGetOneShareObject(unsigned char* out, int capacity, int& frame,
                                     std::string_view application, std::string_view object,
                                     bool objectFlag) {
    const XVarArray a = objectRequest(application, object, objectFlag ? 1 : 0);
    return emitRequest(*this, {kGetOneShareObject, 0, a, nullptr}, out, capacity, frame);
}

int CBasePack::PackRunFunc(unsigned char* out, int capacity, int& frame,
                           std::string_view application, std::string_view object, bool objectFlag,
                           std::string_view function, const XVarArray& arguments) {
    const XVarArray a = namedCall(application, object, objectFlag ? 1 : 0, function);
    // The arguments array follows the named-call array as a second encoded array in the body, and
    // its bytes are taken as they stand.
    return emitRequest(*this, {kRunFunc, 0, a, &arguments}, out, capacity, frame);
}

int CBasePack::PackSetXEvent(unsigned char* out, int capacity, int& frame,
                             std::string_view application, std::string_view object, bool objectFlag,
                             std::string_view event) {
    const XVarArray a = namedCall(application, object, objectFlag ? 1 : 0, event);
    return emitRequest(*this, {kSetXEvent, 0, a, nullptr}, out, capacity, frame);
}

int CBasePack::PackSoarkEvent(unsigned char* out, int capacity, int& frame,
                              std::string_view application, std::string_view object, int value,
                              std::string_view event, const XVarArray& arguments) {
    // value goes in the slot the other commands use for objectFlag, unchanged rather than reduced
    // to 0 or 1.
    const XVarArray a = namedCall(application, object, value, event);
    return emitRequest(*this, {kSoarkEvent, 0, a, &arguments}, out, capacity, frame);
}

int CBasePack::PackGetOneApp(std::vector<unsigned char>& out, int& frame,
                             std::string_view application) {
    const XVarArray a = oneString(application);
    return emitRequest(*this, {kGetOneApp, 0, a, nullptr}, out, frame);
}

int CBasePack::PackGetOneShareObject(std::vector<unsigned char>& out, int& frame,
                                     std::string_view application, std::string_view object,
                                     bool objectFlag) {
    const XVarArray a = objectRequest(application, object, objectFlag ? 1 : 0);
    return emitRequest(*this, {kGetOneShareObject, 0, a, nullptr}, out, frame);
}

int CBasePack::PackRunFunc(std::vector<unsigned char>& out, int& frame,
                           std::string_view application, std::string_view object, bool objectFlag,
                           std::string_view function, const XVarArray& arguments) {
    const XVarArray a = namedCall(application, object, objectFlag ? 1 : 0, function);
    return emitRequest(*this, {kRunFunc, 0, a, &arguments}, out, frame);
}

int CBasePack::PackSetXEvent(std::vector<unsigned char>& out, int& frame,
                             std::string_view application, std::string_view object, bool objectFlag,
                             std::string_view event) {
    const XVarArray a = namedCall(application, object, objectFlag ? 1 : 0, event);
    return emitRequest(*this, {kSetXEvent, 0, a, nullptr}, out, frame);
}

int CBasePack::PackSoarkEvent(std::vector<unsigned char>& out, int& frame,
                              std::string_view application, std::string_view object, int value,
                              std::string_view event, const XVarArray& arguments) {
    const XVarArray a = namedCall(application, object, value, event);
    return emitRequest(*this, {kSoarkEvent, 0, a, &arguments}, out, frame);
}

// ---- response builders -----------------------------------------------------

int CBasePack::PackRetOneApp(unsigned char* out, int capacity, int frame,
                             std::string_view application, bool ok) {
    const XVarArray a = appAnswer(application, ok);
    // Responses pass response flag 1 and reuse the frame given by the caller, so the reply can be
    // matched to its request.
    return emitResponse({kGetOneApp, 1, a, nullptr}, out, capacity, frame);
}

int CBasePack::PackRetOneShareObject(unsigned char* out, int capacity, int frame,
                                     std::string_view application, std::string_view object,
                                     bool ok) {
    // The answer has the same layout as the request, with ok in place of objectFlag.
    const XVarArray a = objectRequest(application, object, ok ? 1 : 0);
    return emitResponse({kGetOneShareObject, 1, a, nullptr}, out, capacity, frame);
}

int CBasePack::PackRetRunFunc(unsigned char* out, int capacity, int frame,
                              std::string_view application, std::string_view object,
                              bool objectFlag, std::string_view function, const XVarArray& result) {
    const XVarArray a = namedCall(application, object, objectFlag ? 1 : 0, function);
    // result travels as the second body array, just as arguments do in the request.
    return emitResponse({kRunFunc, 1, a, &result}, out, capacity, frame);
}

int CBasePack::PackRetSetXEvent(unsigned char* out, int capacity, int frame,
                                std::string_view application, std::string_view object,
                                bool objectFlag, std::string_view event) {
    const XVarArray a = namedCall(application, object, objectFlag ? 1 : 0, event);
    return emitResponse({kSetXEvent, 1, a, nullptr}, out, capacity, frame);
}

int CBasePack::PackRetOneApp(std::vector<unsigned char>& out, int frame,
                             std::string_view application, bool ok) {
    const XVarArray a = appAnswer(application, ok);
    return emitResponse({kGetOneApp, 1, a, nullptr}, out, frame);
}

int CBasePack::PackRetOneShareObject(std::vector<unsigned char>& out, int frame,
                                     std::string_view application, std::string_view object,
                                     bool ok) {
    const XVarArray a = objectRequest(application, object, ok ? 1 : 0);
    return emitResponse({kGetOneShareObject, 1, a, nullptr}, out, frame);
}

int CBasePack::PackRetRunFunc(std::vector<unsigned char>& out, int frame,
                              std::string_view application, std::string_view object,
                              bool objectFlag, std::string_view function, const XVarArray& result) {
    const XVarArray a = namedCall(application, object, objectFlag ? 1 : 0, function);
    return emitResponse({kRunFunc, 1, a, &result}, out, frame);
}

int CBasePack::PackRetSetXEvent(std::vector<unsigned char>& out, int frame,
                                std::string_view application, std::string_view object,
                                bool objectFlag, std::string_view event) {
    const XVarArray a = namedCall(application, object, objectFlag ? 1 : 0, event);
    return emitResponse({kSetXEvent, 1, a, nullptr}, out, frame);
}

// ---- receive side ----------------------------------------------------------

void CBasePack::dropAll() {
    begin_ = 0;
    count_ = 0;
}

bool CBasePack::AddBuffer(const unsigned char* data, int length) {
    std::lock_guard lock(mutex_);
    // A length of 0 succeeds with nothing appended; a negative length fails.
    if (length <= 0) return length == 0;
    // This check is on the total held, not on the free space behind the window. Example: with
    // count_ = 2000, up to 60464 more bytes are accepted, even when compaction is needed to fit
    // them.
    if (data == nullptr || count_ + length > kBufferSize) return false;
    // Example: begin_ = 60000, count_ = 2000, length = 1000 gives 63000 > 62464. The 2000 bytes
    // move to offset 0 and the new ones land at 2000.
    if (begin_ + count_ + length > kBufferSize) {
        // Compacting only when the tail runs out keeps the cost per received
        // byte constant, however many packets one chunk holds.
        std::memmove(buffer_.get(), buffer_.get() + begin_, static_cast<std::size_t>(count_));
        begin_ = 0;
    }
    std::memcpy(buffer_.get() + begin_ + count_, data, static_cast<std::size_t>(length));
    count_ += length;
    return true;
}

bool CBasePack::UnPack(_BASE_COM_HEAD& head, std::vector<XVarArray>& arrays, bool& discarded) {
    std::lock_guard lock(mutex_);
    discarded = false;
    if (count_ == 0) return false;
    const unsigned char* front = buffer_.get() + begin_;
    // A wrong first byte drops every buffered byte, but discarded stays false. This check runs
    // even when fewer than kHeadSize bytes have arrived.
    if (front[0] != kMarker) {
        dropAll();
        return false;
    }
    // With a valid marker but an incomplete header, the bytes are kept until more arrive.
    if (count_ < kHeadSize) return false;
    const int32_t length = varpack::le::getInt32(front + 5);
    // A length shorter than the header can never be a packet: waiting on it
    // would spin or lose the stream's alignment.
    if (length < kHeadSize || length > kMaxPacket) {
        dropAll();
        discarded = true;
        return false;
    }
    // A packet not yet complete is waited for only when it is short. Example: 5000 announced with
    // 3000 buffered waits. 15000 announced with 8000 buffered is dropped, because 15000 ≥ 11264.
    if (length > count_) {
        if (length < kMaxPartialPacket) return false;
        dropAll();
        discarded = true;
        return false;
    }
    // head is filled only once the whole packet is present, so a false return leaves the caller's
    // head untouched.
    head = ReadHead(front);
    // A packet of exactly kHeadSize bytes has an empty body and appends no arrays.
    if (length > kHeadSize) {
        const std::size_t before = arrays.size();
        if (!XVarArray::AttachBytes(front + kHeadSize, length - kHeadSize, arrays)) {
            // This undoes any arrays AttachBytes appended before it failed, so the caller never
            // sees part of a packet's body.
            arrays.resize(before);
            dropAll();
            discarded = true;
            return false;
        }
    }
    // Only this packet's bytes are consumed; any following packet stays in place for the next
    // call.
    begin_ += length;
    count_ -= length;
    // Resetting begin_ on an empty buffer lets the next AddBuffer write at offset 0, which avoids
    // a later compaction.
    if (count_ == 0) begin_ = 0;
    return true;
}

bool CBasePack::CopyBuffer(const unsigned char* data, int length) {
    std::lock_guard lock(mutex_);
    // The buffer is emptied before validation, so every failing call leaves it empty rather than
    // unchanged.
    dropAll();
    if (length < 0 || length > kBufferSize) return false;
    if (length > 0) {
        if (data == nullptr) return false;
        std::memcpy(buffer_.get(), data, static_cast<std::size_t>(length));
    }
    // begin_ is already 0 from dropAll, so the copied bytes form the window [0, length). A length
    // of 0 succeeds with an empty buffer.
    count_ = length;
    return true;
}

int CBasePack::BufferedBytes() const {
    // The lock makes the count agree with concurrent AddBuffer and UnPack calls, though it may be
    // stale once returned.
    std::lock_guard lock(mutex_);
    return count_;
}
