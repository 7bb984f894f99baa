/*
 * Turns a script value into the text the client expects, in two halves that must agree on their
 * tags. describeValueScript gives page-side source that wraps a value as {t, v, s}. resultText
 * reads that object once it has arrived in Qt as a map. An unknown tag, such as empty or null,
 * gives "".
 */
#include "ResultText.h"

#include <QVariantMap>
#include <cmath>

namespace pagehook {

QString describeValueScript() {
    return QStringLiteral(
        "function (r) {"
        "  if (r === undefined) return {t: 'empty'};"
        "  if (r === null) return {t: 'null'};"
        "  if (typeof r === 'boolean') return {t: 'bool', v: r};"
        "  if (typeof r === 'number') return {t: 'num', v: r, s: String(r)};"
        "  if (typeof r === 'string') return {t: 'str', v: r};"
        "  try { return {t: 'str', v: String(r)}; } catch (e) { return {t: 'empty'}; }"
        "}");
}

QString resultText(const QVariant& described) {
    const QVariantMap m = described.toMap();
    const QString t = m.value(QStringLiteral("t")).toString();
    const QVariant v = m.value(QStringLiteral("v"));
    if (t == QLatin1String("bool")) return v.toBool() ? QStringLiteral("-1") : QStringLiteral("0");
    if (t == QLatin1String("str")) return v.toString();
    if (t == QLatin1String("num")) {
        const double d = v.toDouble();
        // Non-finite numbers take the script's own text from s.
        if (!std::isfinite(d)) return m.value(QStringLiteral("s")).toString();
        // Whole numbers in the signed 32-bit range print without a point: 42 gives "42".
        // 3000000000 goes the 'g' way and still prints "3000000000". 1e20 gives "1E+20" after
        // toUpper.
        if (d == std::trunc(d) && d >= -2147483648.0 && d <= 2147483647.0)
            return QString::number(static_cast<qint64>(d));
        return QString::number(d, 'g', 15).toUpper();
    }
    return {};
}

}  // namespace pagehook
