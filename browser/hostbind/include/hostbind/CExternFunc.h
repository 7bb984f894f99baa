#pragma once
// The table of named functions that page script reaches as
// window.external.Name(...): names map to numbers (their position), and a
// call by number hands the function its arguments as texts.

#include <QObject>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace hostbind {

// One argument of a script call as the page passed it.
struct DispatchArg {
    enum class Kind {
        Empty,  // null, undefined and anything without a text
        Int16,
        Int32,
        Real32,
        Real64,
        Currency,  // value in currency units
        Date,      // value: milliseconds since 1970 (UTC), shown in local time
        String,    // text: UTF-8
        Error,
        Bool,
        Decimal,
        Byte,
    };
    Kind kind = Kind::Empty;
    double number = 0;  // numeric kinds, Bool (0 or 1), Date
    std::string text;   // String

    static DispatchArg fromInt(int32_t v) { return {Kind::Int32, double(v), {}}; }
    static DispatchArg fromReal(double v) { return {Kind::Real64, v, {}}; }
    static DispatchArg fromBool(bool v) { return {Kind::Bool, v ? 1.0 : 0.0, {}}; }
    static DispatchArg fromString(std::string utf8) { return {Kind::String, 0, std::move(utf8)}; }
};

// The text a function receives for one argument; strings become GBK.
std::string argumentText(const DispatchArg& arg);

class CExternFunc {
public:
    // A registered function: fills the result (if it has one) from the call's
    // texts and says whether it handled the call.
    using Func = std::function<bool(QVariant* result, const std::vector<std::string>& args)>;

    CExternFunc() = default;
    virtual ~CExternFunc() = default;
    CExternFunc(const CExternFunc&) = delete;
    CExternFunc& operator=(const CExternFunc&) = delete;

    // Registers the plug-in's functions; the table itself has none.
    virtual void LoadFunc() {}
    // args in the order the script wrote them; the function receives them
    // last first, as automation calls store them. False (result untouched)
    // for a number out of range.
    virtual bool RunFunc(int id, const std::vector<DispatchArg>& args, QVariant* result);

    // A name already registered is ignored: the first registration stays.
    void AddFunc(const std::string& name, Func func);
    // -1 when the name is not registered; names compare byte for byte.
    int GetFuncIDFromName(const std::string& name) const;
    // The window showing the page; functions use it to reach that window.
    void SetIEMain(QObject* window) { main_ = window; }
    QObject* IEMain() const { return main_; }
    std::size_t size() const { return names_.size(); }

private:
    QObject* main_ = nullptr;
    std::vector<std::string> names_;
    std::vector<Func> funcs_;
};

}  // namespace hostbind
