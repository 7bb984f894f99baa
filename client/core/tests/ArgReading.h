#pragma once
// Reading one element of a recorded call's arguments by position; a missing
// or mistyped element gives the empty value (or -1), so tests compare plainly.
#include <varpack/XVarArray.h>

#include <string>
#include <vector>

inline std::string strAt(XVarArray a, int n) {
    std::string s;
    if (a.SetOrderElementPos(n)) a.ReadStr(s);
    return s;
}
inline int intAt(XVarArray a, int n) {
    int32_t v = -1;
    if (a.SetOrderElementPos(n)) a.ReadInt(v);
    return v;
}
inline std::string bytesAt(XVarArray a, int n) {
    std::vector<unsigned char> b;
    if (a.SetOrderElementPos(n)) a.ReadBytes(b);
    return std::string(b.begin(), b.end());
}
