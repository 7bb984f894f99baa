// The built-in functions timeline scripts call: the global ones (int,
// random, getTimer, Number, String, parseInt, parseFloat, isNaN) and those of
// Math.
#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "flickmote/ScriptValue.h"
#include "flickmote/Timeline.h"

namespace flickmote {

// The result of the global function `name`; nullopt when there is none.
std::optional<ScriptValue> callGlobal(const QString& name, const std::vector<ScriptValue>& args,
                                      ScriptWorld& world);
// The result of Math.`name`(args); nullopt when there is none.
std::optional<ScriptValue> callMath(const QString& name, const std::vector<ScriptValue>& args,
                                    ScriptWorld& world);
// A constant of Math (PI, E, ...); nullopt when there is none.
std::optional<ScriptValue> mathConstant(const QString& name);

}  // namespace flickmote
