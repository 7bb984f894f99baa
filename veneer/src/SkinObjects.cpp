/*
 * Serializes the skin object records. CObjectSkin reads and writes a common header (anchor kind,
 * design position, offset, shares, values, skin type, name and tag) and then calls the subclass's
 * readRecord or writeRecord for the type-specific block; writing mirrors reading field for field.
 * createObjectSkin maps a type number to its class, and anchor and place use the anchor layout
 * functions to set an object out against a parent.
 */
#include "veneer/SkinObjects.h"

#include "veneer/AnchorLayout.h"

namespace veneer {

namespace {

// Fixed block sizes of the records.
constexpr size_t kFrameBlock = 656;
constexpr size_t kLookBlock = 576;
constexpr size_t kMetricsBlock = 148;
constexpr size_t kScrollBlock = 2004;
constexpr size_t kButtonBlock = 1080;
constexpr size_t kCheckBlock = 2300;
// The asserts tie each record's byte size to the sum of its parts, so a change to the section or
// font record size breaks the build.
static_assert(4 * ImageSection::kSize == kFrameBlock);
static_assert(ImageSection::kSize + FontRecord::kSize + 8 + 344 == kLookBlock);
static_assert(16 + 4 + 128 == kMetricsBlock);
static_assert(12 * ImageSection::kSize + 9 * 4 == kScrollBlock);
static_assert(6 * (ImageSection::kSize + 16) == kButtonBlock);
static_assert(14 * ImageSection::kSize + 4 == kCheckBlock);

template <size_t N>
bool readSections(ArchiveReader& in, std::array<ImageSection, N>* sections) {
    // Stops at the first bad section; the sections before it keep what they read.
    for (ImageSection& s : *sections)
        if (!in.section(&s)) return false;
    return true;
}

template <size_t N>
void writeSections(ArchiveWriter& out, const std::array<ImageSection, N>& sections) {
    for (const ImageSection& s : sections) out.section(s);
}

}  // namespace

bool CObjectSkin::read(ArchiveReader& in) {
    if (!(in.u32(&anchors) && in.rect(&position) && in.rect(&offset) && in.rect(&shares)))
        return false;
    // An unknown anchor kind fails the read. Offset and shares are kept as stored in the file, not
    // recomputed.
    if (anchors >= kAnchorKinds)
        return in.fail("anchor kind " + std::to_string(anchors) + " unknown");
    for (int32_t& v : values)
        if (!in.i32(&v)) return false;
    // The record block follows with no size of its own, so a subclass that reads the wrong amount
    // misaligns every later object.
    return in.u32(&skinType) && in.string(&name) && in.string(&tag) && readRecord(in);
}

void CObjectSkin::write(ArchiveWriter& out) const {
    out.u32(anchors);
    out.rect(position);
    out.rect(offset);
    out.rect(shares);
    for (int32_t v : values) out.i32(v);
    out.u32(skinType);
    out.string(name);
    out.string(tag);
    writeRecord(out);
}

// Sets the kind, looks up its shares and stores the offsets that reproduce designPosition inside
// parentDesign; place later applies them to the real parent.
void CObjectSkin::anchor(uint32_t anchorKind, const Rect& designPosition,
                         const Rect& parentDesign) {
    anchors = anchorKind;
    position = designPosition;
    shares = anchorShares(anchorKind);
    // Must come after the shares are set, since the offset is computed from them.
    offset = anchoredOffset(designPosition, shares, parentDesign);
}

Rect CObjectSkin::place(const Rect& parent) const {
    return placeAnchored(offset, shares, parent);
}

// Types with no case return null, including kWinButtonObject, which CWindowSkin reads itself as a
// child record.
std::unique_ptr<CObjectSkin> createObjectSkin(uint32_t type) {
    switch (type) {
        case kWindowObject:
            return std::make_unique<CWindowSkin>();
        case kScrollBarObject:
            return std::make_unique<CScrollBarSkin>();
        case kStaticObject:
            return std::make_unique<CStaticSkin>();
        case kButtonObject:
            return std::make_unique<CButtonSkin>();
        case kCheckBoxObject:
            return std::make_unique<CCheckBoxSkin>();
        case kGroupBoxObject:
            return std::make_unique<CGroupBoxSkin>();
        case kRadioObject:
            return std::make_unique<CRadioSkin>();
        case kComboBoxObject:
            return std::make_unique<CComboBoxSkin>();
        case kEditObject:
            return std::make_unique<CEditSkin>();
        case kListBoxObject:
            return std::make_unique<CListBoxSkin>();
        case kHeaderObject:
            return std::make_unique<CHeaderSkin>();
        case kPopupMenuObject:
            return std::make_unique<CPopupMenuSkin>();
        case kProgressObject:
            return std::make_unique<CProgressSkin>();
        case kSliderObject:
            return std::make_unique<CSliderSkin>();
        case kSpinObject:
            return std::make_unique<CSpinSkin>();
        case kTabObject:
            return std::make_unique<CTabSkin>();
        case kToolBarObject:
            return std::make_unique<CToolBarSkin>();
        case kStatusBarObject:
            return std::make_unique<CStatusBarSkin>();
        default:
            return nullptr;
    }
}

bool CWinButtonSkin::readRecord(ArchiveReader& in) {
    return in.u32(&command) && readSections(in, &states);
}

void CWinButtonSkin::writeRecord(ArchiveWriter& out) const {
    out.u32(command);
    writeSections(out, states);
}

bool CWindowSkin::readRecord(ArchiveReader& in) {
    // The field order here is the file layout; any reorder must be matched in writeRecord.
    if (!(readSections(in, &activeFrame) && readSections(in, &inactiveFrame) &&
          in.section(&client) && in.font(&titleFont) && in.u32(&titleActive) &&
          in.u32(&titleInactive) && in.bytes(lookReserved.data(), lookReserved.size()) &&
          in.rect(&borders) && in.i32(&titleHeight) &&
          in.bytes(metricsReserved.data(), metricsReserved.size()) && in.u32(&minWidth) &&
          in.u32(&minHeight) && in.rect(&titleRect)))
        return false;
    uint32_t count = 0;
    // Each child is at least a four-byte type, which bounds the count before reserving.
    if (!(in.u32(&count) && in.expectItems(count, 4, "window children"))) return false;
    // Cleared so that reading again into the same object does not append to the old children.
    children.clear();
    children.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        Child child;
        if (!in.u32(&child.type)) return false;
        // Only caption-button children carry a record; other children are a bare type number.
        if (child.type == kWinButtonObject) {
            child.button = std::make_unique<CWinButtonSkin>();
            if (!child.button->read(in)) return false;
        }
        children.push_back(std::move(child));
    }
    return true;
}

void CWindowSkin::writeRecord(ArchiveWriter& out) const {
    writeSections(out, activeFrame);
    writeSections(out, inactiveFrame);
    out.section(client);
    out.font(titleFont);
    out.u32(titleActive);
    out.u32(titleInactive);
    out.bytes(lookReserved.data(), lookReserved.size());
    out.rect(borders);
    out.i32(titleHeight);
    out.bytes(metricsReserved.data(), metricsReserved.size());
    out.u32(minWidth);
    out.u32(minHeight);
    out.rect(titleRect);
    out.u32(static_cast<uint32_t>(children.size()));
    for (const Child& c : children) {
        out.u32(c.type);
        if (c.type != kWinButtonObject) continue;
        if (c.button) {
            c.button->write(out);
        } else {
            // A caption-button child without an object still writes a default record, keeping the
            // reader in step.
            CWinButtonSkin().write(out);  // a caption button always carries a record
        }
    }
}

bool CScrollBarSkin::readRecord(ArchiveReader& in) {
    // Vertical bar first, then horizontal, in both read and write.
    for (Bar* bar : {&vertical, &horizontal}) {
        if (!readSections(in, &bar->parts)) return false;
        for (int32_t& v : bar->values)
            if (!in.i32(&v)) return false;
    }
    return true;
}

void CScrollBarSkin::writeRecord(ArchiveWriter& out) const {
    for (const Bar* bar : {&vertical, &horizontal}) {
        writeSections(out, bar->parts);
        for (int32_t v : bar->values) out.i32(v);
    }
}

bool CStaticSkin::readRecord(ArchiveReader& in) {
    return in.font(&font) && in.u32(&textColour) && in.u32(&alignment) && in.u32(&transparent) &&
           in.section(&background) && in.u32(&linkColour) && in.rect(&textMargins);
}

void CStaticSkin::writeRecord(ArchiveWriter& out) const {
    out.font(font);
    out.u32(textColour);
    out.u32(alignment);
    out.u32(transparent);
    out.section(background);
    out.u32(linkColour);
    out.rect(textMargins);
}

CButtonSkin::CButtonSkin() : CObjectSkin(kButtonObject) {
    font.weight = 400;
    for (Entry& e : entries) {
        e.image.source = {0, 0, 12, 12};
        e.image.stretch = Stretch::keStretchAll;
    }
}

// Falls back to the first entry when the state is out of range or its entry has no image, and
// returns null when that entry has none either; e.g. state -1 uses entry 0.
const CButtonSkin::Entry* CButtonSkin::drawnEntry(int state) const {
    if (state >= 0 && state < int(entries.size()) && entries[state].image.hasImage())
        return &entries[state];
    if (entries[0].image.hasImage()) return &entries[0];
    return nullptr;
}

bool CButtonSkin::readRecord(ArchiveReader& in) {
    if (!(in.font(&font) && in.u32(&flags))) return false;
    // Each entry is a section followed by four 32-bit values.
    for (Entry& e : entries) {
        if (!(in.section(&e.image) && in.u32(&e.textColour) && in.i32(&e.textDx) &&
              in.i32(&e.textDy) && in.u32(&e.reserved)))
            return false;
    }
    return true;
}

void CButtonSkin::writeRecord(ArchiveWriter& out) const {
    out.font(font);
    out.u32(flags);
    for (const Entry& e : entries) {
        out.section(e.image);
        out.u32(e.textColour);
        out.i32(e.textDx);
        out.i32(e.textDy);
        out.u32(e.reserved);
    }
}

bool CCheckBoxSkin::readRecord(ArchiveReader& in) {
    return in.font(&font) && in.u32(&textColour) && in.section(&background) && in.u32(&boxSize) &&
           in.u32(&textGap) && readSections(in, &marks) && in.u32(&reserved);
}

void CCheckBoxSkin::writeRecord(ArchiveWriter& out) const {
    out.font(font);
    out.u32(textColour);
    out.section(background);
    out.u32(boxSize);
    out.u32(textGap);
    writeSections(out, marks);
    out.u32(reserved);
}

// Returns null for an index past the last section.
const ImageSection* CControlSkin::sectionAt(size_t i) const {
    return i < sections.size() ? &sections[i] : nullptr;
}

bool CControlSkin::readRecord(ArchiveReader& in) {
    uint32_t count = 0;
    if (!(in.font(&font) && in.u32(&textColour) && in.u32(&backColour) && in.u32(&count)))
        return false;
    // Caps the count, then checks it against the bytes left, before any sections are allocated.
    if (count > kMaxSections)
        return in.fail("section count " + std::to_string(count) + " too large");
    if (!in.expectItems(count, ImageSection::kSize, "sections")) return false;
    // assign replaces any sections left from an earlier read.
    sections.assign(count, ImageSection{});
    for (ImageSection& s : sections)
        if (!in.section(&s)) return false;
    return true;
}

void CControlSkin::writeRecord(ArchiveWriter& out) const {
    out.font(font);
    out.u32(textColour);
    out.u32(backColour);
    out.u32(static_cast<uint32_t>(sections.size()));
    for (const ImageSection& s : sections) out.section(s);
}

}  // namespace veneer
