// The values of timeline scripts (ActionScript 1/2): undefined, null,
// booleans, numbers, strings, references to movie clips and the built-in Math
// object, with the conversions between them.
#pragma once

#include <QString>
#include <memory>

namespace flickmote {

class TimelineState;

struct ScriptValue {
    enum Type { Undefined, Null, Bool, Number, String, Clip, Math };
    Type type = Undefined;
    bool boolean = false;
    double number = 0;
    QString string;
    std::weak_ptr<TimelineState> clip;

    static ScriptValue of(bool b);
    static ScriptValue of(double n);
    static ScriptValue of(const QString& s);
    static ScriptValue null();
    static ScriptValue of(const std::shared_ptr<TimelineState>& c);

    // `version` is the movie's: before 7, undefined and empty strings are 0 and
    // undefined reads as an empty string.
    double toNumber(int version) const;
    QString toString(int version) const;
    bool toBool(int version) const;
    // The loose equality of the language's "==".
    bool looselyEquals(const ScriptValue& o, int version) const;
};

// A number as the language prints it: integers without a point, others with
// up to 15 significant digits, "NaN", "Infinity", "-Infinity".
QString numberToString(double n);

}  // namespace flickmote
