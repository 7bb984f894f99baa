#pragma once
// The base of every object that receives the engine's callbacks, and the shape
// of those callbacks.
//
// A handler is a member function of a class derived from XRunShareObjectBase,
// taking (XClientShareObject* proxy, const char* name, XVarArray& arguments,
// uintptr_t user). The engine keeps it with a user word, and calls it on the
// object the user word points to, passing the same word again as the last
// argument. To register one:
//
//   class Panel : public QWidget, public XRunShareObjectBase {
//       void OnKUMsg(XClientShareObject* proxy, const char* name, XVarArray& args,
//                    uintptr_t user);
//   };
//   proxy->AttachXNetEvent("OnKUMsg", panel, &Panel::OnKUMsg);
//   // or, with the user word spelled out:
//   proxy->AttachXNetEvent("OnKUMsg", XUserWord(panel), &Panel::OnKUMsg);
//
// XNetHandlerFunc remembers the class the function belongs to and, when
// called, converts the object back to that class with static_cast before the
// call, so no member pointer is ever applied to an object of another type.
// XUserWord gives the address of the object's XRunShareObjectBase part; with
// several base classes that address differs from the Panel's own, so never
// pass a Panel* cast to an integer directly.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <type_traits>

class XClientShareObject;
class XVarArray;

class XRunShareObjectBase {
public:
    XRunShareObjectBase() = default;
    XRunShareObjectBase(const XRunShareObjectBase&) = default;
    XRunShareObjectBase& operator=(const XRunShareObjectBase&) = default;
    virtual ~XRunShareObjectBase();
};

// The member function shape of a handler of class T.
template <class T>
using XNetHandlerOf = void (T::*)(XClientShareObject* proxy, const char* name, XVarArray& arguments,
                                  uintptr_t user);

// A handler: a member function of some class derived from
// XRunShareObjectBase. proxy is null for the disconnect handler, and name is
// then "".
class XNetHandlerFunc {
public:
    XNetHandlerFunc() = default;
    XNetHandlerFunc(std::nullptr_t) {}
    template <class T>
    XNetHandlerFunc(XNetHandlerOf<T> handler) {
        static_assert(std::is_base_of_v<XRunShareObjectBase, T>,
                      "handlers belong to classes derived from XRunShareObjectBase");
        if (handler != nullptr) {
            call_ = [handler](XRunShareObjectBase* object, XClientShareObject* proxy,
                              const char* name, XVarArray& arguments, uintptr_t user) {
                (static_cast<T*>(object)->*handler)(proxy, name, arguments, user);
            };
        }
    }

    explicit operator bool() const { return static_cast<bool>(call_); }

    // Calls the handler on object, which must be of the handler's class.
    void operator()(XRunShareObjectBase* object, XClientShareObject* proxy, const char* name,
                    XVarArray& arguments, uintptr_t user) const {
        if (call_ && object != nullptr) call_(object, proxy, name, arguments, user);
    }

private:
    std::function<void(XRunShareObjectBase*, XClientShareObject*, const char*, XVarArray&,
                       uintptr_t)>
        call_;
};

// Spells out the conversion where a plain XNetHandlerFunc is wanted.
template <class T>
XNetHandlerFunc XNetHandler(XNetHandlerOf<T> handler) {
    return XNetHandlerFunc(handler);
}

// The user word naming an object: the address of its XRunShareObjectBase part.
inline uintptr_t XUserWord(XRunShareObjectBase* object) {
    return reinterpret_cast<uintptr_t>(object);
}

// The object a user word names.
inline XRunShareObjectBase* XObjectOfUserWord(uintptr_t user) {
    return reinterpret_cast<XRunShareObjectBase*>(user);
}
