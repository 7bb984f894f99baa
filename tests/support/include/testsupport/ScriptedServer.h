#pragma once
// A messaging-server stand-in for tests: listens on 127.0.0.1 (a free port),
// serves one client connection at a time, cuts its stream into packets with
// CBasePack and answers them as scripted, framing the answers with CBasePack's
// response builders. Tests can also push events, raw bytes or late answers,
// and close the connection.
//
// By default it accepts every application and object, answers every function
// call with its own arguments as the result and answers subscriptions.

#include <varpack/varpack.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace testsupport {

// One packet the client sent, decoded.
struct Request {
    _BASE_COM_HEAD head;
    std::string application;
    std::string object;
    int32_t flag = 0;     // the integer after the object name (commands 2 to 4)
    std::string name;     // function or event name (commands 3 and 4)
    XVarArray arguments;  // the second array of command 3, if any
};

class ScriptedServer {
public:
    // What to answer a function call with; nullopt stays silent.
    using FunctionScript = std::function<std::optional<XVarArray>(const Request&)>;

    ScriptedServer();
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    int port() const { return port_; }

    // Scripting. Changes apply to packets that arrive afterwards.
    void setSilent(bool silent);                    // answer nothing at all
    void setAcceptApplication(bool accept);         // command 1: [name, 1] or [name, 0]
    void setAcceptObject(bool accept);              // command 2: [app, object, 1 or 0]
    void setFunctionScript(FunctionScript script);  // command 3
    void setAnswerSubscriptions(bool answer);       // command 4

    // Observation.
    bool waitForClient(int timeoutMs);
    bool waitForClientGone(int timeoutMs);
    bool waitForRequests(std::size_t count, int timeoutMs);
    bool waitForBytes(std::size_t count, int timeoutMs);
    std::vector<Request> requests() const;
    std::size_t bytesReceived() const;

    // Pushes to the connected client; false when none is connected.
    bool sendEvent(std::string_view object, int32_t value, std::string_view event,
                   const XVarArray& arguments, std::string_view application = "game");
    bool sendFunctionAnswer(int32_t frame, std::string_view object, bool objectFlag,
                            std::string_view function, const XVarArray& result,
                            std::string_view application = "game");
    bool sendObjectAnswer(int32_t frame, std::string_view object, bool ok,
                          std::string_view application = "game");
    bool sendRaw(const std::vector<unsigned char>& bytes);
    // Closes the client's connection from the server side.
    void closeClient();

private:
    void run();
    void serveClient(int fd);
    void handle(const _BASE_COM_HEAD& head, std::vector<XVarArray>& arrays);
    bool sendToClient(const std::vector<unsigned char>& bytes);

    int listenFd_ = -1;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    int port_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int clientFd_ = -1;
    bool everConnected_ = false;
    std::vector<Request> requests_;
    std::size_t bytesReceived_ = 0;
    bool silent_ = false;
    bool acceptApplication_ = true;
    bool acceptObject_ = true;
    bool answerSubscriptions_ = true;
    FunctionScript functionScript_;

    std::mutex sendMutex_;
    std::thread thread_;
};

}  // namespace testsupport
