/*
 * Turns bitmap tag bodies into premultiplied ARGB BitmapDefs. JPEG bodies are decoded by QImage
 * after any leading end/start marker pair is dropped; for DefineBits, the shared tables are
 * spliced in front. A DefineBitsJPEG3 JPEG may carry a zlib alpha plane with one byte per pixel.
 * Lossless bitmaps are inflated to their exact expected size and unpacked row by row according to
 * their format.
 */
#include "BitmapReader.h"

#include <algorithm>

#include "Inflate.h"

namespace flickmote {

namespace {

// Largest bitmap accepted: far beyond any emoticon, small enough to allocate.
constexpr qint64 kMaxPixels = 4096 * 4096;

const QByteArray kSoi("\xFF\xD8", 2);
const QByteArray kEoi("\xFF\xD9", 2);

// Older writers put an extra end/start marker pair in front of the image.
QByteArray withoutBrokenHeader(QByteArray data) {
    // Only a pair exactly at the start is dropped; data without one passes through unchanged.
    if (data.startsWith(QByteArray("\xFF\xD9\xFF\xD8", 4))) data.remove(0, 4);
    return data;
}

QImage decodeImage(const QByteArray& data, const BitReader& r) {
    QImage img;
    if (!img.loadFromData(data)) r.fail(QStringLiteral("image data that cannot be decoded"));
    return img;
}

std::shared_ptr<BitmapDef> make(QImage img) {
    auto b = std::make_shared<BitmapDef>();
    b->image = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return b;
}

}  // namespace

std::shared_ptr<BitmapDef> readJpeg(BitReader& r, const QByteArray& tables) {
    QByteArray data = withoutBrokenHeader(r.bytes(r.remaining()));
    if (!tables.isEmpty()) {
        QByteArray t = withoutBrokenHeader(tables);
        // The tables' closing kEoi and the image's opening kSoi are cut, so the two join into one
        // stream that QImage can decode.
        if (t.endsWith(kEoi)) t.chop(2);
        if (data.startsWith(kSoi)) data.remove(0, 2);
        data = t + data;
    }
    return make(decodeImage(data, r));
}

std::shared_ptr<BitmapDef> readJpeg2(BitReader& r) {
    return make(decodeImage(withoutBrokenHeader(r.bytes(r.remaining())), r));
}

std::shared_ptr<BitmapDef> readJpeg3(BitReader& r) {
    const uint32_t alphaOffset = r.u32();
    // Checked before bytes(), so the message names the offset instead of a general truncation.
    if (alphaOffset > r.remaining())
        r.fail(QStringLiteral("alpha offset %1 beyond the tag").arg(alphaOffset));
    const QByteArray data = withoutBrokenHeader(r.bytes(alphaOffset));
    QImage img = decodeImage(data, r);
    // Only JPEG data takes the separate alpha plane. Other image data, or a tag that ends right at
    // the offset, keeps the decoded image as it is.
    if (!data.startsWith(kSoi) || r.atEnd()) return make(img);  // PNG and GIF carry their own alpha
    const qint64 pixels = qint64(img.width()) * img.height();
    // The plane must inflate to exactly one byte per pixel in row order: for example, 40 bytes for
    // a 10 x 4 image.
    const QByteArray alpha =
        inflateExactly(r.current(), r.remaining(), size_t(pixels), "bitmap alpha");
    r.skip(r.remaining());
    img = img.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = line[x];
            line[x] =
                qRgba(qRed(p), qGreen(p), qBlue(p), uint8_t(alpha[qsizetype(y) * img.width() + x]));
        }
    }
    return make(img);
}

std::shared_ptr<BitmapDef> readLossless(BitReader& r, bool alpha) {
    const int format = r.u8();
    const int w = r.u16();
    const int h = r.u16();
    // Checked before anything is inflated or allocated. The product is taken in 64 bits, since
    // 65535 x 65535 would overflow int.
    if (qint64(w) * h > kMaxPixels)
        r.fail(QStringLiteral("bitmap of %1 x %2 is too large").arg(w).arg(h));
    if (format != 3 && format != 4 && format != 5)
        r.fail(QStringLiteral("unknown bitmap format %1").arg(format));
    // Format 3 stores the colour count minus one, so a stored 0 means a single table entry.
    const int colours = format == 3 ? r.u8() + 1 : 0;
    const int entry = alpha ? 4 : 3;
    // Rows pad to a multiple of 4 bytes: 5 pixels take 8 bytes in format 3 and 12 in format 4.
    // Format 5 rows, at 4 bytes per pixel, need no padding.
    const size_t stride = format == 3   ? size_t((w + 3) & ~3)
                          : format == 4 ? size_t((w * 2 + 3) & ~3)
                                        : size_t(w) * 4;
    const size_t expected = size_t(colours) * size_t(entry) + stride * size_t(h);
    const QByteArray raw = inflateExactly(r.current(), r.remaining(), expected, "bitmap data");
    r.skip(r.remaining());
    const auto* d = reinterpret_cast<const uint8_t*>(raw.constData());

    // Colours with alpha are stored premultiplied; clamp so a bad file stays valid.
    auto pixel = [alpha](int a, int red, int green, int blue) {
        if (!alpha) return qRgba(red, green, blue, 255);
        return qRgba(std::min(red, a), std::min(green, a), std::min(blue, a), a);
    };
    std::vector<QRgb> table;
    // Table entries are red, green and blue, followed by alpha only in the alpha variant.
    for (int i = 0; i < colours; ++i) {
        const uint8_t* c = d + i * entry;
        table.push_back(pixel(alpha ? c[3] : 255, c[0], c[1], c[2]));
    }
    const uint8_t* pixels = d + size_t(colours) * size_t(entry);
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        const uint8_t* row = pixels + stride * size_t(y);
        for (int x = 0; x < w; ++x) {
            if (format == 3) {
                const int i = row[x];
                // An index past the table gives a transparent pixel instead of a read beyond the
                // table.
                line[x] = i < colours ? table[size_t(i)] : qRgba(0, 0, 0, 0);
            } else if (format == 4) {
                const int v = (row[2 * x] << 8) | row[2 * x + 1];
                // Widens a 5-bit channel to 8 bits by repeating its top bits: 31 gives 255 and 16
                // gives 132.
                auto five = [](int c) { return (c << 3) | (c >> 2); };
                line[x] = qRgba(five((v >> 10) & 31), five((v >> 5) & 31), five(v & 31), 255);
            } else {
                const uint8_t* p = row + 4 * x;
                // Format 5 pixels store alpha first. Without alpha that byte is ignored and the
                // pixel is opaque.
                line[x] = pixel(alpha ? p[0] : 255, p[1], p[2], p[3]);
            }
        }
    }
    auto b = std::make_shared<BitmapDef>();
    b->image = img;
    return b;
}

}  // namespace flickmote
