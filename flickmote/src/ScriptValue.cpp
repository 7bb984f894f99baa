/*
 * Implements a tagged value for the script interpreter. Factory functions set the type tag and one
 * payload field, and the conversions to number, string and boolean switch on that tag. Several
 * conversions depend on the movie version, with 7 as the threshold at which undefined and empty
 * values stop reading as 0 or an empty string. Loose equality builds on these conversions and
 * compares clips by the ownership of the timeline they refer to.
 */
#include "flickmote/ScriptValue.h"

#include <cmath>
#include <limits>

namespace flickmote {

ScriptValue ScriptValue::of(bool b) {
    ScriptValue v;
    v.type = Bool;
    v.boolean = b;
    return v;
}

ScriptValue ScriptValue::of(double n) {
    ScriptValue v;
    v.type = Number;
    v.number = n;
    return v;
}

ScriptValue ScriptValue::of(const QString& s) {
    ScriptValue v;
    v.type = String;
    v.string = s;
    return v;
}

ScriptValue ScriptValue::null() {
    ScriptValue v;
    v.type = Null;
    return v;
}

ScriptValue ScriptValue::of(const std::shared_ptr<TimelineState>& c) {
    ScriptValue v;
    v.type = Clip;
    v.clip = c;
    return v;
}

double ScriptValue::toNumber(int version) const {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    switch (type) {
        case Undefined:
        case Null:
            // Before version 7, undefined and null count as 0 in arithmetic; from version 7 on,
            // they count as NaN.
            return version >= 7 ? nan : 0;
        case Bool:
            return boolean ? 1 : 0;
        case Number:
            return number;
        case String: {
            const QString s = string.trimmed();
            if (s.isEmpty()) return version >= 7 ? nan : 0;
            bool ok = false;
            double d = 0;
            // A 0x prefix in either case reads as hexadecimal, so "0x1F" gives 31. Any other text
            // must parse wholly as a decimal number, or the result is NaN.
            if (s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
                d = double(s.mid(2).toLongLong(&ok, 16));
            else
                d = s.toDouble(&ok);
            return ok ? d : nan;
        }
        case Clip:
        case Math:
            return nan;
    }
    // Reached only for a tag value outside the enum.
    return nan;
}

// Whole numbers below 1e15 in magnitude print through a 64-bit integer, so 3.0 gives "3". Other
// numbers print with up to 15 significant digits, so 0.1 + 0.2 prints as "0.3".
QString numberToString(double n) {
    if (std::isnan(n)) return QStringLiteral("NaN");
    if (std::isinf(n)) return n > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    if (n == std::floor(n) && std::abs(n) < 1e15) return QString::number(qint64(n));
    return QString::number(n, 'g', 15);
}

QString ScriptValue::toString(int version) const {
    switch (type) {
        case Undefined:
            // Before version 7, undefined prints as an empty string.
            return version >= 7 ? QStringLiteral("undefined") : QString();
        case Null:
            return QStringLiteral("null");
        case Bool:
            return boolean ? QStringLiteral("true") : QStringLiteral("false");
        case Number:
            return numberToString(number);
        case String:
            return string;
        case Clip:
            return QStringLiteral("[movieclip]");
        case Math:
            return QStringLiteral("[object Object]");
    }
    return {};
}

bool ScriptValue::toBool(int version) const {
    switch (type) {
        case Undefined:
        case Null:
            return false;
        case Bool:
            return boolean;
        case Number:
            return number != 0 && !std::isnan(number);
        case String:
            // Before version 7 a string is true when it reads as a non-zero number.
            if (version >= 7) return !string.isEmpty();
            // Converts the string to a number and reuses the Number rule: "0", "" and "abc" (NaN)
            // are false, and "2" is true.
            return ScriptValue::of(toNumber(version)).toBool(version);
        case Clip:
            // A clip is true while the timeline it refers to is still alive.
            return !clip.expired();
        case Math:
            return true;
    }
    return false;
}

bool ScriptValue::looselyEquals(const ScriptValue& o, int version) const {
    const bool nothing = type == Undefined || type == Null;
    const bool otherNothing = o.type == Undefined || o.type == Null;
    // Undefined and null equal each other and nothing else.
    if (nothing || otherNothing) return nothing && otherNothing;
    if (type == String && o.type == String) return string == o.string;
    if (type == Math || o.type == Math) return type == o.type;
    // Two clips are equal when their references share ownership of the same timeline. A clip never
    // equals a non-clip value.
    if (type == Clip || o.type == Clip)
        return type == o.type && !clip.owner_before(o.clip) && !o.clip.owner_before(clip);
    // Everything else compares as numbers, including a string against a boolean: "1" equals true.
    return toNumber(version) == o.toNumber(version);
}

}  // namespace flickmote
