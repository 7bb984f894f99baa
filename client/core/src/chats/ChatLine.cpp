#include <clientcore/chats/ChatLine.h>

namespace clientcore {

namespace {

bool isDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

void appendText(QList<MessagePart>& parts, const QString& text) {
    if (text.isEmpty()) return;
    if (!parts.isEmpty() && parts.back().kind == MessagePart::Kind::Text) {
        parts.back().text += text;
        return;
    }
    MessagePart part;
    part.text = text;
    parts.append(part);
}

}  // namespace

QList<MessagePart> splitFaceCodes(const QString& text,
                                  const std::function<QString(int)>& faceImage) {
    QList<MessagePart> parts;
    qsizetype start = 0;
    for (qsizetype i = 0; i + 2 < text.size(); ++i) {
        if (text[i] != QLatin1Char('\\') || !isDigit(text[i + 1]) || !isDigit(text[i + 2]))
            continue;
        appendText(parts, text.mid(start, i - start));
        MessagePart face;
        face.kind = MessagePart::Kind::Face;
        face.face = text[i + 1].digitValue() * 10 + text[i + 2].digitValue();
        if (faceImage) face.path = faceImage(face.face);
        parts.append(face);
        i += 2;
        start = i + 1;
    }
    appendText(parts, text.mid(start));
    return parts;
}

QString messageHeader(const QString& name, const QDateTime& time) {
    return name + QStringLiteral("  ") + time.toString(QStringLiteral("HH:mm:ss")) +
           QStringLiteral(" \r\n");
}

}  // namespace clientcore
