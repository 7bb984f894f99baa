#pragma once
// The small fixed-size pieces a skin file is made of: rectangles, the 60-byte
// font record, colours and the 164-byte image section.

#include <array>
#include <cstdint>
#include <string>

namespace veneer {

// A rectangle as (left, top, right, bottom); right and bottom are exclusive.
struct Rect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    int32_t width() const { return right - left; }
    int32_t height() const { return bottom - top; }
    bool operator==(const Rect&) const = default;
};

// A colour in a skin file: 32 bits, 0x00RRGGBB.
using Colour = uint32_t;

// The 60-byte logical font record: height (negative: pixels of the
// character cell; positive: of the cell with its internal leading), width,
// escapement, orientation, weight (400 regular, 700 bold), then the bytes
// italic, underline, strike-out, character set, output precision, clip
// precision, quality, pitch and family, then the face name in 32 bytes,
// zero-terminated.
struct FontRecord {
    static constexpr int kSize = 60;
    int32_t height = -12;
    int32_t width = 0;
    int32_t escapement = 0;
    int32_t orientation = 0;
    int32_t weight = 400;
    std::array<uint8_t, 8> flags{};  // italic .. pitch and family
    std::array<char, 32> faceName{};

    std::string face() const;
    void setFace(const std::string& face);
    bool italic() const { return flags[0] != 0; }
    bool underline() const { return flags[1] != 0; }
    bool operator==(const FontRecord&) const = default;
};

// How the parts of an image section are fitted to a larger destination:
// stretched or tiled. The value names the part that is stretched; every
// other part is tiled.
enum class Stretch : uint32_t {
    keNoStretch = 0,
    keStretchAll = 1,
    keStretchBottom = 2,
    keStretchClient = 3,
    keStretchLeft = 4,
    keStretchRight = 5,
    keStretchTop = 6,
};
constexpr uint32_t kStretchModes = 7;

// 164 bytes: image name (128, zero-terminated), source rectangle in the
// image (16), margins left, top, right, bottom (16), stretch mode (4).
struct ImageSection {
    static constexpr int kSize = 164;
    std::array<char, 128> imageName{};
    Rect source;
    Rect margins;  // left, top, right, bottom widths, not a rectangle
    Stretch stretch = Stretch::keStretchAll;

    std::string image() const;
    void setImage(const std::string& name);
    bool hasImage() const { return imageName[0] != 0; }
    bool operator==(const ImageSection&) const = default;
};

}  // namespace veneer
