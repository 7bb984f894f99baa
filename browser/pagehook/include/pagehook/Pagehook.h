#pragma once
// Works with a browser view the client shows itself: attaches to the view's
// current document, gives the page a window.external whose names call client
// functions, calls functions of the page's own script, and runs client code
// in a separate script world of the page whose procedures receive the page's
// document as their first argument. One app object per view, handed to the
// caller as a handle.
//
// Texts crossing these functions are GBK, as everywhere at the client's
// library boundaries. Every function does nothing for a null app. Call them
// on the view's user-interface thread; the ones with a result wait for the
// page at most kScriptWaitMs while the window goes on handling its events.

#include <hostbind/CExternFunc.h>

#include <string>
#include <vector>

class QWebEngineView;

namespace pagehook {
class IEApp;
// The longest wait for a script result.
constexpr int kScriptWaitMs = 5000;
}  // namespace pagehook

// A new app object, unattached.
pagehook::IEApp* GetOneIEApp();
// Destroys the app (later, when called while one of its calls is waiting).
void CloseOneIEApp(pagehook::IEApp* app);
// Remembers the view and, when its document has completed loading, attaches
// to that document: no context menu, window.external answering from the
// app's function table, and the document handed to the script world.
void OverInject(pagehook::IEApp* app, QWebEngineView* view);
// Registers a function in the app's table; a name already registered is ignored.
void AddExternFun(pagehook::IEApp* app, const std::string& name, hostbind::CExternFunc::Func func);
// Calls the page script's function name with args (args[0] first) and returns
// its result as text: "0" for false and whenever the function is missing or
// fails, "-1" for true, numbers in decimal, strings unchanged, "" for nothing.
std::string RunWebFun(pagehook::IEApp* app, const std::string& name,
                      const std::vector<std::string>& args);
// Replaces the injected code with code (dropping every procedure of the code
// before) and reads the procedures it defines. jscript false asks for
// VBScript, which has no engine here: that fails with an error text. Needs an
// attached document. On failure GetInjectError tells why.
bool InjectScript(pagehook::IEApp* app, const std::string& code, bool jscript);
// Runs a procedure of the code injected last with (document, args[0], ...)
// and gives its result as text (a string unchanged).
bool RunInjectFun(pagehook::IEApp* app, const std::string& name,
                  const std::vector<std::string>& args, std::string* result);
// The last error text: "Error: <description>, <source line>; in line <n>",
// at most 256 bytes; empty when the last script operation succeeded.
std::string GetInjectError(pagehook::IEApp* app);
