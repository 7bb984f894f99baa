#pragma once
// Argument lists of calls, results and events as the messenger logic sees
// them: decoded values, independent of the wire encoding.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zeviserver {

struct Value {
    enum class Kind : uint8_t { Int = 0, Float = 1, Int64 = 2, Str = 3, Bytes = 4, Obj = 5 };
    Kind kind = Kind::Int;
    int64_t integer = 0;  // Int and Int64
    float real = 0;       // Float
    std::string text;     // Str, Bytes and Obj (raw bytes, GBK for Str)

    static Value i(int32_t v) { return Value{Kind::Int, v, 0, {}}; }
    static Value s(std::string v) { return Value{Kind::Str, 0, 0, std::move(v)}; }
    static Value b(std::string v) { return Value{Kind::Bytes, 0, 0, std::move(v)}; }
};

using Args = std::vector<Value>;

// True when the list starts with elements of the kinds in `signature`
// ('I' 32-bit integer, 'S' string, 'B' byte block); further elements are
// allowed and ignored.
bool matches(const Args& args, std::string_view signature);

// Bytes of the encoded list (elements plus terminator; 0 when empty).
size_t encodedSize(const Args& args);

// Bytes of the event packet the server would send for this event.
size_t eventPacketSize(std::string_view event, const Args& args);

// The largest packet a client can take in: longer ones are dropped by the
// client's framing while they arrive in pieces.
constexpr size_t kMaxClientPacket = 11263;

}  // namespace zeviserver
