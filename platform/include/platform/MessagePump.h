#pragma once
// The hook through which waiting loops keep a window thread's messages flowing.
//
// A program with a GUI installs a pump that processes pending window events
// when called on its GUI thread and returns true there; on any other thread it
// does nothing and returns false. Libraries call pumpMessages() while they
// wait, and use its result to decide whether they may sleep in one piece.

#include <functional>

namespace platform {

using MessagePump = std::function<bool()>;

// Installs (or with an empty function removes) the process-wide pump.
void setMessagePump(MessagePump pump);

// Runs the pump once. True when the calling thread has a message loop that
// was served, false when there is no pump or it does not apply to this thread.
bool pumpMessages();

// Waits the given time while serving the calling thread's messages: checks
// for messages, sleeps 1 ms, repeats until the time has passed.
void waitFor(int milliseconds);

}  // namespace platform
