#pragma once
// Conversions between the GBK texts of the wire and files and QString.
#include <platform/Gbk.h>

#include <QByteArray>
#include <QString>

#include <string>

namespace clientcore {

inline QString fromGbk(const std::string& gbk) {
    return QString::fromStdString(platform::gbk::toUtf8(gbk));
}
inline std::string toGbk(const QString& text) {
    return platform::gbk::fromUtf8(text.toStdString());
}
inline QByteArray toGbkBytes(const QString& text) {
    return QByteArray::fromStdString(toGbk(text));
}

}  // namespace clientcore
