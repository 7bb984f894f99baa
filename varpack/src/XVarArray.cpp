/*
 * Keeps a growable byte buffer of typed elements and a read cursor over it. Each element is a kind
 * byte followed either by a fixed 4- or 8-byte little-endian payload or by a 4-byte length and
 * that many bytes. The writers drop the buffer's last byte, append the element and close the
 * buffer again with the kEnd terminator, so a written array carries one terminator at its end. The
 * readers check the kind under the cursor and step past the element when they succeed. The walkers
 * measure elements with elementSize to count, seek or remove them, and AttachBytes splits a stream
 * of concatenated arrays at terminator bytes.
 */
#include <varpack/XVarArray.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <utility>

#include "LittleEndian.h"

namespace {

// Reserves room for `extra` more bytes, growing at least geometrically so a
// run of writes costs linear time and a fresh array allocates once for a
// typical argument list.
void reserveMore(std::vector<unsigned char>& buf, std::size_t extra) {
    const std::size_t need = buf.size() + extra;
    if (need <= buf.capacity()) return;
    // For example, an empty buffer asked for 6 more bytes reserves 64, and a buffer full at 64
    // that needs 70 reserves 128.
    buf.reserve(std::max<std::size_t>({need, buf.capacity() * 2, 64}));
}

}  // namespace

XVarArray::XVarArray() = default;
// A copy takes the bytes but starts its cursor at 0, not at the source's cursor.
XVarArray::XVarArray(const XVarArray& other) : buf_(other.buf_), pos_(0) {}
// The source is left empty with cursor 0, so it reads as a fresh array.
XVarArray::XVarArray(XVarArray&& other) noexcept : buf_(std::move(other.buf_)), pos_(0) {
    other.buf_.clear();
    other.pos_ = 0;
}
XVarArray& XVarArray::operator=(const XVarArray& other) {
    if (this != &other) Copy(other);
    return *this;
}
XVarArray& XVarArray::operator=(XVarArray&& other) noexcept {
    if (this != &other) {
        buf_ = std::move(other.buf_);
        other.buf_.clear();
        other.pos_ = 0;
        pos_ = 0;
    }
    return *this;
}
XVarArray::~XVarArray() = default;

// The cursor resets even when an array is copied onto itself.
void XVarArray::Copy(const XVarArray& other) {
    if (this != &other) buf_ = other.buf_;
    pos_ = 0;
}

void XVarArray::ClearArray() {
    buf_.clear();
    pos_ = 0;
}

// A null destination is a size query: length is set and true is returned with nothing copied. A
// capacity below the size fails before anything is written.
bool XVarArray::GetVarArrayBuffer(unsigned char* destination, int capacity, int& length) const {
    length = GetVarArrayBufSize();
    if (destination == nullptr) return true;
    if (capacity < length) return false;
    if (length > 0) std::memcpy(destination, buf_.data(), buf_.size());
    return true;
}

// GetXVarBuffer and RealRealBytes both forward unchanged to GetVarArrayBuffer.
bool XVarArray::GetXVarBuffer(unsigned char* destination, int capacity, int& length) const {
    return GetVarArrayBuffer(destination, capacity, length);
}

bool XVarArray::RealRealBytes(unsigned char* destination, int capacity, int& length) const {
    return GetVarArrayBuffer(destination, capacity, length);
}

// ---- writing ---------------------------------------------------------------

void XVarArray::writeFixed(unsigned char kind, const void* payload, int size, Oom oom) {
    // Drops the last byte, normally the terminator, so that the new element takes its place. On an
    // array built from raw bytes, whatever byte is last is lost.
    if (!buf_.empty()) buf_.pop_back();
    const std::size_t start = buf_.size();
    try {
        // The two extra bytes are the kind byte and the new terminator.
        reserveMore(buf_, static_cast<std::size_t>(size) + 2);
        buf_.resize(start + static_cast<std::size_t>(size) + 2);
    } catch (const std::bad_alloc&) {
        // With Oom::Swallow an allocation failure returns quietly. With Oom::Throw the exception
        // reaches the caller.
        if (oom == Oom::Throw) throw;
        return;
    }
    unsigned char* p = buf_.data() + start;
    p[0] = kind;
    std::memcpy(p + 1, payload, static_cast<std::size_t>(size));
    // An int thus takes a kind byte, four payload bytes and the terminator, six bytes on an empty
    // array.
    p[1 + size] = kEnd;
}

void XVarArray::writeVariable(unsigned char kind, const void* data, int length, Oom oom) {
    if (!buf_.empty()) buf_.pop_back();
    // A null pointer with a positive length is written as an empty payload instead of being read.
    if (data == nullptr && length > 0) length = 0;
    const std::size_t payload = length > 0 ? static_cast<std::size_t>(length) : 0;
    const std::size_t start = buf_.size();
    try {
        // The six extra bytes are the kind, the four-byte length and the terminator, so
        // WriteStr("ab") adds 2 + 6 = 8 bytes.
        reserveMore(buf_, payload + 6);
        buf_.resize(start + payload + 6);
    } catch (const std::bad_alloc&) {
        if (oom == Oom::Throw) throw;
        return;
    }
    unsigned char* p = buf_.data() + start;
    p[0] = kind;
    varpack::le::put32(p + 1, static_cast<uint32_t>(length));
    if (payload > 0) std::memcpy(p + 5, data, payload);
    p[5 + payload] = kEnd;
}

namespace {
// Encodes v into out and returns the payload size that writeFixed needs.
unsigned char int32Bytes(int32_t v, unsigned char (&out)[4]) {
    varpack::le::put32(out, static_cast<uint32_t>(v));
    return 4;
}
}  // namespace

void XVarArray::WriteInt(int32_t value) {
    unsigned char b[4];
    writeFixed(kInt, b, int32Bytes(value, b), Oom::Swallow);
}
void XVarArray::WriteFloat(float value) {
    unsigned char b[4];
    varpack::le::put32(b, std::bit_cast<uint32_t>(value));
    writeFixed(kFloat, b, 4, Oom::Swallow);
}
void XVarArray::WriteInt64(int64_t value) {
    unsigned char b[8];
    varpack::le::put64(b, static_cast<uint64_t>(value));
    writeFixed(kInt64, b, 8, Oom::Swallow);
}
// The string is stored by its length, so embedded zero bytes are kept and no closing zero is
// written.
void XVarArray::WriteStr(std::string_view text) {
    writeVariable(kStr, text.data(), static_cast<int>(text.size()), Oom::Swallow);
}
// A null pointer is written as an empty string.
void XVarArray::WriteStr(const char* text) {
    WriteStr(text ? std::string_view(text) : std::string_view());
}
void XVarArray::WriteBytes(const void* data, int length) {
    writeVariable(kBytes, data, length, Oom::Swallow);
}
void XVarArray::WriteObj(const void* data, int length) {
    writeVariable(kObj, data, length, Oom::Swallow);
}

// The BAK writers lay out the same bytes as the plain writers, but a failed allocation throws
// std::bad_alloc instead of being ignored.
void XVarArray::WriteIntBAK(int32_t value) {
    unsigned char b[4];
    writeFixed(kInt, b, int32Bytes(value, b), Oom::Throw);
}
void XVarArray::WriteFloatBAK(float value) {
    unsigned char b[4];
    varpack::le::put32(b, std::bit_cast<uint32_t>(value));
    writeFixed(kFloat, b, 4, Oom::Throw);
}
void XVarArray::WriteInt64BAK(int64_t value) {
    unsigned char b[8];
    varpack::le::put64(b, static_cast<uint64_t>(value));
    writeFixed(kInt64, b, 8, Oom::Throw);
}
void XVarArray::WriteStrBAK(std::string_view text) {
    writeVariable(kStr, text.data(), static_cast<int>(text.size()), Oom::Throw);
}
void XVarArray::WriteStrBAK(const char* text) {
    WriteStrBAK(text ? std::string_view(text) : std::string_view());
}
void XVarArray::WriteBytesBAK(const void* data, int length) {
    writeVariable(kBytes, data, length, Oom::Throw);
}
void XVarArray::WriteObjBAK(const void* data, int length) {
    writeVariable(kObj, data, length, Oom::Throw);
}

// WriteEnd and DelEnd add or remove one last byte without checking what that byte is.
void XVarArray::WriteEnd() {
    buf_.push_back(kEnd);
}

void XVarArray::DelEnd() {
    if (!buf_.empty()) buf_.pop_back();
}

// Appends one raw byte with no kind or terminator handling, and returns false only when the
// allocation fails.
bool XVarArray::AddRealByte(unsigned char byte) {
    try {
        buf_.push_back(byte);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Raw bytes are appended exactly as given. A null pointer, a non-positive length and a failed
// allocation are all ignored.
void XVarArray::AddRealBytes(const void* data, int length) {
    if (data == nullptr || length <= 0) return;
    const auto* p = static_cast<const unsigned char*>(data);
    try {
        buf_.insert(buf_.end(), p, p + length);
    } catch (const std::bad_alloc&) {
    }
}

// ---- reading ---------------------------------------------------------------

bool XVarArray::readFixed(unsigned char kind, void* out, int size) {
    const auto n = static_cast<int64_t>(buf_.size());
    // Fails with the cursor unmoved when the cursor is out of range or sits on another kind, the
    // terminator included.
    if (pos_ < 0 || pos_ >= n || buf_[static_cast<std::size_t>(pos_)] != kind) return false;
    ++pos_;
    if (static_cast<int64_t>(pos_) + size > n) {
        // Cut short: copy what is there, the cursor stays past the kind byte.
        std::memcpy(out, buf_.data() + pos_, static_cast<std::size_t>(n - pos_));
        return false;
    }
    std::memcpy(out, buf_.data() + pos_, static_cast<std::size_t>(size));
    pos_ += size;
    return true;
}

bool XVarArray::ReadInt(int32_t& value) {
    // The zeroed buffer makes value 0 when nothing was read. On a cut-short payload, value is
    // built from the bytes that were present, padded with zeros.
    unsigned char b[4] = {};
    const bool ok = readFixed(kInt, b, 4);
    value = varpack::le::getInt32(b);
    return ok;
}

bool XVarArray::ReadFloat(float& value) {
    unsigned char b[4] = {};
    const bool ok = readFixed(kFloat, b, 4);
    // bit_cast restores the exact bit pattern that the writer stored.
    value = std::bit_cast<float>(varpack::le::get32(b));
    return ok;
}

bool XVarArray::ReadInt64(int64_t& value) {
    unsigned char b[8] = {};
    const bool ok = readFixed(kInt64, b, 8);
    value = static_cast<int64_t>(varpack::le::get64(b));
    return ok;
}

bool XVarArray::readVariable(unsigned char kind, void* destination, int capacity, int& length,
                             bool terminate) {
    // length is reset first, so a failure on the kind check leaves it at 0.
    length = 0;
    const auto n = static_cast<int64_t>(buf_.size());
    if (pos_ < 0 || pos_ >= n || buf_[static_cast<std::size_t>(pos_)] != kind) return false;
    // The four length bytes must all be present before they are decoded.
    if (pos_ + 5 > n) return false;
    const int32_t len = varpack::le::getInt32(buf_.data() + pos_ + 1);
    length = len;
    // A null destination is a size query: the cursor stays put and only a negative length fails.
    // Whether the payload fits inside the buffer is not checked here.
    if (destination == nullptr) return len >= 0;
    // A negative length or one that runs past the buffer fails, and the cursor stays on the
    // element.
    if (len < 0 || pos_ + 5 + static_cast<int64_t>(len) > n) return false;
    // Strings need one more byte for the closing zero, so "hello" needs a capacity of 6. On a
    // shortfall, length is still reported.
    const int64_t need = static_cast<int64_t>(len) + (terminate ? 1 : 0);
    if (capacity < need) return false;
    auto* out = static_cast<unsigned char*>(destination);
    if (len > 0) std::memcpy(out, buf_.data() + pos_ + 5, static_cast<std::size_t>(len));
    if (terminate) out[len] = 0;
    // The cursor moves past the kind, the length and the payload, onto the next element or the
    // terminator.
    pos_ += 5 + len;
    return true;
}

// Uses the size query to check the kind and a non-negative length, then confirms the payload lies
// inside the buffer before copying it.
bool XVarArray::readVariable(unsigned char kind, std::vector<unsigned char>& data) {
    int length = 0;
    if (!readVariable(kind, nullptr, 0, length, false)) return false;
    if (pos_ + 5 + static_cast<int64_t>(length) > GetVarArrayBufSize()) return false;
    const unsigned char* p = buf_.data() + pos_ + 5;
    data.assign(p, p + length);
    pos_ += 5 + length;
    return true;
}

bool XVarArray::ReadStr(char* destination, int capacity, int& length) {
    return readVariable(kStr, destination, capacity, length, true);
}

// Follows the same steps as the vector form of readVariable but copies into a std::string, so
// embedded zeros survive.
bool XVarArray::ReadStr(std::string& text) {
    int length = 0;
    if (!readVariable(kStr, nullptr, 0, length, false)) return false;
    if (pos_ + 5 + static_cast<int64_t>(length) > GetVarArrayBufSize()) return false;
    text.assign(reinterpret_cast<const char*>(buf_.data()) + pos_ + 5,
                static_cast<std::size_t>(length));
    pos_ += 5 + length;
    return true;
}

bool XVarArray::ReadBytes(unsigned char* destination, int capacity, int& length) {
    return readVariable(kBytes, destination, capacity, length, false);
}
bool XVarArray::ReadBytes(std::vector<unsigned char>& data) {
    return readVariable(kBytes, data);
}
bool XVarArray::ReadObj(void* destination, int capacity, int& length) {
    return readVariable(kObj, destination, capacity, length, false);
}
bool XVarArray::ReadObj(std::vector<unsigned char>& data) {
    return readVariable(kObj, data);
}

// Reads whatever element sits under the cursor and reports its kind. A terminator or stray byte,
// meaning any kind above kObj, fails.
bool XVarArray::ReadElement(void* destination, int capacity, unsigned char& kind, int& length) {
    length = 0;
    const auto n = static_cast<int64_t>(buf_.size());
    if (pos_ < 0 || pos_ >= n) return false;
    kind = buf_[static_cast<std::size_t>(pos_)];
    if (kind > kObj) return false;
    // header is the number of bytes before the payload: 1 for fixed kinds and 5 for kinds with a
    // length field.
    int64_t header = 1;
    if (kind == kInt || kind == kFloat) {
        length = 4;
    } else if (kind == kInt64) {
        length = 8;
    } else {
        if (pos_ + 5 > n) return false;
        length = varpack::le::getInt32(buf_.data() + pos_ + 1);
        header = 5;
        if (length < 0) return false;
    }
    // For a size query, the kind and length are reported and the cursor stays put. A fixed
    // payload's bounds are not checked.
    if (destination == nullptr) return true;
    // A capacity short of the payload fails with length still reported; for example, "xyz" with
    // capacity 2 reports length 3.
    if (pos_ + header + length > n || capacity < length) return false;
    if (length > 0)
        std::memcpy(destination, buf_.data() + pos_ + header, static_cast<std::size_t>(length));
    pos_ += static_cast<int>(header) + length;
    return true;
}

bool XVarArray::ReadElement(std::vector<unsigned char>& payload, unsigned char& kind) {
    int length = 0;
    if (!ReadElement(nullptr, 0, kind, length)) return false;
    // Recomputes the header size the size query used, since kinds from kStr upward carry a length
    // field.
    const int header = kind >= kStr ? 5 : 1;
    if (static_cast<int64_t>(pos_) + header + length > GetVarArrayBufSize()) return false;
    const unsigned char* p = buf_.data() + pos_ + header;
    payload.assign(p, p + length);
    pos_ += header + length;
    return true;
}

// ---- walking ---------------------------------------------------------------

int XVarArray::elementSize(std::size_t pos) const {
    // Returns the element's full size in bytes, or -1 when its length field is cut short, negative
    // or runs past the buffer. Any kind above kObj, the terminator included, counts as a one-byte
    // stray. For example, an int is 5, an int64 is 9 and the string "xyz" is 5 + 3 = 8.
    const std::size_t n = buf_.size();
    const unsigned char kind = buf_[pos];
    int64_t size = 1;
    if (kind == kInt || kind == kFloat) {
        size = 5;
    } else if (kind == kInt64) {
        size = 9;
    } else if (kind <= kObj) {
        if (pos + 5 > n) return -1;
        const int32_t len = varpack::le::getInt32(buf_.data() + pos + 1);
        if (len < 0) return -1;
        size = 5 + static_cast<int64_t>(len);
    }
    // An element whose bytes run past the end is as broken as a cut-short
    // length field: the walk must never leave the buffer.
    if (kind <= kObj && static_cast<int64_t>(pos) + size > static_cast<int64_t>(n)) return -1;
    return static_cast<int>(size);
}

// Returns the offset of element n, or of the terminator when n equals the count. Returns -1 when n
// is negative, when n is past the count, or when a broken element comes first. Strays are stepped
// over without being counted, so a stray byte right after element n-1 is where position n lands.
int XVarArray::elementOffset(int n) const {
    std::size_t pos = 0;
    int count = 0;
    for (;;) {
        if (count == n) return static_cast<int>(pos);
        // The walk stops at the last byte, which a written array keeps for its terminator.
        if (pos + 1 >= buf_.size()) return -1;
        const int size = elementSize(pos);
        if (size < 0) return -1;
        if (buf_[pos] <= kObj) ++count;
        pos += static_cast<std::size_t>(size);
    }
}

// On failure the cursor is left where it was.
bool XVarArray::SetOrderElementPos(int n) {
    const int offset = elementOffset(n);
    if (offset < 0) return false;
    pos_ = offset;
    return true;
}

// Counts elements up to the last byte. Any broken element makes the whole count 0, not a partial
// count.
int XVarArray::GetElementCount() const {
    std::size_t pos = 0;
    int count = 0;
    while (pos + 1 < buf_.size()) {
        const int size = elementSize(pos);
        if (size < 0) return 0;
        if (buf_[pos] <= kObj) ++count;
        pos += static_cast<std::size_t>(size);
    }
    return count;
}

// Seeks element n, then erases its bytes so that the next element slides into place under the
// cursor.
bool XVarArray::RemoveElementAt(int n) {
    const int offset = elementOffset(n);
    if (offset < 0) return false;
    // The cursor moves here even if the removal then fails, for example when n names the
    // terminator.
    pos_ = offset;
    const auto at = static_cast<std::size_t>(offset);
    if (at >= buf_.size() || buf_[at] > kObj) return false;
    const int size = elementSize(at);
    if (size < 0) return false;
    buf_.erase(buf_.begin() + offset, buf_.begin() + offset + size);
    // Removing the last element would leave a lone terminator, so the buffer is emptied instead,
    // matching a fresh array.
    if (buf_.size() == 1) {
        buf_.clear();
        pos_ = 0;
    }
    return true;
}

// ---- splitting -------------------------------------------------------------

bool XVarArray::AttachBytes(const unsigned char* data, int length, std::vector<XVarArray>& list) {
    // Appends one array per terminator found at an element boundary, and never clears list. A null
    // pointer or empty input adds nothing and succeeds.
    if (data == nullptr || length <= 0) return true;
    const auto n = static_cast<int64_t>(length);
    int64_t start = 0;
    int64_t running = 0;
    int64_t p = 0;
    while (p + 1 <= n) {
        // running is 0 only at the start or just after a terminator, so start marks where the next
        // array begins.
        if (running == 0) start = p;
        const unsigned char kind = data[p];
        // Any byte that is not a kind or a terminator is a one-byte stray that joins the array it
        // precedes.
        int64_t step = 1;
        if (kind == kInt || kind == kFloat) {
            step = 5;
        } else if (kind == kInt64) {
            step = 9;
        } else if (kind >= kStr && kind <= kObj) {
            // A cut-short or negative length field fails the whole split, and arrays already
            // appended stay in list.
            if (p + 5 > n) return false;
            const int32_t len = varpack::le::getInt32(data + p + 1);
            if (len < 0) return false;
            step = 5 + static_cast<int64_t>(len);
        } else if (kind == kEnd) {
            XVarArray array;
            // The new array takes the bytes from start through the terminator, and its cursor
            // begins at 0.
            array.buf_.assign(data + start, data + p + 1);
            list.push_back(std::move(array));
            running = 0;
            ++p;
            continue;
        }
        running += step;
        p += step;
    }
    // Bytes after the last terminator form no array and are not an error, including an element
    // whose payload runs past the input.
    return true;
}
