// zevi-server's settings file reader with arbitrary text: whatever it accepts
// is a list of options the command line takes for serving.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "CommandLine.h"
#include "ConfigFile.h"

using namespace zeviserver;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    ConfigFile file = parseConfigText(text);
    for (const ConfigProblem& p : file.problems)
        if (p.line < 1 || p.message.empty()) __builtin_trap();
    std::string error;
    auto c = parseCommandLine(file.args, error);
    if (!c || c->action != CommandLine::Action::Serve) __builtin_trap();
    return 0;
}
