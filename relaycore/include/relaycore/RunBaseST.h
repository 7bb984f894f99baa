#pragma once
// One registered handler: the user word, the object it names and the function.

#include <relaycore/XRunShareObjectBase.h>

#include <cstdint>
#include <utility>

struct RunBaseST {
    uintptr_t user = 0;
    XRunShareObjectBase* object = nullptr;  // the user word read as an object
    XNetHandlerFunc handler;

    RunBaseST() = default;
    RunBaseST(uintptr_t userWord, XNetHandlerFunc function)
        : user(userWord), object(XObjectOfUserWord(userWord)), handler(std::move(function)) {}

    // Calls the handler on its object; does nothing when either is missing.
    void Call(XClientShareObject* proxy, const char* name, XVarArray& arguments) const {
        handler(object, proxy, name, arguments, user);
    }
};
