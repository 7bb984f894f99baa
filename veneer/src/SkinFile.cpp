/*
 * Reads and writes a whole skin file: a header with a value, a format and an image count, then
 * named image blobs, the settings block, and a list of typed object records built by
 * createObjectSkin. read either fills every member or clears the object and reports the reader's
 * error. write emits the same layout and stamps the current format. load and save wrap these
 * around a file on disk.
 */
#include "veneer/SkinFile.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace veneer {

namespace {

constexpr size_t kImageName = 256;
// Four-byte colours, the font record and a fixed tail must add up to the settings size the reader
// consumes.
static_assert(kSkinColours * 4 + FontRecord::kSize + 492 == SkinSettings::kSize);

bool readSettings(ArchiveReader& in, SkinSettings* s) {
    for (Colour& c : s->colours)
        if (!in.u32(&c)) return false;
    return in.font(&s->font) && in.bytes(s->reserved.data(), s->reserved.size());
}

void writeSettings(ArchiveWriter& out, const SkinSettings& s) {
    for (Colour c : s.colours) out.u32(c);
    out.font(s.font);
    out.bytes(s.reserved.data(), s.reserved.size());
}

}  // namespace

std::string SkinImage::name() const {
    // strnlen stops at the field's end, so a name that fills the whole field is still read.
    return std::string(nameField.data(), strnlen(nameField.data(), nameField.size()));
}

void SkinImage::setName(const std::string& name) {
    nameField.fill(0);
    std::memcpy(nameField.data(), name.data(), std::min(name.size(), nameField.size() - 1));
}

void CSkinFile::clear() {
    skinValue = 0;
    format = kFormat;
    images.clear();
    settings = SkinSettings{};
    objects.clear();
}

bool CSkinFile::read(const uint8_t* data, size_t size, std::string* error) {
    clear();
    ArchiveReader in(data, size);
    // Every failure path clears the file, so a partial read is not left behind.
    auto failed = [&] {
        if (error) *error = in.error();
        clear();
        return false;
    };
    uint32_t count = 0;
    // Each image takes at least its name field plus a length, so the count is checked at 260 bytes
    // per image before any memory is set aside.
    if (!(in.u32(&skinValue) && in.u32(&format) && in.u32(&count) &&
          in.expectItems(count, kImageName + 4, "images")))
        return failed();
    images.resize(count);
    for (SkinImage& image : images) {
        uint32_t length = 0;
        if (!(in.bytes(image.nameField.data(), kImageName) && in.u32(&length))) return failed();
        if (std::memchr(image.nameField.data(), 0, kImageName) == nullptr) {
            in.fail("image name is not terminated");
            return failed();
        }
        // The blob length is bounded by the bytes left before the resize, so a huge claimed length
        // fails instead of allocating.
        if (!in.expectItems(length, 1, "image bytes")) return failed();
        image.data.resize(length);
        if (!in.bytes(image.data.data(), length)) return failed();
    }
    if (!(readSettings(in, &settings) && in.u32(&count) && in.expectItems(count, 4, "objects")))
        return failed();
    objects.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        ObjectEntry entry;
        if (!in.u32(&entry.type)) return failed();
        // Known types with no class get a null object and carry no record bytes.
        if (entry.type > kLastObjectType) {
            in.fail("object type " + std::to_string(entry.type) + " unknown");
            return failed();
        }
        entry.object = createObjectSkin(entry.type);
        if (entry.object && !entry.object->read(in)) return failed();
        objects.push_back(std::move(entry));
    }
    if (in.left() != 0) {
        in.fail(std::to_string(in.left()) + " bytes after the last object");
        return failed();
    }
    // The format read from the file is replaced by the current one, matching what write emits.
    format = kFormat;
    return true;
}

std::vector<uint8_t> CSkinFile::write() const {
    ArchiveWriter out;
    out.u32(skinValue);
    out.u32(kFormat);
    out.u32(static_cast<uint32_t>(images.size()));
    for (const SkinImage& image : images) {
        out.bytes(image.nameField.data(), image.nameField.size());
        out.u32(static_cast<uint32_t>(image.data.size()));
        out.bytes(image.data.data(), image.data.size());
    }
    writeSettings(out, settings);
    out.u32(static_cast<uint32_t>(objects.size()));
    for (const ObjectEntry& entry : objects) {
        out.u32(entry.type);
        if (entry.object) {
            entry.object->write(out);
        } else if (auto blank = createObjectSkin(entry.type)) {
            blank->write(out);  // a type with a class always carries a record
        }
    }
    return out.take();
}

bool CSkinFile::load(const std::string& path, std::string* error) {
    clear();
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        if (error) *error = "cannot open " + path;
        return false;
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                     std::istreambuf_iterator<char>());
    if (file.bad()) {
        if (error) *error = "cannot read " + path;
        return false;
    }
    return read(bytes.data(), bytes.size(), error);
}

bool CSkinFile::save(const std::string& path) const {
    const std::vector<uint8_t> bytes = write();
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Returns false when opening or writing fails, since either leaves the stream failed.
    return bool(file.flush());
}

// Linear search; with duplicate names the first match wins.
const SkinImage* CSkinFile::findImage(const std::string& name) const {
    for (const SkinImage& image : images)
        if (image.name() == name) return &image;
    return nullptr;
}

const CObjectSkin* CSkinFile::findObject(const std::string& name) const {
    for (const ObjectEntry& entry : objects)
        if (entry.object && entry.object->name == name) return entry.object.get();
    return nullptr;
}

}  // namespace veneer
