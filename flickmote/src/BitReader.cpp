/*
 * Implements the reader by splitting work into two kinds. Byte readers first call align() to drop
 * any partly read bit byte, then need() to check the length. Bit readers share bitBuf_ and
 * bitCount_, taking bits most significant first. Every failure throws SwfError through fail(),
 * which names the byte position and `what`.
 */
#include "BitReader.h"

#include <algorithm>

namespace flickmote {

BitReader::BitReader(const char* data, size_t size, QString what)
    : data_(data), size_(size), what_(std::move(what)) {}

void BitReader::fail(const QString& why) const {
    throw SwfError(
        QStringLiteral("%1 at byte %2 of %3").arg(why).arg(pos_).arg(what_).toStdString());
}

void BitReader::need(size_t n) const {
    // Written as n > size_ - pos_ rather than pos_ + n > size_, so a huge n cannot wrap around.
    // For example, asking for 4 bytes at pos 8 of 10 fails because 4 > 2.
    if (n > size_ - pos_)
        fail(QStringLiteral("truncated: %1 more bytes needed, %2 left").arg(n).arg(size_ - pos_));
}

uint8_t BitReader::u8() {
    align();
    need(1);
    return uint8_t(data_[pos_++]);
}

uint16_t BitReader::u16() {
    align();
    need(2);
    const auto* p = reinterpret_cast<const uint8_t*>(data_ + pos_);
    pos_ += 2;
    return uint16_t(p[0] | (p[1] << 8));
}

uint32_t BitReader::u32() {
    align();
    need(4);
    const auto* p = reinterpret_cast<const uint8_t*>(data_ + pos_);
    pos_ += 4;
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

QByteArray BitReader::bytes(size_t n) {
    align();
    need(n);
    QByteArray out(data_ + pos_, qsizetype(n));
    pos_ += n;
    return out;
}

void BitReader::skip(size_t n) {
    align();
    need(n);
    pos_ += n;
}

QString BitReader::string() {
    align();
    const char* start = data_ + pos_;
    // The search stops at the end of the data. The terminator is consumed but is not part of the
    // string.
    const void* zero = memchr(start, 0, size_ - pos_);
    if (!zero) fail(QStringLiteral("unterminated string"));
    const size_t len = size_t(static_cast<const char*>(zero) - start);
    pos_ += len + 1;
    return QString::fromUtf8(start, qsizetype(len));
}

uint32_t BitReader::ub(int bits) {
    uint32_t v = 0;
    for (int i = 0; i < bits; ++i) {
        // bitCount_ holds the number of unread bits left in the one-byte buffer; the buffer is
        // refilled from the data when it runs empty.
        if (bitCount_ == 0) {
            need(1);
            bitBuf_ = uint8_t(data_[pos_++]);
            bitCount_ = 8;
        }
        --bitCount_;
        v = (v << 1) | ((bitBuf_ >> bitCount_) & 1u);
    }
    return v;
}

int32_t BitReader::sb(int bits) {
    if (bits == 0) return 0;
    const uint32_t v = ub(bits);
    // Sign extension: for 3 bits, 0b101 = 5 has its top bit set and becomes 5 | ~0 << 3 = -3. At
    // 32 bits the cast already carries the sign.
    if (bits < 32 && (v & (1u << (bits - 1)))) return int32_t(v | (~0u << bits));
    return int32_t(v);
}

QRectF BitReader::rect() {
    align();
    const int n = int(ub(5));
    const double xmin = sb(n), xmax = sb(n), ymin = sb(n), ymax = sb(n);
    align();
    return QRectF(QPointF(xmin, ymin), QPointF(xmax, ymax));
}

QTransform BitReader::matrix() {
    align();
    double sx = 1, sy = 1, r0 = 0, r1 = 0;
    // The scale part and the rotate/skew part are each optional, with their own 5-bit width, in
    // 16.16 fixed point. The translation in twips is always present.
    if (ub(1)) {
        const int n = int(ub(5));
        sx = fb(n);
        sy = fb(n);
    }
    if (ub(1)) {
        const int n = int(ub(5));
        r0 = fb(n);
        r1 = fb(n);
    }
    const int n = int(ub(5));
    const double tx = sb(n), ty = sb(n);
    align();
    return QTransform(sx, r0, r1, sy, tx, ty);
}

ColorTransform BitReader::cxform(bool withAlpha) {
    align();
    ColorTransform c;
    // The add flag comes before the multiply flag. Multipliers are 8.8 fixed point, so 256 becomes
    // 1.0. Without alpha, the alpha channel keeps its identity values.
    const bool hasAdd = ub(1), hasMul = ub(1);
    const int n = int(ub(4));
    const int channels = withAlpha ? 4 : 3;
    if (hasMul)
        for (int i = 0; i < channels; ++i) c.mul[i] = float(sb(n)) / 256.f;
    if (hasAdd)
        for (int i = 0; i < channels; ++i) c.add[i] = float(sb(n));
    align();
    return c;
}

QColor BitReader::rgb() {
    const int r = u8(), g = u8(), b = u8();
    return QColor(r, g, b);
}

QColor BitReader::rgba() {
    const int r = u8(), g = u8(), b = u8(), a = u8();
    return QColor(r, g, b, a);
}

}  // namespace flickmote
