#include <clientcore/link/Records.h>

#include <platform/Gbk.h>

#include <algorithm>

namespace clientcore {

void TextField::assign(std::string_view gbk) {
    bytes_.fill('\0');
    // A zero inside the text ends it, as it would in the fixed field.
    gbk = gbk.substr(0, std::min(gbk.find('\0'), gbk.size()));
    const std::string fitted = platform::gbk::cut(gbk, kTextFieldSize - 1);
    std::copy(fitted.begin(), fitted.end(), bytes_.begin());
}

}  // namespace clientcore
