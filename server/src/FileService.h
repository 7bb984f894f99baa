#pragma once
// The web service's file methods: whole files and chunks moved as Base64
// into and out of one storage folder per account. A remote file name is
// "account/name"; the call is accepted only from the address of that
// account's logged-in messaging session, and the name must be one plain
// file name (no folders, no leading dot).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "SoapMessages.h"

namespace zeviserver {

struct FileServiceOptions {
    std::string root;  // empty: the file methods are off
    std::size_t maxFileBytes = 16 * 1024 * 1024;
    std::size_t maxChunkBytes = 1024 * 1024;
};

class FileService {
public:
    using SessionAddress = std::function<std::optional<uint32_t>(const std::string& account)>;
    using Log = std::function<void(const std::string& line)>;

    FileService(FileServiceOptions options, SessionAddress sessions, Log log = {});

    static bool isFileMethod(const std::string& method);
    // An empty answer means failure (the client sees no result).
    ServiceAnswer run(const SoapRequest& call, const std::string& remoteAddress);

    // The local path of a remote name, empty when the name is not acceptable.
    std::string localPath(const std::string& remoteName) const;
    static bool safeFileName(const std::string& name);

private:
    ServiceAnswer refuse(const std::string& remoteAddress, const std::string& why) const;

    FileServiceOptions options_;
    SessionAddress sessions_;
    Log log_;
};

}  // namespace zeviserver
