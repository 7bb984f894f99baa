/*
 * Holds a loaded skin file, its pictures decoded once into premultiplied ARGB and keyed by name,
 * and a hue-shifted copy of those pictures that is what actually gets drawn. load hands the file
 * to adopt, which decodes the pictures and rebuilds the shifted copy for the current hue. setHue
 * rebuilds only that copy. draw looks up section pictures in it, and shade runs colours through
 * the same hue change so text matches the pictures.
 */
#include "veneer/SkinTheme.h"

#include <QPainter>

#include "veneer/HueShift.h"
#include "veneer/NinePart.h"

namespace veneer {

// On failure an empty file is adopted, so no pictures from an earlier skin remain. The error text
// is written only when error is non-null.
bool SkinTheme::load(const QString& path, QString* error) {
    CSkinFile file;
    std::string reason;
    if (!file.load(path.toStdString(), &reason)) {
        if (error) *error = QString::fromStdString(reason);
        adopt(CSkinFile());
        return false;
    }
    adopt(std::move(file));
    return true;
}

void SkinTheme::adopt(CSkinFile file) {
    file_ = std::move(file);
    decoded_.clear();
    for (const SkinImage& image : file_.images) {
        QImage picture;
        // A picture the loader cannot read stays missing; sections naming it
        // fall back as for an unnamed picture.
        picture.loadFromData(image.data.data(), static_cast<int>(image.data.size()));
        // A picture that fails to decode is simply not inserted. Any section naming it then draws
        // nothing, and draw returns false.
        if (!picture.isNull())
            decoded_.insert(QString::fromStdString(image.name()),
                            picture.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
    // Setting the hue to -1 first gets past setHue's early return, so the shifted pictures are
    // rebuilt for the new file at the same hue.
    const int hue = hue_;
    hue_ = -1;
    setHue(hue);
}

// Every decoded picture is recomputed, so calling again with the current value returns early and
// does no work.
void SkinTheme::setHue(int percent) {
    if (percent == hue_) return;
    hue_ = percent;
    shown_.clear();
    for (auto it = decoded_.cbegin(); it != decoded_.cend(); ++it)
        shown_.insert(it.key(), modifyHue(it.value(), percent));
}

QImage SkinTheme::image(const std::string& name) const {
    return shown_.value(QString::fromStdString(name));
}

// Returns false when the section names no picture or the picture is not loaded, which lets style
// callers fall back to the base style.
bool SkinTheme::draw(QPainter& painter, const ImageSection& section, const QRect& dest) const {
    if (!section.hasImage()) return false;
    const auto it = shown_.constFind(QString::fromStdString(section.image()));
    if (it == shown_.cend()) return false;
    drawNinePart(painter, *it, section, dest);
    return true;
}

QColor SkinTheme::toColour(Colour c) {
    // Bits 16-23 give red, 8-15 green and 0-7 blue, and alpha is ignored. For example, 0x336699
    // becomes (0x33, 0x66, 0x99), fully opaque.
    return QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
}

QColor SkinTheme::shade(Colour raw) const {
    QColor c = toColour(raw);
    // At 100 percent the colour is returned unchanged without building an image.
    if (hue_ == 100) return c;
    // The colours follow the pictures' hue.
    QImage px(1, 1, QImage::Format_ARGB32);
    px.setPixel(0, 0, c.rgba());
    return QColor::fromRgba(modifyHue(px, hue_).pixel(0, 0));
}

QPalette SkinTheme::palette() const {
    QPalette p;
    const struct {
        QPalette::ColorRole role;
        SkinColour colour;
    } kRoles[] = {
        {QPalette::Window, kColourWindow},
        {QPalette::WindowText, kColourWindowText},
        {QPalette::Base, kColourBase},
        {QPalette::AlternateBase, kColourAlternateBase},
        {QPalette::Text, kColourText},
        {QPalette::Button, kColourButton},
        {QPalette::ButtonText, kColourButtonText},
        {QPalette::Highlight, kColourHighlight},
        {QPalette::HighlightedText, kColourHighlightedText},
        {QPalette::Link, kColourLink},
        {QPalette::LinkVisited, kColourLink},
        {QPalette::ToolTipBase, kColourToolTipBase},
        {QPalette::ToolTipText, kColourToolTipText},
        {QPalette::PlaceholderText, kColourPlaceholder},
        {QPalette::Light, kColourLight},
        {QPalette::Midlight, kColourMidlight},
        {QPalette::Mid, kColourMid},
        {QPalette::Dark, kColourDark},
        {QPalette::Shadow, kColourShadow},
        {QPalette::BrightText, kColourBrightText},
    };
    for (const auto& r : kRoles) p.setColor(r.role, colour(r.colour));
    const QColor disabled = colour(kColourDisabledText);
    // Only the three text roles get the disabled colour in the Disabled group. The other roles use
    // the same colour in every group.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabled);
    return p;
}

}  // namespace veneer
