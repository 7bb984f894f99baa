#pragma once
// The argument list of the share-object protocol: typed elements kept only in
// their encoded form. The byte buffer is the storage; reads walk it with a
// cursor.
//
// Encoding: elements, then one terminator byte 0x14. Each element is a kind
// byte and its payload, little-endian:
//   0 int32 (4 bytes)   1 float (4)   2 int64 (8)
//   3 string, 4 byte block, 5 object: a 4-byte length L, then L bytes.
// An array nothing was written to is empty: zero bytes, no terminator.
//
// Reading texts and blocks: use the std::string / std::vector forms, or the
// pointer forms with a capacity. A pointer form never writes more than the
// capacity it is given; it fails (cursor unchanged) when the element does not
// fit, and always reports the element's length so the caller can retry.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class XVarArray {
public:
    // Kind bytes of the encoding and the terminator.
    enum Kind : unsigned char {
        kInt = 0,
        kFloat = 1,
        kInt64 = 2,
        kStr = 3,
        kBytes = 4,
        kObj = 5,
    };
    static constexpr unsigned char kEnd = 0x14;

    XVarArray();
    XVarArray(const XVarArray& other);
    XVarArray(XVarArray&& other) noexcept;
    XVarArray& operator=(const XVarArray& other);
    XVarArray& operator=(XVarArray&& other) noexcept;
    virtual ~XVarArray();

    // Takes the other array's bytes; the cursor returns to 0.
    void Copy(const XVarArray& other);
    // Removes every byte; cursor 0.
    void ClearArray();

    // The whole encoding, terminator included.
    const std::vector<unsigned char>& Bytes() const { return buf_; }
    const unsigned char* Data() const { return buf_.data(); }
    int GetVarArrayBufSize() const { return static_cast<int>(buf_.size()); }

    // Sets length to the buffer size and, when destination is not null and
    // capacity holds the whole buffer, copies it there. False when a
    // destination was given that is too small (nothing copied).
    bool GetVarArrayBuffer(unsigned char* destination, int capacity, int& length) const;
    bool GetXVarBuffer(unsigned char* destination, int capacity, int& length) const;
    bool RealRealBytes(unsigned char* destination, int capacity, int& length) const;

    // Debugging hooks; they do nothing.
    void DisPlay() const {}
    void ShowMe() const {}

    // Writers: each removes the last byte (normally the terminator), appends
    // one element and a new terminator. Out of memory leaves the element out.
    void WriteInt(int32_t value);
    void WriteFloat(float value);
    void WriteInt64(int64_t value);
    void WriteStr(std::string_view text);
    void WriteStr(const char* text);  // null writes an empty text
    // A null data pointer writes an empty block; a negative length writes the
    // length field unchanged with no payload.
    void WriteBytes(const void* data, int length);
    void WriteObj(const void* data, int length);

    // Same bytes as their namesakes; out of memory (std::bad_alloc) reaches
    // the caller instead of being swallowed.
    void WriteIntBAK(int32_t value);
    void WriteFloatBAK(float value);
    void WriteInt64BAK(int64_t value);
    void WriteStrBAK(std::string_view text);
    void WriteStrBAK(const char* text);
    void WriteBytesBAK(const void* data, int length);
    void WriteObjBAK(const void* data, int length);

    // Raw bytes; these do not manage the terminator.
    void WriteEnd();
    void DelEnd();
    bool AddRealByte(unsigned char byte);
    void AddRealBytes(const void* data, int length);

    // Cursor.
    void SetRealPosBegin() { pos_ = 0; }
    void SetRealPosEnd() { pos_ = GetVarArrayBufSize(); }
    void SetRealPos(int pos) { pos_ = pos; }  // unchecked; reads fail outside the buffer
    int GetRealPos() const { return pos_; }
    // Puts the cursor on element n (from 0); n = count lands on the terminator.
    bool SetOrderElementPos(int n);

    // Fixed-size reads: fail (cursor unchanged) on another kind or at the end.
    bool ReadInt(int32_t& value);
    bool ReadFloat(float& value);
    bool ReadInt64(int64_t& value);

    // Text (kind 3). Bounded form: destination null only reports the length
    // and keeps the cursor; otherwise the text and a terminating zero must fit
    // in capacity (length + 1 bytes), else the read fails with the cursor kept.
    bool ReadStr(char* destination, int capacity, int& length);
    bool ReadStr(std::string& text);
    // Byte block (kind 4) and object (kind 5): as ReadStr, without the zero.
    bool ReadBytes(unsigned char* destination, int capacity, int& length);
    bool ReadBytes(std::vector<unsigned char>& data);
    bool ReadObj(void* destination, int capacity, int& length);
    bool ReadObj(std::vector<unsigned char>& data);
    // Whatever element is at the cursor: its kind and payload (for strings
    // without a terminating zero). Null destination reports kind and length.
    bool ReadElement(void* destination, int capacity, unsigned char& kind, int& length);
    bool ReadElement(std::vector<unsigned char>& payload, unsigned char& kind);

    int GetElementCount() const;
    bool RemoveElementAt(int n);

    // Cuts bytes holding several encoded arrays end to end into arrays,
    // appended to list in order. Bytes after the last terminator make no
    // array. False on a length field that is cut short or negative.
    static bool AttachBytes(const unsigned char* data, int length, std::vector<XVarArray>& list);

private:
    enum class Oom { Swallow, Throw };
    void writeFixed(unsigned char kind, const void* payload, int size, Oom oom);
    void writeVariable(unsigned char kind, const void* data, int length, Oom oom);
    bool readFixed(unsigned char kind, void* out, int size);
    bool readVariable(unsigned char kind, void* destination, int capacity, int& length,
                      bool terminate);
    bool readVariable(unsigned char kind, std::vector<unsigned char>& data);
    // Size of the element starting at pos, or -1 when it is cut short.
    int elementSize(std::size_t pos) const;
    // Walks to element n; the byte offset, or -1 when there is no such element.
    int elementOffset(int n) const;

    std::vector<unsigned char> buf_;
    int pos_ = 0;
};
