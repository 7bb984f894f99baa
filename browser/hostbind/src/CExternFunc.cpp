/*
 * Converts script call arguments into texts and runs registered functions by number. names_ and
 * funcs_ grow together in AddFunc, so a name's position is also its function's index.
 * GetFuncIDFromName turns a name into that index. RunFunc turns each argument into text through
 * argumentText, last argument first, and calls the function stored at the index.
 */
#include "hostbind/CExternFunc.h"

#include <platform/Gbk.h>

#include <QLocale>
#include <cstdio>
#include <ctime>

namespace hostbind {
namespace {

// Output longer than the 64-byte buffer is truncated.
std::string format(const char* pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

std::string dateText(double msSinceEpoch) {
    // Milliseconds are truncated to whole seconds. The date is printed in local time, and the
    // result is empty if conversion or formatting fails.
    const std::time_t t = static_cast<std::time_t>(msSinceEpoch / 1000);
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return {};
    char text[64];
    return std::strftime(text, sizeof text, "%B %d, %Y", &tm) ? std::string(text) : std::string();
}

}  // namespace

std::string argumentText(const DispatchArg& arg) {
    using K = DispatchArg::Kind;
    switch (arg.kind) {
        case K::Int16:
        case K::Int32:
            return std::to_string(static_cast<int32_t>(arg.number));
        case K::Real32:
        case K::Real64:
        case K::Decimal:
            // Prints two decimals, for example 2.5 gives "2.50".
            return format("%.2f", arg.number);
        case K::Currency:
            return QLocale::system().toCurrencyString(arg.number).toStdString();
        case K::Date:
            return dateText(arg.number);
        case K::String:
            return platform::gbk::fromUtf8(arg.text);
        case K::Error:
            return "Error";
        case K::Bool:
            return arg.number != 0 ? "TRUE" : "FALSE";
        case K::Byte:
            // Keeps the low byte as a single character, for example 65 gives "A".
            return std::string(1, static_cast<char>(static_cast<uint8_t>(arg.number)));
        case K::Empty:
            return {};
    }
    return {};
}

bool CExternFunc::RunFunc(int id, const std::vector<DispatchArg>& args, QVariant* result) {
    if (id < 0 || static_cast<std::size_t>(id) >= funcs_.size()) return false;
    std::vector<std::string> texts;
    texts.reserve(args.size());
    // Arguments are reversed, so (1, 2.5) reaches the function as {"2.50", "1"}.
    for (auto it = args.rbegin(); it != args.rend(); ++it) texts.push_back(argumentText(*it));
    return funcs_[static_cast<std::size_t>(id)](result, texts);
}

void CExternFunc::AddFunc(const std::string& name, Func func) {
    // A linear search by name, so a duplicate registration is dropped and the first one keeps its
    // index.
    if (GetFuncIDFromName(name) >= 0) return;
    names_.push_back(name);
    funcs_.push_back(std::move(func));
}

int CExternFunc::GetFuncIDFromName(const std::string& name) const {
    for (std::size_t i = 0; i < names_.size(); ++i)
        if (names_[i] == name) return static_cast<int>(i);
    return -1;
}

}  // namespace hostbind
