// The skin file: a description with every object type survives a write and
// a read byte for byte, strings take their three length forms, classless
// types load as empty entries, and damaged files are refused with a reason.
#include <gtest/gtest.h>

#include <veneer/veneer.h>

#include <fstream>
#include <iterator>

using namespace veneer;

namespace {

// Sets every field of the section, so a round trip checks the name, source, margins and stretch
// together; the name goes in through setImage and comes back through image().
ImageSection section(const char* image, Rect source, Rect margins, Stretch stretch) {
    ImageSection s;
    s.setImage(image);
    s.source = source;
    s.margins = margins;
    s.stretch = stretch;
    return s;
}

// A description with one object of every type, children of both kinds and
// non-zero values in every field kind.
CSkinFile everyType() {
    CSkinFile f;
    f.skinValue = 7;
    SkinImage img;
    img.setName("parts.png");
    img.data = {1, 2, 3, 4, 5};
    f.images.push_back(img);
    f.settings.colours[kColourHighlight] = 0x1E6FD9;
    f.settings.font.setFace("Sans");
    f.settings.reserved[10] = 9;
    // Types run from 0 to kLastObjectType with no gaps, so f.objects[type] is the entry of that
    // type. The casts below at index 0, kButtonObject and kEditObject depend on that. A type with
    // no class still gets an entry, holding a null object.
    for (uint32_t type = 0; type <= kLastObjectType; ++type) {
        ObjectEntry e;
        e.type = type;
        e.object = createObjectSkin(type);
        if (e.object) {
            e.object->name = "object" + std::to_string(type);
            // 300 lies between 255 and 65533, the range that StringsTakeTheirThreeLengthForms
            // shows for this form.
            e.object->tag = std::string(300, 't');  // the 16-bit length form
            // type % kAnchorKinds gives consecutive types different anchor kinds, so every kind is
            // written and read back somewhere in the file.
            e.object->anchor(type % kAnchorKinds, {10, 10, 50, 30}, {0, 0, 120, 80});
            e.object->values = {1, -2, 3, -4};
        }
        f.objects.push_back(std::move(e));
    }
    // This relies on createObjectSkin(0) making a CWindowSkin, since the result is dereferenced
    // without a check.
    auto* window = dynamic_cast<CWindowSkin*>(f.objects[0].object.get());
    window->activeFrame[CWindowSkin::kTitle] =
        section("parts.png", {0, 0, 30, 24}, {4, 4, 4, 0}, Stretch::keStretchTop);
    window->titleHeight = 24;
    // One child carries a record and one does not, so the reader has to tell them apart by type;
    // the round-trip test expects the second one back with a null button.
    CWindowSkin::Child close;
    close.type = kWinButtonObject;
    close.button = std::make_unique<CWinButtonSkin>();
    close.button->command = 0;
    close.button->name = "close";
    window->children.push_back(std::move(close));
    CWindowSkin::Child empty;
    empty.type = kStaticObject;  // only caption buttons carry a record as children
    window->children.push_back(std::move(empty));
    auto* button = dynamic_cast<CButtonSkin*>(f.objects[kButtonObject].object.get());
    button->entries[kButtonHover].image =
        section("parts.png", {0, 24, 40, 46}, {3, 3, 3, 3}, Stretch::keStretchClient);
    button->entries[kButtonHover].textColour = 0xFFFFFF;
    auto* edit = dynamic_cast<CEditSkin*>(f.objects[kEditObject].object.get());
    edit->sections.push_back(
        section("parts.png", {1, 2, 3, 4}, {1, 1, 1, 1}, Stretch::keNoStretch));
    return f;
}

// Reads the whole file as raw bytes. A path that cannot be opened gives an empty vector, which the
// shipped-skins test treats as a failure.
std::vector<uint8_t> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

// Writing what was read must give back the exact bytes, so every field read is written again in
// the same place and form; the checks after that are spot checks on the parsed values.
TEST(SkinFileTest, EveryObjectTypeRoundTripsByteForByte) {
    const std::vector<uint8_t> bytes = everyType().write();
    CSkinFile back;
    std::string error;
    ASSERT_TRUE(back.read(bytes.data(), bytes.size(), &error)) << error;
    EXPECT_EQ(back.write(), bytes);
    ASSERT_EQ(back.objects.size(), kLastObjectType + 1u);
    // Types 1, 2 and 4 got no object from createObjectSkin, and they come back with their type and
    // still no object.
    for (uint32_t type : {1u, 2u, 4u}) {
        EXPECT_EQ(back.objects[type].type, type);
        EXPECT_EQ(back.objects[type].object, nullptr) << "type " << type;
    }
    // These are the names that everyType gave: object0 is the window at index 0, and object6 must
    // be the CButtonSkin.
    const auto* window = back.find<CWindowSkin>("object0");
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->children.size(), 2u);
    ASSERT_NE(window->children[0].button, nullptr);
    EXPECT_EQ(window->children[0].button->name, "close");
    EXPECT_EQ(window->children[1].button, nullptr);
    const auto* button = back.find<CButtonSkin>("object6");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->entries[kButtonHover].image.image(), "parts.png");
    EXPECT_EQ(button->entries[kButtonHover].image.stretch, Stretch::keStretchClient);
    EXPECT_EQ(back.findImage("parts.png")->data, (std::vector<uint8_t>{1, 2, 3, 4, 5}));
}

TEST(SkinFileTest, RecordSizesAreTheFileLayouts) {
    // The records' fixed sizes: header of an object with empty name and tag
    // is 4 + 16 * 3 + 16 + 4 + 1 + 1 = 74 bytes.
    const struct {
        uint32_t type;
        size_t record;
    } kCases[] = {
        {kScrollBarObject, 2 * 2004},   {kStaticObject, 60 + 12 + 164 + 4 + 16},
        {kButtonObject, 60 + 4 + 1080}, {kCheckBoxObject, 60 + 4 + 164 + 8 + 2300},
        {kEditObject, 60 + 12},         {kWindowObject, 656 + 656 + 576 + 148 + 8 + 16 + 4},
    };
    // Each object is written alone into its own writer. Name and tag are empty, so the size is
    // exactly the 74-byte header plus the type's fixed record.
    for (const auto& c : kCases) {
        ArchiveWriter out;
        createObjectSkin(c.type)->write(out);
        EXPECT_EQ(out.data().size(), 74 + c.record) << "type " << c.type;
    }
    CSkinFile empty;
    // An empty file is 664 bytes: the skin value, the format, the image count, 648 bytes of
    // settings and the object count, in the order the classless-type test writes them by hand.
    EXPECT_EQ(empty.write().size(), 4 + 4 + 4 + 648 + 4u);
}

TEST(SkinFileTest, StringsTakeTheirThreeLengthForms) {
    const struct {
        size_t length;
        std::vector<uint8_t> prefix;
    } kCases[] = {
        {0, {0}},
        {254, {254}},
        {255, {0xFF, 0xFF, 0x00}},
        {65533, {0xFF, 0xFD, 0xFF}},
        {65534, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
        {70000, {0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
    };
    // For each length the output must be the expected prefix followed by the text, and reading
    // must consume exactly that. Up to 254, one byte holds the length. From 255 to 65533, 0xFF is
    // followed by a 16-bit little-endian length, so 255 becomes FF FF 00. From 65534, 0xFF and
    // then 0xFFFF are followed by a 32-bit length: 70000 = 0x00011170 becomes 70 11 01 00.
    for (const auto& c : kCases) {
        const std::string text(c.length, 'x');
        ArchiveWriter out;
        out.string(text);
        const std::vector<uint8_t>& bytes = out.data();
        ASSERT_EQ(bytes.size(), c.prefix.size() + c.length) << c.length;
        EXPECT_TRUE(std::equal(c.prefix.begin(), c.prefix.end(), bytes.begin())) << c.length;
        ArchiveReader in(bytes.data(), bytes.size());
        std::string back;
        EXPECT_TRUE(in.string(&back)) << in.error();
        EXPECT_EQ(back, text);
        // Nothing is left, so the reader stopped exactly at the end of the string.
        EXPECT_EQ(in.left(), 0u);
    }
}

TEST(SkinFileTest, AClasslessObjectTypeLoadsAsAnEmptyEntry) {
    ArchiveWriter out;
    out.u32(0);   // skin value
    out.u32(22);  // format
    out.u32(0);   // no images
    const std::vector<uint8_t> settings(648, 0);
    out.bytes(settings.data(), settings.size());
    // Type 2 has no class, so only its u32 type is written, and the button's type follows at once
    // with no record in between.
    out.u32(2);  // two objects: a type 2 and a button after it
    out.u32(2);
    out.u32(kButtonObject);
    CButtonSkin button;
    button.name = "ok";
    button.write(out);
    CSkinFile f;
    std::string error;
    ASSERT_TRUE(f.read(out.data().data(), out.data().size(), &error)) << error;
    ASSERT_EQ(f.objects.size(), 2u);
    EXPECT_EQ(f.objects[0].type, 2u);
    EXPECT_EQ(f.objects[0].object, nullptr);
    EXPECT_NE(f.find<CButtonSkin>("ok"), nullptr);
    // The rewrite matches byte for byte, so a classless entry is written back as its type alone
    // and the header matches too.
    EXPECT_EQ(f.write(), out.data());
}

TEST(SkinFileTest, EveryTruncationIsRefusedWithAReason) {
    const std::vector<uint8_t> bytes = everyType().write();
    // Every strict prefix, from zero bytes up to one byte short of the whole file, must fail with
    // a non-empty message.
    for (size_t n = 0; n < bytes.size(); ++n) {
        CSkinFile f;
        std::string error;
        ASSERT_FALSE(f.read(bytes.data(), n, &error)) << "prefix of " << n << " bytes";
        ASSERT_FALSE(error.empty());
        // A failed read leaves no objects or images behind, not even ones it had parsed before the
        // cut.
        EXPECT_TRUE(f.objects.empty() && f.images.empty());
    }
}

TEST(SkinFileTest, LyingFieldsAreRefused) {
    const std::vector<uint8_t> good = everyType().write();
    // Offsets in the file of everyType(): the image set begins at 8.
    constexpr size_t kImageCount = 8;
    // The count at 8 is 4 bytes and the image's name takes the next 256, so the image's data
    // length sits at 268.
    constexpr size_t kImageLength = 12 + 256;
    // That length (4 bytes), the 5 data bytes of parts.png and the 648 bytes of settings put the
    // object count at 925, the first type at 929 and the first header at 933.
    constexpr size_t kObjectCount = 12 + 256 + 4 + 5 + 648;
    constexpr size_t kFirstType = kObjectCount + 4;
    // According to the anchor case below, the header's first field is the anchor kind. 10 equals
    // kAnchorKinds, one past the last valid kind.
    constexpr size_t kFirstAnchors = kFirstType + 4;
    // Stores v little-endian, low byte first, over 4 existing bytes of the copy.
    auto put32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
    };
    const struct {
        const char* what;
        size_t at;
        uint32_t value;
        const char* reason;
    } kCases[] = {
        {"image count", kImageCount, 0x10000000, "count of images"},
        {"image length", kImageLength, 1000000, "count of image bytes"},
        {"object count", kObjectCount, 0xFFFFFFFF, "count of objects"},
        {"object type", kFirstType, 21, "object type 21 unknown"},
        {"anchor kind", kFirstAnchors, 10, "anchor kind 10 unknown"},
    };
    for (const auto& c : kCases) {
        std::vector<uint8_t> bad = good;
        put32(bad, c.at, c.value);
        CSkinFile f;
        std::string error;
        EXPECT_FALSE(f.read(bad.data(), bad.size(), &error)) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    }

    std::vector<uint8_t> unterminated = good;
    // All 256 bytes of the image's name, which starts at 12, become 'n', so no zero byte ends it.
    std::fill_n(unterminated.begin() + kImageCount + 4, 256, 'n');
    std::vector<uint8_t> trailing = good;
    // One byte more than the last object's record needs.
    trailing.push_back(0);
    std::vector<uint8_t> longName = good;
    // The first object's name: one byte of length after the header's fixed 72 bytes.
    longName[kFirstAnchors + 72] = 254;
    // The length byte sits at +72, and cutting the file at +80 leaves only 7 bytes after it, far
    // fewer than the 254 it claims.
    longName.resize(kFirstAnchors + 80);
    for (const auto& [bytes, reason] :
         {std::pair{unterminated, "image name is not terminated"},
          std::pair{trailing, "1 bytes after the last object"},
          std::pair{longName, "string length 254 is larger than the rest"}}) {
        CSkinFile f;
        std::string error;
        EXPECT_FALSE(f.read(bytes.data(), bytes.size(), &error)) << reason;
        EXPECT_NE(error.find(reason), std::string::npos) << error;
    }
}

TEST(SkinFileTest, SectionFieldsAreChecked) {
    const struct {
        size_t at;
        uint32_t value;
        const char* reason;
    } kCases[] = {
        {128 + 32, 7, "stretch mode 7 unknown"},
        {128 + 16, 0xFFFFFFFF, "negative margin"},
    };
    // The offsets lie past the section's first 128 bytes. Going by the reasons, the margins start
    // at +16 and the stretch is at +32. Written into a margin, 0xFFFFFFFF reads as -1.
    for (const auto& c : kCases) {
        ArchiveWriter out;
        out.section(ImageSection{});
        // take() moves the written bytes out of the writer so they can be patched.
        std::vector<uint8_t> bytes = out.take();
        for (int i = 0; i < 4; ++i) bytes[c.at + i] = uint8_t(c.value >> (8 * i));
        ArchiveReader in(bytes.data(), bytes.size());
        ImageSection s;
        EXPECT_FALSE(in.section(&s));
        EXPECT_NE(in.error().find(c.reason), std::string::npos) << in.error();
    }
    ArchiveWriter out;
    ImageSection named;
    // The whole fixed-size name is filled with 'x', leaving no terminator, so the reader must
    // refuse it.
    named.imageName.fill('x');
    out.section(named);
    ArchiveReader in(out.data().data(), out.data().size());
    EXPECT_FALSE(in.section(&named));
    EXPECT_NE(in.error().find("not terminated"), std::string::npos);
}

TEST(SkinFileTest, AFileThatCannotBeOpenedLeavesTheSkinEmpty) {
    CSkinFile f = everyType();
    std::string error;
    // The path cannot be opened, so the load fails before any parsing.
    EXPECT_FALSE(f.load("/nonexistent/zkskin.skn", &error));
    EXPECT_NE(error.find("cannot open"), std::string::npos);
    // The objects that everyType filled in are gone: a failed load empties the skin instead of
    // keeping the old contents.
    EXPECT_TRUE(f.objects.empty());
}

TEST(SkinFileTest, TheProgramsSkinsRoundTripByteForByte) {
    for (const char* name : {"light.skn", "dark.skn"}) {
        // VENEER_SKINS_DIR is a macro that points at the directory of the skins that ship with the
        // program.
        const std::string path = std::string(VENEER_SKINS_DIR) + "/" + name;
        const std::vector<uint8_t> bytes = readAll(path);
        ASSERT_FALSE(bytes.empty()) << path;
        CSkinFile f;
        std::string error;
        ASSERT_TRUE(f.read(bytes.data(), bytes.size(), &error)) << name << ": " << error;
        EXPECT_EQ(f.write(), bytes) << name;
        // Both shipped skins have a button object named "Button", the one that InstallTest's
        // drawnAt draws from.
        EXPECT_NE(f.find<CButtonSkin>("Button"), nullptr) << name;
    }
}

TEST(AnchorLayoutTest, AnObjectFollowsTheRightEdge) {
    CButtonSkin b;
    // Kind 1 with the object at 90..110 in a 120-wide design. The 200-wide parent is 80 wider, so
    // both side edges move by 80 to 170 and 190, while top and bottom stay.
    b.anchor(1, {90, 5, 110, 25}, {0, 0, 120, 60});
    EXPECT_EQ(b.place({0, 0, 200, 60}), (Rect{170, 5, 190, 25}));
}

TEST(AnchorLayoutTest, EveryAnchorKindPlacesItsDesignPositionBackAndMovesAsItSays) {
    const Rect design{0, 0, 120, 80};
    const Rect position{10, 20, 50, 40};
    // The parent grown by 100 x 60.
    const Rect grown{0, 0, 220, 140};
    // With growth of 100 x 60: kind 0 stays put; 1 moves right 100; 2 moves down 60; 3 does both.
    // Kinds 4 and 5 stretch the height, and 5 also moves right. Kinds 6 and 7 stretch the width,
    // and 7 also moves down. Kind 8 stretches both ways. Kind 9 moves by half the growth: 10+50 =
    // 60 and 20+30 = 50.
    const Rect kExpected[kAnchorKinds] = {
        {10, 20, 50, 40},   {110, 20, 150, 40},  {10, 80, 50, 100}, {110, 80, 150, 100},
        {10, 20, 50, 100},  {110, 20, 150, 100}, {10, 20, 150, 40}, {10, 80, 150, 100},
        {10, 20, 150, 100}, {60, 50, 100, 70},
    };
    for (uint32_t kind = 0; kind < kAnchorKinds; ++kind) {
        CStaticSkin s;
        s.anchor(kind, position, design);
        // Placed in the design rectangle itself, every kind gives its design position back
        // unchanged.
        EXPECT_EQ(s.place(design), position) << "anchors " << kind;
        EXPECT_EQ(s.place(grown), kExpected[kind]) << "anchors " << kind;
        // A parent placed elsewhere carries the object with it.
        const Rect moved = s.place({5, 7, 125, 87});
        // The parent keeps its size and only shifts by 5 x 7, so every kind shifts by that offset
        // and nothing stretches.
        EXPECT_EQ(moved, (Rect{position.left + 5, position.top + 7, position.right + 5,
                               position.bottom + 7}));
    }
}
