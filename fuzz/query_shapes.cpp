// The web service's readers of outside input: query texts with every mark
// and method, registration records, and SOAP call envelopes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "QueryShapes.h"
#include "SoapMessages.h"

using namespace zeviserver;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const char marks[] = {'}', '{', 'n', 'x'};
    const char* methods[] = {"GetSQL", "PutSQL"};
    const char mark = marks[data[0] & 3];
    const char* method = methods[(data[0] >> 2) & 1];
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (auto q = parseDirectoryQuery(mark, method, text)) {
        // Whatever is accepted carries values the store can take as they are.
        if (auto* s = std::get_if<SearchQuery>(&*q)) {
            if (s->own.empty() || s->prefix.find('\'') != std::string::npos) __builtin_trap();
        }
        if (auto* u = std::get_if<UpdateOwnQuery>(&*q)) {
            if (!acceptableField(u->fields.address, ProfileLimits::kAddress)) __builtin_trap();
        }
    }
    if (auto r = parseRegistration(text)) {
        if (r->password.empty() || r->fields.nickname.empty()) __builtin_trap();
    }
    (void)readSoapRequest(text);
    return 0;
}
