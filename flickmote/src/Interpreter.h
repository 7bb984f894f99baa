// Runs the frame scripts of ActionScript 1/2 movies (the action model of
// movies of version 5 to 8) on the timeline of a clip: constant pool,
// registers, variables, arithmetic, string and logic operations, branches,
// trace, clip properties and goto/play/stop on any clip.
//
// Whatever a script asks for that is not there (an action code the reader
// does not accept, an unknown method or target) is recorded in the clip's
// ScriptWorld::unsupported and ends the script: the movie then belongs to
// the fallback player, which is checked before anything is shown.
#pragma once

#include <QByteArray>

namespace flickmote {

class TimelineState;

// Whether the interpreter runs the action `code`.
bool isScriptAction(int code);

// Runs one DoAction body with `self` as the clip it belongs to.
void runScript(const QByteArray& code, TimelineState& self);

}  // namespace flickmote
