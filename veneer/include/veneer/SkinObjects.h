#pragma once
// The object skins of a skin file: one class per object type, each reading
// and writing its own record after the common header.
//
// Common header, in file order: anchors (4, 0-9), position (16), offset
// (16), anchor shares (16), two pairs of 32-bit values (8 + 8; `values`,
// kept as read), skin type (4), name (string), tag (string).
//
// Records after the header (sizes in bytes; "section" is an ImageSection
// of 164 bytes, "font" a FontRecord of 60, colours 0x00RRGGBB):
//
// 0 CWindowSkin: active frame (656) and inactive frame (656), each four
//   sections: title bar, left edge, right edge, bottom edge; look (576):
//   client background section, title font, title colour active, title
//   colour inactive, 344 reserved bytes; metrics (148): border widths
//   left/top/right/bottom (16), title height (4), 128 reserved bytes; then
//   minimum width and height (4 + 4), the title text rectangle (16), a child
//   count (4) and per child its type (4) and, for type 1 only, its record.
// 1 CWinButtonSkin (only as a child of a window): common header, command
//   (4: 0 close, 1 maximise, 2 minimise, 3 restore), sections for normal,
//   hover and pressed.
// 3 CScrollBarSkin: vertical then horizontal bar (2004 each): twelve
//   sections (ScrollPart order) and nine 32-bit values: thickness, arrow
//   length, minimum thumb length, six reserved.
// 5 CStaticSkin: font, text colour, alignment (Qt::Alignment bits),
//   transparent (1: no background), background section, link colour, text
//   margins (16).
// 6 CButtonSkin: font, flags (1 by default: draw the focus), six entries of
//   180 bytes for the states 0-5 (ButtonState), each a section, the text
//   colour, the text shift x and y when drawn, 4 reserved bytes.
// 7 CCheckBoxSkin: font, text colour, background section, box size, gap
//   between box and text, then 2300 bytes: fourteen sections (three marks
//   unchecked, checked, partial times four states normal, hover, pressed,
//   disabled; a focus frame; one reserved) and 4 reserved bytes.
// 8-20 (CGroupBoxSkin ... CStatusBarSkin): font, text colour, background
//   colour, a section count (at most 64) and that many sections, whose
//   meaning each class names below.
// Types 2 and 4, and 1 outside a window, have no class: an empty entry.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "SkinArchive.h"
#include "SkinTypes.h"

namespace veneer {

enum ObjectType : uint32_t {
    kWindowObject = 0,
    kWinButtonObject = 1,
    kScrollBarObject = 3,
    kStaticObject = 5,
    kButtonObject = 6,
    kCheckBoxObject = 7,
    kGroupBoxObject = 8,
    kRadioObject = 9,
    kComboBoxObject = 10,
    kEditObject = 11,
    kListBoxObject = 12,
    kHeaderObject = 13,
    kPopupMenuObject = 14,
    kProgressObject = 15,
    kSliderObject = 16,
    kSpinObject = 17,
    kTabObject = 18,
    kToolBarObject = 19,
    kStatusBarObject = 20,
    kLastObjectType = 20,
};

class CObjectSkin {
public:
    explicit CObjectSkin(uint32_t type) : skinType(type), kind_(type) {}
    virtual ~CObjectSkin() = default;
    CObjectSkin(const CObjectSkin&) = delete;
    CObjectSkin& operator=(const CObjectSkin&) = delete;

    // The class's object type (the header's skin type is kept as read).
    uint32_t type() const { return kind_; }
    bool read(ArchiveReader& in);
    void write(ArchiveWriter& out) const;

    // Sets the anchors and the design position inside a parent of the given
    // design rectangle, deriving the shares and the offset.
    void anchor(uint32_t anchorKind, const Rect& designPosition, const Rect& parentDesign);
    // The object's rectangle inside a parent rectangle.
    Rect place(const Rect& parent) const;

    uint32_t anchors = 0;
    Rect position;
    Rect offset;
    Rect shares;
    std::array<int32_t, 4> values{};
    uint32_t skinType;
    std::string name;
    std::string tag;

protected:
    virtual bool readRecord(ArchiveReader& in) = 0;
    virtual void writeRecord(ArchiveWriter& out) const = 0;

private:
    const uint32_t kind_;
};

// Creates the class of an object type; null for the types without a class.
std::unique_ptr<CObjectSkin> createObjectSkin(uint32_t type);

class CWinButtonSkin : public CObjectSkin {
public:
    CWinButtonSkin() : CObjectSkin(kWinButtonObject) {}
    uint32_t command = 0;
    std::array<ImageSection, 3> states{};

protected:
    bool readRecord(ArchiveReader& in) override;
    void writeRecord(ArchiveWriter& out) const override;
};

class CWindowSkin : public CObjectSkin {
public:
    enum FramePart { kTitle, kLeft, kRight, kBottom };
    struct Child {
        uint32_t type = 0;
        std::unique_ptr<CWinButtonSkin> button;  // null: an empty child
    };
    CWindowSkin() : CObjectSkin(kWindowObject) {}

    std::array<ImageSection, 4> activeFrame{};
    std::array<ImageSection, 4> inactiveFrame{};
    ImageSection client;
    FontRecord titleFont;
    Colour titleActive = 0;
    Colour titleInactive = 0;
    std::array<uint8_t, 344> lookReserved{};
    Rect borders;
    int32_t titleHeight = 0;
    std::array<uint8_t, 128> metricsReserved{};
    uint32_t minWidth = 0;
    uint32_t minHeight = 0;
    Rect titleRect;
    std::vector<Child> children;

protected:
    bool readRecord(ArchiveReader& in) override;
    void writeRecord(ArchiveWriter& out) const override;
};

class CScrollBarSkin : public CObjectSkin {
public:
    enum ScrollPart {
        kBackNormal,
        kBackHover,
        kBackPressed,
        kForwardNormal,
        kForwardHover,
        kForwardPressed,
        kThumbNormal,
        kThumbHover,
        kThumbPressed,
        kTrack,
        kGrip,
        kArrowDisabled,
    };
    struct Bar {
        std::array<ImageSection, 12> parts{};
        std::array<int32_t, 9> values{};  // thickness, arrow length, minimum thumb, reserved
        int32_t thickness() const { return values[0]; }
        int32_t arrowLength() const { return values[1]; }
        int32_t minThumb() const { return values[2]; }
    };
    CScrollBarSkin() : CObjectSkin(kScrollBarObject) {}
    Bar vertical;
    Bar horizontal;

protected:
    bool readRecord(ArchiveReader& in) override;
    void writeRecord(ArchiveWriter& out) const override;
};

class CStaticSkin : public CObjectSkin {
public:
    CStaticSkin() : CObjectSkin(kStaticObject) {}
    FontRecord font;
    Colour textColour = 0;
    uint32_t alignment = 0;
    uint32_t transparent = 1;
    ImageSection background;
    Colour linkColour = 0;
    Rect textMargins;

protected:
    bool readRecord(ArchiveReader& in) override;
    void writeRecord(ArchiveWriter& out) const override;
};

// Button states, one entry each.
enum ButtonState {
    kButtonNormal,
    kButtonHover,
    kButtonPressed,
    kButtonDisabled,
    kButtonFocus,
    kButtonChecked
};

class CButtonSkin : public CObjectSkin {
public:
    struct Entry {
        ImageSection image;
        Colour textColour = 0;
        int32_t textDx = 0;
        int32_t textDy = 0;
        uint32_t reserved = 0;
    };
    CButtonSkin();
    FontRecord font;
    uint32_t flags = 1;
    std::array<Entry, 6> entries{};
    // The entry a state is drawn from: its own when it has an image, else
    // entry 0 when that has one, else null (drawn as a plain frame).
    const Entry* drawnEntry(int state) const;

protected:
    bool readRecord(ArchiveReader& in) override;
    void writeRecord(ArchiveWriter& out) const override;
};

class CCheckBoxSkin : public CObjectSkin {
public:
    enum { kUnchecked = 0, kChecked = 4, kPartial = 8, kFocusFrame = 12 };  // + state 0-3
    CCheckBoxSkin() : CObjectSkin(kCheckBoxObject) {}
    FontRecord font;
    Colour textColour = 0;
    ImageSection background;
    uint32_t boxSize = 13;
    uint32_t textGap = 4;
    std::array<ImageSection, 14> marks{};
    uint32_t reserved = 0;

protected:
    bool readRecord(ArchiveReader& in) override;
    void writeRecord(ArchiveWriter& out) const override;
};

// Types 8 to 20 share one record; the sections' meaning is per class.
class CControlSkin : public CObjectSkin {
public:
    static constexpr uint32_t kMaxSections = 64;
    explicit CControlSkin(uint32_t type) : CObjectSkin(type) {}
    FontRecord font;
    Colour textColour = 0;
    Colour backColour = 0;
    std::vector<ImageSection> sections;
    // The section at an index, or null when the record has fewer.
    const ImageSection* sectionAt(size_t i) const;

protected:
    bool readRecord(ArchiveReader& in) override;
    void writeRecord(ArchiveWriter& out) const override;
};

// Sections: frame, title.
class CGroupBoxSkin : public CControlSkin {
public:
    enum { kFrame, kTitle };
    CGroupBoxSkin() : CControlSkin(kGroupBoxObject) {}
};

// Sections: off and on times normal, hover, pressed, disabled.
class CRadioSkin : public CControlSkin {
public:
    enum { kOff = 0, kOn = 4 };
    CRadioSkin() : CControlSkin(kRadioObject) {}
};

// Sections: frame normal, hover, focus, disabled; drop button normal, hover, pressed, arrow.
class CComboBoxSkin : public CControlSkin {
public:
    enum { kFrame = 0, kButton = 4, kArrow = 7 };
    CComboBoxSkin() : CControlSkin(kComboBoxObject) {}
};

// Sections: frame normal, hover, focus, disabled.
class CEditSkin : public CControlSkin {
public:
    enum { kFrame = 0 };
    CEditSkin() : CControlSkin(kEditObject) {}
};

// Sections: frame, selected item, hovered item.
class CListBoxSkin : public CControlSkin {
public:
    enum { kFrame, kSelected, kHover };
    CListBoxSkin() : CControlSkin(kListBoxObject) {}
};

// Sections: section normal, hover, pressed.
class CHeaderSkin : public CControlSkin {
public:
    enum { kSection = 0 };
    CHeaderSkin() : CControlSkin(kHeaderObject) {}
};

// Sections: menu background, highlighted item, separator.
class CPopupMenuSkin : public CControlSkin {
public:
    enum { kPanel, kHighlight, kSeparator };
    CPopupMenuSkin() : CControlSkin(kPopupMenuObject) {}
};

// Sections: groove, chunk.
class CProgressSkin : public CControlSkin {
public:
    enum { kGroove, kChunk };
    CProgressSkin() : CControlSkin(kProgressObject) {}
};

// Sections: groove, filled groove, handle normal, hover, pressed.
class CSliderSkin : public CControlSkin {
public:
    enum { kGroove, kFilled, kHandle };
    CSliderSkin() : CControlSkin(kSliderObject) {}
};

// Sections: up button normal, hover, pressed; down button normal, hover, pressed.
class CSpinSkin : public CControlSkin {
public:
    enum { kUp = 0, kDown = 3 };
    CSpinSkin() : CControlSkin(kSpinObject) {}
};

// Sections: tab normal, hover, selected; pane.
class CTabSkin : public CControlSkin {
public:
    enum { kTab = 0, kPane = 3 };
    CTabSkin() : CControlSkin(kTabObject) {}
};

// Sections: background, button hover, button pressed.
class CToolBarSkin : public CControlSkin {
public:
    enum { kPanel, kHover, kPressed };
    CToolBarSkin() : CControlSkin(kToolBarObject) {}
};

// Sections: background, size grip.
class CStatusBarSkin : public CControlSkin {
public:
    enum { kPanel, kGrip };
    CStatusBarSkin() : CControlSkin(kStatusBarObject) {}
};

}  // namespace veneer
