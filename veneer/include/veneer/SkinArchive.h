#pragma once
// Reading and writing the byte archive of a skin file: 32-bit little-endian
// integers, raw fixed-size blocks and strings with a length prefix in one of
// three forms (one byte below 255; the byte 255 and a 16-bit length below
// 65534; the byte 255, the 16-bit value 65535 and a 32-bit length).
//
// The reader never reads past its bytes: every read checks what is left
// and, on the first failure, records a reason with the offset and refuses
// every later read.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "SkinTypes.h"

namespace veneer {

class ArchiveReader {
public:
    ArchiveReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool u32(uint32_t* v);
    bool i32(int32_t* v);
    bool bytes(void* out, size_t n);
    bool string(std::string* s);
    bool rect(Rect* r);
    bool font(FontRecord* f);
    bool section(ImageSection* s);

    // Fails with the reason unless at least n * itemSize bytes are left: a
    // count read from the file is checked before anything is made for it.
    bool expectItems(uint64_t n, uint64_t itemSize, const char* what);
    // Records a failure (the first one wins) and returns false.
    bool fail(const std::string& reason);

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    size_t offset() const { return pos_; }
    size_t left() const { return size_ - pos_; }

private:
    bool take(size_t n, const char* what);

    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    std::string error_;
};

class ArchiveWriter {
public:
    void u32(uint32_t v);
    void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    void bytes(const void* data, size_t n);
    void string(const std::string& s);
    void rect(const Rect& r);
    void font(const FontRecord& f);
    void section(const ImageSection& s);

    const std::vector<uint8_t>& data() const { return out_; }
    std::vector<uint8_t> take() { return std::move(out_); }

private:
    std::vector<uint8_t> out_;
};

}  // namespace veneer
