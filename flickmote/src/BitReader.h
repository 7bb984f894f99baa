// Reads the little-endian bytes and big-endian bit fields of a movie, checking
// every read against the end of the data it was given.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QRectF>
#include <QString>
#include <QTransform>
#include <cstdint>
#include <utility>

#include "flickmote/Movie.h"

namespace flickmote {

class BitReader {
public:
    BitReader(const char* data, size_t size, QString what = QStringLiteral("data"));
    explicit BitReader(const QByteArray& bytes, QString what = QStringLiteral("data"))
        : BitReader(bytes.constData(), size_t(bytes.size()), std::move(what)) {}

    size_t pos() const { return pos_; }
    size_t size() const { return size_; }
    size_t remaining() const { return size_ - pos_; }
    bool atEnd() const { return pos_ >= size_; }
    const char* current() const { return data_ + pos_; }

    uint8_t u8();
    uint16_t u16();
    uint32_t u32();
    int16_t s16() { return int16_t(u16()); }
    QByteArray bytes(size_t n);
    void skip(size_t n);
    QString string();  // zero-terminated

    // Bit fields, most significant bit first; align() drops the rest of a byte.
    uint32_t ub(int bits);
    int32_t sb(int bits);
    double fb(int bits) { return sb(bits) / 65536.0; }
    void align() { bitCount_ = 0; }

    QRectF rect();
    QTransform matrix();
    ColorTransform cxform(bool withAlpha);
    QColor rgb();
    QColor rgba();

    [[noreturn]] void fail(const QString& why) const;

private:
    void need(size_t n) const;

    const char* data_;
    size_t size_;
    size_t pos_ = 0;
    uint8_t bitBuf_ = 0;
    int bitCount_ = 0;
    QString what_;
};

}  // namespace flickmote
