#pragma once
// A skin file in memory: what CSkinFile::read takes from the bytes is what
// write gives back, byte for byte (the format number is always written as
// 22).
//
// File layout, integers 32-bit little-endian:
//   skin value (4), format number (4), image set, settings (648),
//   object count (4), per object its type (4) and record (SkinObjects.h).
// Image set: image count (4), per image its name in 256 bytes
//   (zero-terminated), a data length (4) and the bytes of a picture file.
// Settings (648): 24 colours (SkinColour order), the default font (60),
//   492 reserved bytes.
//
// Reading refuses, with a reason, any file whose counts, lengths or
// fields do not fit the bytes that are there, and a file with bytes left
// after its last object.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "SkinObjects.h"
#include "SkinTypes.h"

namespace veneer {

enum SkinColour {
    kColourWindow,
    kColourWindowText,
    kColourBase,
    kColourAlternateBase,
    kColourText,
    kColourButton,
    kColourButtonText,
    kColourHighlight,
    kColourHighlightedText,
    kColourLink,
    kColourToolTipBase,
    kColourToolTipText,
    kColourPlaceholder,
    kColourDisabledText,
    kColourBorder,
    kColourButtonHighlight,
    kColourInactiveCaption,
    kColourCaptionText,
    kColourLight,
    kColourMidlight,
    kColourMid,
    kColourDark,
    kColourShadow,
    kColourBrightText,
    kSkinColours
};

struct SkinSettings {
    static constexpr int kSize = 648;
    std::array<Colour, kSkinColours> colours{};
    FontRecord font;
    std::array<uint8_t, 492> reserved{};
};

struct SkinImage {
    std::array<char, 256> nameField{};
    std::vector<uint8_t> data;
    std::string name() const;
    void setName(const std::string& name);
};

struct ObjectEntry {
    uint32_t type = 0;
    std::unique_ptr<CObjectSkin> object;  // null: an empty entry
};

class CSkinFile {
public:
    static constexpr uint32_t kFormat = 22;

    bool read(const uint8_t* data, size_t size, std::string* error);
    std::vector<uint8_t> write() const;
    // Reads a file; one that cannot be opened leaves the skin empty and fails.
    bool load(const std::string& path, std::string* error);
    bool save(const std::string& path) const;
    void clear();

    const SkinImage* findImage(const std::string& name) const;
    const CObjectSkin* findObject(const std::string& name) const;
    template <class T>
    const T* find(const std::string& name) const {
        return dynamic_cast<const T*>(findObject(name));
    }

    uint32_t skinValue = 0;
    uint32_t format = kFormat;
    std::vector<SkinImage> images;
    SkinSettings settings;
    std::vector<ObjectEntry> objects;
};

}  // namespace veneer
