/*
 * Serves the web service's file methods for files under a root folder with one subfolder per
 * account. run maps the "FileName" parameter "account/name" through localPath to
 * root/account/name. It accepts the call only when the caller's IPv4 address equals the address
 * the session callback reports for that account, then dispatches on the method name. Uploads
 * decode Base64 and write at a position, and downloads read a byte range and encode it as Base64.
 * Every failure goes through refuse, which logs the reason and returns an empty answer.
 */
#include "FileService.h"

#include "Log.h"

#include <platform/Base64.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "DirectoryService.h"

namespace fs = std::filesystem;

namespace zeviserver {

namespace {

// Accepts only plain unsigned digits filling the whole text: "12" gives 12, while "12a", "-1", ""
// and any value that overflows size_t give nullopt.
std::optional<std::size_t> decimal(const std::string& text) {
    std::size_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

std::string param(const SoapRequest& call, const char* name) {
    auto it = call.params.find(name);
    return it == call.params.end() ? std::string() : it->second;
}

// 1 to 19 digits with no leading zero, so "0" and "007" are both rejected.
bool validAccount(const std::string& s) {
    if (s.empty() || s.size() > 19 || s[0] == '0') return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Base64 turns each 3 bytes into 4 characters (300 bytes become 400), so twice the input plus 8
// stays above the encoded length.
std::string encode(const std::string& bytes) {
    return platform::base64::encode(bytes, bytes.size() * 2 + 8);
}

// A range past the end comes back shorter, because the result is shrunk to what was read: for a
// 10-byte file, offset 8 and count 5 give 2 bytes, and offset 10 gives an empty string.
std::string readRange(const std::string& path, std::size_t offset, std::size_t count) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    std::string out(count, '\0');
    in.read(out.data(), static_cast<std::streamsize>(count));
    out.resize(static_cast<std::size_t>(in.gcount()));
    return out;
}

bool writeAt(const std::string& path, std::size_t offset, const std::vector<std::uint8_t>& bytes,
             bool truncate) {
    // Without trunc, in|out opens an existing file only, so a chunk write cannot create one; with
    // trunc the file is created or emptied.
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out |
                               (truncate ? std::ios::trunc : std::ios::openmode{}));
    if (!out) return false;
    out.seekp(static_cast<std::streamoff>(offset));
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace

// With no log given, refusals go to the server log as warnings.
FileService::FileService(FileServiceOptions options, SessionAddress sessions, Log log)
    : options_(std::move(options)),
      sessions_(std::move(sessions)),
      log_(log ? std::move(log) : Log([](const std::string& line) { log::warning(line); })) {}

bool FileService::isFileMethod(const std::string& m) {
    return m == "CreateBlankFile" || m == "UploadFileBytes" || m == "UploadFileChunkBytes" ||
           m == "DownloadFileBytes" || m == "GetDownFileSize" || m == "DownFileChunkBytes";
}

// The leading-dot rule rejects "." and "..", and the separator rules keep the name inside the
// account's folder.
bool FileService::safeFileName(const std::string& name) {
    if (name.empty() || name.size() > 128 || name[0] == '.') return false;
    for (char c : name) {
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f || c == '/' || c == '\\' || c == ':') return false;
    }
    return true;
}

// Splits at the first slash, e.g. "12345/a.txt" gives root/12345/a.txt; "12345/../x" fails because
// its name starts with a dot. An empty root disables every method.
std::string FileService::localPath(const std::string& remoteName) const {
    auto slash = remoteName.find('/');
    if (options_.root.empty() || slash == std::string::npos) return {};
    std::string account = remoteName.substr(0, slash), name = remoteName.substr(slash + 1);
    if (!validAccount(account) || !safeFileName(name)) return {};
    return (fs::path(options_.root) / account / name).string();
}

ServiceAnswer FileService::refuse(const std::string& remoteAddress, const std::string& why) const {
    log_("zevi-server: file method refused for " + remoteAddress + ": " + why);
    return ServiceAnswer::empty();
}

ServiceAnswer FileService::run(const SoapRequest& call, const std::string& remoteAddress) {
    const std::string remote = param(call, "FileName");
    const std::string path = localPath(remote);
    if (path.empty()) return refuse(remoteAddress, "unacceptable file name");
    const std::string account = remote.substr(0, remote.find('/'));
    auto session = sessions_ ? sessions_(account) : std::nullopt;
    auto caller = ipv4Address(remoteAddress);
    // Refuses when there is no session callback, the account has no session, the caller's address
    // does not parse, or the two addresses differ.
    if (!session || !caller || *session != *caller)
        return refuse(remoteAddress, "account " + account + " is not logged in from there");
    std::error_code ec;
    // Errors here are ignored; if the folder is missing, the later open fails and the call is
    // refused.
    fs::create_directories(fs::path(path).parent_path(), ec);
    const std::string& m = call.method;
    // Size and existence are taken once, before any write, and the chunk checks below use these
    // values.
    const auto size = fs::is_regular_file(path, ec) ? fs::file_size(path, ec) : std::uintmax_t{0};
    const bool exists = fs::is_regular_file(path, ec);

    if (m == "CreateBlankFile") {
        auto length = decimal(param(call, "Length"));
        if (!length || *length > options_.maxFileBytes) return refuse(remoteAddress, "bad length");
        if (!std::ofstream(path, std::ios::binary | std::ios::trunc))
            return refuse(remoteAddress, "cannot create the file");
        return ServiceAnswer::result("1");
    }
    if (m == "UploadFileBytes" || m == "UploadFileChunkBytes") {
        const std::string text = param(call, "Bytes");
        // Checks an estimate of the decoded size before decoding: 24 MiB of text estimates 18 MiB,
        // which is refused under the default 16 MiB limit.
        if (text.size() / 4 * 3 > options_.maxFileBytes) return refuse(remoteAddress, "too large");
        auto bytes = platform::base64::decode(text);
        std::size_t position = 0;
        if (m == "UploadFileChunkBytes") {
            auto p = decimal(param(call, "Position"));
            // A chunk may start anywhere up to the current end, and starting at the end appends,
            // so no gap is left in the file.
            if (!p || !exists || *p > size) return refuse(remoteAddress, "bad position");
            position = *p;
        }
        // The end of the write counts, not only the chunk: with a 16 MiB limit, 20 bytes at 10
        // bytes before the limit are refused.
        if (position + bytes.size() > options_.maxFileBytes)
            return refuse(remoteAddress, "too large");
        if (!writeAt(path, position, bytes, m == "UploadFileBytes"))
            return refuse(remoteAddress, "cannot write the file");
        return ServiceAnswer::result("1");
    }
    if (!exists) return refuse(remoteAddress, "no such file");
    if (m == "GetDownFileSize") return ServiceAnswer::result(std::to_string(size));
    if (m == "DownloadFileBytes") {
        if (size > options_.maxFileBytes) return refuse(remoteAddress, "too large");
        return ServiceAnswer::result(encode(readRange(path, 0, size)));
    }
    // DownFileChunkBytes
    auto position = decimal(param(call, "nPos"));
    auto count = decimal(param(call, "nPageSize"));
    // The count must be between 1 and maxChunkBytes; a position equal to the size is allowed and
    // yields an empty result.
    if (!position || !count || *count == 0 || *count > options_.maxChunkBytes || *position > size)
        return refuse(remoteAddress, "bad chunk");
    return ServiceAnswer::result(encode(readRange(path, *position, *count)));
}

}  // namespace zeviserver
