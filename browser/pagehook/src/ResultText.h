#pragma once
// The text of a script value, as the client's variant conversion gives it.

#include <QString>
#include <QVariant>

namespace pagehook {

// The source of a script function expression that describes a value for
// resultText as {t: kind, v: value}; the app's scripts pass their results
// through it.
QString describeValueScript();

// described: what describeValueScript's function gave for a value.
// false "0", true "-1", an integer in 32 bits in decimal, other numbers with
// up to 15 significant digits, a string unchanged, undefined and null "",
// objects as the script's own String() of them.
QString resultText(const QVariant& described);

}  // namespace pagehook
