/*
 * Evaluates the built-in functions and constants that a timeline script reaches by name: global
 * conversions and timers, Math functions and Math constants. Each entry point compares the name
 * against a fixed set and returns nullopt for any other name, so the caller can try other lookups.
 * Arguments arrive already evaluated and are converted through ScriptValue using the movie version
 * held in the ScriptWorld. The world's random engine and tick count feed random and getTimer.
 */
#include "ScriptBuiltins.h"

#include <QHash>
#include <cmath>
#include <functional>
#include <limits>

namespace flickmote {

namespace {

// A missing argument reads as NaN rather than 0. For example, int() reaches the non-finite branch
// and gives 0, while Math.sqrt() gives NaN.
double arg(const std::vector<ScriptValue>& args, size_t i, const ScriptWorld& w) {
    return i < args.size() ? args[i].toNumber(w.version) : std::numeric_limits<double>::quiet_NaN();
}

}  // namespace

std::optional<ScriptValue> callGlobal(const QString& name, const std::vector<ScriptValue>& args,
                                      ScriptWorld& w) {
    // The first argument is converted for every name, including String, which then uses the raw
    // value instead.
    const double x = arg(args, 0, w);
    // int truncates toward zero: 3.7 gives 3 and -3.7 gives -3. NaN and the infinities give 0.
    if (name == QLatin1String("int"))
        return ScriptValue::of(std::isfinite(x) ? std::trunc(x) : 0.0);
    if (name == QLatin1String("Number")) return ScriptValue::of(x);
    if (name == QLatin1String("isNaN")) return ScriptValue::of(bool(std::isnan(x)));
    if (name == QLatin1String("String"))
        return ScriptValue::of(args.empty() ? QString() : args[0].toString(w.version));
    // Milliseconds are derived from ticks, not from a clock. At 12 frames per second, 30 ticks
    // give floor(30 * 1000 / 12) = 2500.
    if (name == QLatin1String("getTimer"))
        return ScriptValue::of(std::floor(w.ticks * 1000.0 / w.frameRate));
    if (name == QLatin1String("random")) {
        // The negated comparison also sends NaN here, so random of a missing or non-numeric
        // argument gives 0.
        if (!(x >= 1)) return ScriptValue::of(0.0);
        // Picks an integer in 0..x-1, with x truncated and capped at 1e15. For example,
        // random(2.9) picks 0 or 1.
        std::uniform_int_distribution<int64_t> pick(0, int64_t(std::min(x, 1e15)) - 1);
        return ScriptValue::of(double(pick(w.random)));
    }
    if (name == QLatin1String("parseInt") || name == QLatin1String("parseFloat")) {
        const QString s = args.empty() ? QString() : args[0].toString(w.version).trimmed();
        qsizetype end = 0;
        const bool isFloat = name == QLatin1String("parseFloat");
        // Takes the longest prefix of digits, a sign only in first place and, for parseFloat, any
        // dots. "42px" reads as 42, and parseInt("3.9") stops at the dot and gives 3. A prefix
        // that does not parse as a whole, such as an empty one or "1.2.3", yields NaN.
        while (end < s.size() &&
               (s[end].isDigit() || (end == 0 && (s[end] == u'-' || s[end] == u'+')) ||
                (isFloat && s[end] == u'.')))
            ++end;
        bool ok = false;
        const double v = isFloat ? s.left(end).toDouble(&ok) : double(s.left(end).toLongLong(&ok));
        return ScriptValue::of(ok ? v : std::numeric_limits<double>::quiet_NaN());
    }
    return std::nullopt;
}

std::optional<ScriptValue> callMath(const QString& name, const std::vector<ScriptValue>& args,
                                    ScriptWorld& w) {
    using Unary = double (*)(double);
    // Built once and shared by all calls; each name maps to a one-argument function applied to the
    // first argument. round adds 0.5 and floors, so -2.5 gives -2 and 2.5 gives 3.
    static const QHash<QString, Unary> unary = {
        {QStringLiteral("abs"), [](double v) { return std::abs(v); }},
        {QStringLiteral("floor"), [](double v) { return std::floor(v); }},
        {QStringLiteral("ceil"), [](double v) { return std::ceil(v); }},
        {QStringLiteral("round"), [](double v) { return std::floor(v + 0.5); }},
        {QStringLiteral("sqrt"), [](double v) { return std::sqrt(v); }},
        {QStringLiteral("sin"), [](double v) { return std::sin(v); }},
        {QStringLiteral("cos"), [](double v) { return std::cos(v); }},
        {QStringLiteral("tan"), [](double v) { return std::tan(v); }},
        {QStringLiteral("asin"), [](double v) { return std::asin(v); }},
        {QStringLiteral("acos"), [](double v) { return std::acos(v); }},
        {QStringLiteral("atan"), [](double v) { return std::atan(v); }},
        {QStringLiteral("exp"), [](double v) { return std::exp(v); }},
        {QStringLiteral("log"), [](double v) { return std::log(v); }},
    };
    // A missing second argument is NaN, just like a missing first one.
    const double x = arg(args, 0, w), y = arg(args, 1, w);
    if (const auto it = unary.find(name); it != unary.end()) return ScriptValue::of((*it)(x));
    if (name == QLatin1String("random")) {
        std::uniform_real_distribution<double> pick(0.0, 1.0);
        return ScriptValue::of(pick(w.random));
    }
    // A NaN first argument is returned as is. A NaN second argument loses every comparison and is
    // returned too, so min(1, NaN) is NaN. max follows the same rule.
    if (name == QLatin1String("min")) return ScriptValue::of(std::isnan(x) || x < y ? x : y);
    if (name == QLatin1String("max")) return ScriptValue::of(std::isnan(x) || x > y ? x : y);
    if (name == QLatin1String("pow")) return ScriptValue::of(std::pow(x, y));
    // The first script argument goes to std::atan2's first parameter, which std::atan2 treats as
    // the y coordinate.
    if (name == QLatin1String("atan2")) return ScriptValue::of(std::atan2(x, y));
    return std::nullopt;
}

std::optional<ScriptValue> mathConstant(const QString& name) {
    // Values come from the M_ macros of <cmath>; names are matched case-sensitively.
    static const QHash<QString, double> constants = {
        {QStringLiteral("PI"), M_PI},       {QStringLiteral("E"), M_E},
        {QStringLiteral("SQRT2"), M_SQRT2}, {QStringLiteral("SQRT1_2"), M_SQRT1_2},
        {QStringLiteral("LN2"), M_LN2},     {QStringLiteral("LN10"), M_LN10},
        {QStringLiteral("LOG2E"), M_LOG2E}, {QStringLiteral("LOG10E"), M_LOG10E},
    };
    const auto it = constants.find(name);
    if (it == constants.end()) return std::nullopt;
    return ScriptValue::of(*it);
}

}  // namespace flickmote
