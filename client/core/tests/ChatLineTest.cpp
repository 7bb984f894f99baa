/*
 * Checks splitFaceCodes, which turns a backslash followed by exactly two digits into a face part,
 * takes the part's path from the image callback, and keeps everything else as text. It also checks
 * messageHeader's layout.
 */
#include <clientcore/chats/ChatLine.h>

#include <gtest/gtest.h>

#include "QtPrinters.h"

using namespace clientcore;

namespace {

MessagePart text(const QString& t) {
    MessagePart p;
    p.text = t;
    return p;
}
MessagePart face(int n) {
    MessagePart p;
    p.kind = MessagePart::Kind::Face;
    p.face = n;
    p.path = QString("F%1").arg(n);
    return p;
}

}  // namespace

TEST(FaceCodes, SplitsTextAndFaces) {
    const auto image = [](int n) { return QString("F%1").arg(n); };
    struct Case {
        QString in;
        QList<MessagePart> out;
    };
    // "\\123" takes only two digits, so face 12 is followed by text "3". In "\\\\12" the first
    // backslash stays text and the second starts face 12.
    const Case cases[] = {
        {"a\\12b\\xc", {text("a"), face(12), text("b\\xc")}},
        {"\\05", {face(5)}},
        {"\\1", {text("\\1")}},
        {"\\1x2", {text("\\1x2")}},
        {"x\\", {text("x\\")}},
        {"\\\\12", {text("\\"), face(12)}},
        {"\\99\\00", {face(99), face(0)}},
        {"\\123", {face(12), text("3")}},
        {"", {}},
        {"你好\\07好", {text("你好"), face(7), text("好")}},
    };
    for (const Case& c : cases) EXPECT_EQ(splitFaceCodes(c.in, image), c.out) << c.in.toStdString();
}

TEST(FaceCodes, HeaderFormat) {
    const QDateTime t(QDate(2024, 1, 2), QTime(3, 4, 5));
    // The header is the name, two spaces, the time as hh:mm:ss, one space and CRLF; the date is
    // left out.
    EXPECT_EQ(messageHeader("Bob", t), "Bob  03:04:05 \r\n");
}
