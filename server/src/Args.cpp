/*
 * Checks argument lists against kind signatures and adds up the bytes that their encoding, and an
 * event packet carrying them, take.
 */
#include "Args.h"

namespace zeviserver {

bool matches(const Args& args, std::string_view signature) {
    if (args.size() < signature.size()) return false;
    for (size_t k = 0; k < signature.size(); ++k) {
        // Any character other than 'I' or 'S' stands for Bytes. An empty signature matches every
        // list.
        Value::Kind want = signature[k] == 'I'   ? Value::Kind::Int
                           : signature[k] == 'S' ? Value::Kind::Str
                                                 : Value::Kind::Bytes;
        if (args[k].kind != want) return false;
    }
    return true;
}

size_t encodedSize(const Args& args) {
    if (args.empty()) return 0;
    // The 1 is the terminator; for example, [i(7), s("ab")] takes 1 + 5 + (5 + 2) = 13 bytes.
    size_t n = 1;
    for (const Value& v : args) {
        switch (v.kind) {
            case Value::Kind::Int:
            case Value::Kind::Float:
                n += 5;
                break;
            case Value::Kind::Int64:
                n += 9;
                break;
            default:
                n += 5 + v.text.size();
                break;
        }
    }
    return n;
}

size_t eventPacketSize(std::string_view event, const Args& args) {
    // header, then [S "game", S "VUvovEV", I value, S event] and the arguments
    return 11 + (5 + 4) + (5 + 7) + 5 + (5 + event.size()) + 1 + encodedSize(args);
}

}  // namespace zeviserver
