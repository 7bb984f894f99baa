#pragma once
// A message as the chat window shows it: a header and the body's parts.

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

#include <functional>

namespace clientcore {

struct MessagePart {
    enum class Kind { Text, Face, Picture };
    Kind kind = Kind::Text;
    QString text;   // Text: the text
    int face = -1;  // Face: the face code 0..99
    QString path;   // Face: its image file; Picture: the local picture file

    bool operator==(const MessagePart& o) const {
        return kind == o.kind && text == o.text && face == o.face && path == o.path;
    }
};

struct ChatLine {
    QString header;  // name + "  HH:MM:SS \r\n"
    bool own = false;
    QDateTime time;  // when it was shown or, for a waiting message, when it arrived
    QList<MessagePart> parts;
};

// Splits a message text at its face codes: a backslash followed by exactly
// two decimal digits becomes a face part (its image from faceImage), every
// other backslash stays text. Adjacent text is merged into one part.
QList<MessagePart> splitFaceCodes(const QString& text,
                                  const std::function<QString(int)>& faceImage = {});

// The header of a shown message: the name, two spaces, HH:MM:SS, one space, CRLF.
QString messageHeader(const QString& name, const QDateTime& time);

}  // namespace clientcore

Q_DECLARE_METATYPE(clientcore::ChatLine)
