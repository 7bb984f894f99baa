/*
 * Little-endian binary reader and writer for skin files, plus text access to fixed-size,
 * zero-padded name fields. ArchiveReader keeps a position and the first error. Every read checks
 * the bytes left first, and once an error is set later reads fail without moving, so a chain of &&
 * calls stops at the first problem. ArchiveWriter appends to a byte vector in the order the reader
 * expects.
 */
#include "veneer/SkinArchive.h"

#include <cstring>

namespace veneer {

namespace {

template <size_t N>
std::string fieldText(const std::array<char, N>& field) {
    // Text ends at the first zero byte, or at the field's full length when there is none.
    size_t n = 0;
    while (n < N && field[n] != 0) ++n;
    return std::string(field.data(), n);
}

template <size_t N>
void setFieldText(std::array<char, N>* field, const std::string& text) {
    field->fill(0);
    // Copies at most N-1 bytes after zero-filling, so the field keeps a terminating zero and
    // longer text is cut.
    std::memcpy(field->data(), text.data(), std::min(text.size(), N - 1));
}

}  // namespace

std::string FontRecord::face() const {
    return fieldText(faceName);
}
void FontRecord::setFace(const std::string& face) {
    setFieldText(&faceName, face);
}
std::string ImageSection::image() const {
    return fieldText(imageName);
}
void ImageSection::setImage(const std::string& name) {
    setFieldText(&imageName, name);
}

bool ArchiveReader::fail(const std::string& reason) {
    // Only the first reason is kept, together with the position where it happened.
    if (error_.empty()) error_ = reason + " at byte " + std::to_string(pos_);
    return false;
}

bool ArchiveReader::take(size_t n, const char* what) {
    if (!ok()) return false;
    // Compares against the bytes left rather than pos_ + n, which could wrap for a huge n.
    if (n > size_ - pos_)
        return fail(std::string("file ends inside ") + what + " (" + std::to_string(n) +
                    " bytes needed, " + std::to_string(size_ - pos_) + " left)");
    return true;
}

bool ArchiveReader::expectItems(uint64_t n, uint64_t itemSize, const char* what) {
    if (!ok()) return false;
    // Dividing rather than multiplying keeps a large count from overflowing; e.g. 10 items of 260
    // bytes need at least 2600 bytes left. An item size of zero skips the check.
    if (itemSize != 0 && n > left() / itemSize)
        return fail(std::string("count of ") + what + " " + std::to_string(n) +
                    " is larger than the rest of the file");
    return true;
}

bool ArchiveReader::u32(uint32_t* v) {
    if (!take(4, "a 32-bit value")) return false;
    const uint8_t* p = data_ + pos_;
    *v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    pos_ += 4;
    return true;
}

bool ArchiveReader::i32(int32_t* v) {
    uint32_t u = 0;
    if (!u32(&u)) return false;
    *v = static_cast<int32_t>(u);
    return true;
}

bool ArchiveReader::bytes(void* out, size_t n) {
    if (!take(n, "a block")) return false;
    if (n != 0) std::memcpy(out, data_ + pos_, n);
    pos_ += n;
    return true;
}

bool ArchiveReader::string(std::string* s) {
    uint8_t b = 0;
    if (!bytes(&b, 1)) return false;
    uint64_t length = b;
    // Length prefix: a single byte below 0xFF; 0xFF then a 16-bit length; 0xFFFF in that slot then
    // a 32-bit length. 0xFFFE there marks wide-character text, which is refused. Example: 300
    // bytes are prefixed FF 2C 01.
    if (b == 0xFF) {
        uint8_t w[2];
        if (!bytes(w, 2)) return false;
        length = uint32_t(w[0]) | uint32_t(w[1]) << 8;
        if (length == 0xFFFE) return fail("string in 16-bit characters is not supported");
        if (length == 0xFFFF) {
            uint32_t l32 = 0;
            if (!u32(&l32)) return false;
            length = l32;
        }
    }
    if (length > left())
        return fail("string length " + std::to_string(length) +
                    " is larger than the rest of the file");
    // The bytes are taken as they stand, with no encoding check.
    s->assign(reinterpret_cast<const char*>(data_ + pos_), static_cast<size_t>(length));
    pos_ += static_cast<size_t>(length);
    return true;
}

bool ArchiveReader::rect(Rect* r) {
    return i32(&r->left) && i32(&r->top) && i32(&r->right) && i32(&r->bottom);
}

bool ArchiveReader::font(FontRecord* f) {
    return i32(&f->height) && i32(&f->width) && i32(&f->escapement) && i32(&f->orientation) &&
           i32(&f->weight) && bytes(f->flags.data(), f->flags.size()) &&
           bytes(f->faceName.data(), f->faceName.size());
}

bool ArchiveReader::section(ImageSection* s) {
    uint32_t stretch = 0;
    if (!(bytes(s->imageName.data(), s->imageName.size()) && rect(&s->source) &&
          rect(&s->margins) && u32(&stretch)))
        return false;
    // Checked only after the whole section is read, so the error position points past the section.
    if (std::memchr(s->imageName.data(), 0, s->imageName.size()) == nullptr)
        return fail("image name of a section is not terminated");
    // Out-of-range values fail here and never reach the Stretch cast below.
    if (stretch >= kStretchModes)
        return fail("stretch mode " + std::to_string(stretch) + " unknown");
    if (s->margins.left < 0 || s->margins.top < 0 || s->margins.right < 0 || s->margins.bottom < 0)
        return fail("negative margin in an image section");
    s->stretch = static_cast<Stretch>(stretch);
    return true;
}

void ArchiveWriter::u32(uint32_t v) {
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    out_.insert(out_.end(), b, b + 4);
}

void ArchiveWriter::bytes(const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    out_.insert(out_.end(), p, p + n);
}

void ArchiveWriter::string(const std::string& s) {
    const size_t n = s.size();
    // Mirrors the reader's prefix. A length of exactly 0xFF takes the 16-bit form, because a lone
    // 0xFF byte announces a longer prefix, and lengths from 0xFFFE up take the 32-bit form.
    if (n < 0xFF) {
        out_.push_back(static_cast<uint8_t>(n));
    } else if (n < 0xFFFE) {
        out_.push_back(0xFF);
        out_.push_back(static_cast<uint8_t>(n));
        out_.push_back(static_cast<uint8_t>(n >> 8));
    } else {
        out_.push_back(0xFF);
        out_.push_back(0xFF);
        out_.push_back(0xFF);
        u32(static_cast<uint32_t>(n));
    }
    bytes(s.data(), n);
}

void ArchiveWriter::rect(const Rect& r) {
    i32(r.left);
    i32(r.top);
    i32(r.right);
    i32(r.bottom);
}

void ArchiveWriter::font(const FontRecord& f) {
    i32(f.height);
    i32(f.width);
    i32(f.escapement);
    i32(f.orientation);
    i32(f.weight);
    bytes(f.flags.data(), f.flags.size());
    bytes(f.faceName.data(), f.faceName.size());
}

void ArchiveWriter::section(const ImageSection& s) {
    bytes(s.imageName.data(), s.imageName.size());
    rect(s.source);
    rect(s.margins);
    u32(static_cast<uint32_t>(s.stretch));
}

}  // namespace veneer
