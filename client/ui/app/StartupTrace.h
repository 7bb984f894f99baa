#pragma once
// Where the client's start-up time goes, in the diagnostic log (--verbose):
// "start-up: <step> at <ms> ms (+<ms>)", counted from the first mark (the
// top of main). Marks made before the log is switched on are kept and
// written with the first mark after it.

namespace StartupTrace {
void mark(const char* step);
}
