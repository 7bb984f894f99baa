#include <clientcore/files/FileNames.h>

namespace clientcore::filenames {

QString baseName(const QString& senderPath) {
    const qsizetype cut = std::max(senderPath.lastIndexOf(QLatin1Char('/')),
                                   senderPath.lastIndexOf(QLatin1Char('\\')));
    return senderPath.mid(cut + 1);
}

QString safeName(const QString& senderPath) {
    QString name;
    for (const QChar c : baseName(senderPath)) {
        const QChar::Category cat = c.category();
        // Control and format characters (line breaks, bidirectional marks)
        // would hide what the name really is; NUL would cut it.
        if (cat == QChar::Other_Control || cat == QChar::Other_Format || c.isNull()) continue;
        name += c;
    }
    // Leading dots and spaces in any mix (". ..x" must not become "..x").
    qsizetype lead = 0;
    while (lead < name.size() && (name.at(lead) == QLatin1Char('.') || name.at(lead).isSpace()))
        ++lead;
    name = name.mid(lead).trimmed();
    // Cut on whole characters so that the name with ".part" fits a file system name.
    while (name.toUtf8().size() > 200)
        name.chop(name.size() >= 2 && name.at(name.size() - 1).isLowSurrogate() ? 2 : 1);
    if (name.isEmpty()) name = QStringLiteral("接收的文件");
    return name;
}

QString partPath(const QString& target) {
    return target + QStringLiteral(".part");
}

QString progressText(const QString& name, qint64 bytes, qint64 size, qint64 elapsedMs) {
    const double seconds = std::max<qint64>(elapsedMs, 1) * 0.001;
    const double speed = (static_cast<double>(bytes) / 1024.0) / seconds;
    const double done =
        size > 0 ? static_cast<double>(bytes) / static_cast<double>(size) * 100.0 : 0.0;
    return name +
           QStringLiteral("\r\n速度:%1k/秒\r\n完成%2%").arg(speed, 0, 'f', 2).arg(done, 0, 'f', 2);
}

}  // namespace clientcore::filenames
