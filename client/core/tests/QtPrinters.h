/*
 * GoogleTest finds PrintTo through argument-dependent lookup, so these overloads sit in Qt's
 * namespace and make failures show strings quoted, lists joined by "|" and byte arrays as hex.
 */
#pragma once
// Readable failure output for Qt types in GoogleTest.
#include <QString>
#include <QStringList>

#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '[' << l.join("|").toStdString() << ']';
}
inline void PrintTo(const QByteArray& b, std::ostream* os) {
    *os << "bytes(" << b.toHex().toStdString() << ')';
}
QT_END_NAMESPACE
