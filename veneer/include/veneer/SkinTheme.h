#pragma once
// A loaded skin ready to draw with: the file's description, its pictures
// decoded once from their stored bytes and re-derived from them at each hue
// change, the palette its colours give and the object that each window type
// is drawn from.

#include <QHash>
#include <QImage>
#include <QPalette>
#include <QString>

#include "SkinFile.h"

class QPainter;

namespace veneer {

class SkinTheme {
public:
    // Loads a skin file; false with the reason for a file that cannot be
    // read or is damaged (the theme is then empty).
    bool load(const QString& path, QString* error);
    // Takes an already read description.
    void adopt(CSkinFile file);

    const CSkinFile& file() const { return file_; }
    bool isEmpty() const { return file_.objects.empty() && file_.images.empty(); }

    // Re-derives every picture from its stored bytes with the hue scaled.
    void setHue(int percent);
    int hue() const { return hue_; }

    // The picture of a name (hue applied); null when the skin has none.
    QImage image(const std::string& name) const;
    // Draws a section; false (nothing drawn) when its picture is missing.
    bool draw(QPainter& painter, const ImageSection& section, const QRect& dest) const;
    bool draw(QPainter& painter, const ImageSection* section, const QRect& dest) const {
        return section && draw(painter, *section, dest);
    }

    QPalette palette() const;
    QColor colour(SkinColour which) const { return shade(file_.settings.colours[which]); }
    // A colour of the file with the hue applied.
    QColor shade(Colour c) const;
    static QColor toColour(Colour c);

    // The object of a class: the one with the name given, else the first of
    // that class, else null.
    template <class T>
    const T* object(const char* name) const {
        if (const T* named = file_.find<T>(name)) return named;
        for (const ObjectEntry& e : file_.objects)
            if (const T* o = dynamic_cast<const T*>(e.object.get())) return o;
        return nullptr;
    }

private:
    CSkinFile file_;
    QHash<QString, QImage> decoded_;  // as stored
    QHash<QString, QImage> shown_;    // with the hue applied
    int hue_ = 100;
};

}  // namespace veneer
