/*
 * Converts between the packed variant array and a list of Value. Decoding reads elements from the
 * start up to the trailing terminator byte; encoding writes each Value with the writer matching
 * its kind.
 */
#include "WireArgs.h"

#include <cstring>

namespace zeviserver {

bool toArgs(XVarArray& array, Args& out) {
    out.clear();
    array.SetRealPosBegin();
    const int end = array.GetVarArrayBufSize() - 1;  // the terminator
    std::vector<unsigned char> payload;
    while (array.GetRealPos() < end) {
        unsigned char kind = 0;
        if (!array.ReadElement(payload, kind)) return false;
        Value v;
        v.kind = static_cast<Value::Kind>(kind);
        // Int payloads are widened from 32 bits into integer. Str, Bytes, Obj and any other kind
        // code keep the raw payload bytes as text.
        switch (v.kind) {
            case Value::Kind::Int: {
                int32_t x;
                std::memcpy(&x, payload.data(), sizeof x);
                v.integer = x;
                break;
            }
            case Value::Kind::Float:
                std::memcpy(&v.real, payload.data(), sizeof v.real);
                break;
            case Value::Kind::Int64:
                std::memcpy(&v.integer, payload.data(), sizeof v.integer);
                break;
            default:
                v.text.assign(payload.begin(), payload.end());
                break;
        }
        out.push_back(std::move(v));
    }
    // An empty buffer (end -1) counts as valid. Otherwise the byte at end must be the terminator,
    // so an array whose last element runs into that byte fails.
    return end < 0 || array.Data()[end] == XVarArray::kEnd;
}

XVarArray toVarArray(const Args& args) {
    XVarArray a;
    for (const Value& v : args) {
        switch (v.kind) {
            case Value::Kind::Int:
                // Only 32 bits are kept, so an Int holding 5000000000 is written as a different
                // number.
                a.WriteInt(static_cast<int32_t>(v.integer));
                break;
            case Value::Kind::Float:
                a.WriteFloat(v.real);
                break;
            case Value::Kind::Int64:
                a.WriteInt64(v.integer);
                break;
            case Value::Kind::Str:
                a.WriteStr(std::string_view(v.text));
                break;
            case Value::Kind::Bytes:
                a.WriteBytes(v.text.data(), static_cast<int>(v.text.size()));
                break;
            case Value::Kind::Obj:
                a.WriteObj(v.text.data(), static_cast<int>(v.text.size()));
                break;
        }
    }
    return a;
}

}  // namespace zeviserver
