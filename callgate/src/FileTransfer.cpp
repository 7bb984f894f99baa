/*
 * Uploads and downloads files through a web service's file methods, either whole or in chunks, and
 * reports progress through a callback. Each Open call builds a CUrlFile, runs the whole transfer
 * synchronously, and then registers the object so Close_Url can later destroy it; Close_Url
 * ignores pointers that are not registered. Every service call goes through callMethod, which
 * makes a fresh soapline::MyRong call against the shared, mutex-guarded namespace setting.
 * Failures are never returned to the caller; they show only as missing or shortened progress
 * reports.
 */
#include <callgate/callgate.h>

#include "Registry.h"

#include <soapline/CBase64.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>

namespace callgate {

class CUrlFile {
public:
    CUrlFile(std::string url, ProgressCallback callback, void* context)
        : url_(std::move(url)), callback_(std::move(callback)), context_(context) {}

    void upload(const std::string& localPath, const std::string& remoteName, int chunkSize);
    void download(const std::string& localPath, const std::string& remoteName, int chunkSize);

private:
    // The first text of the method's plain result; nothing when the method
    // gave none. `answered` tells whether the service answered at all.
    std::optional<std::string> callMethod(const std::string& method, const std::string& params,
                                          bool* answered = nullptr) const;
    // The percent text lives only until the callback returns, so a callback that keeps the pointer
    // must copy the text first.
    void report(int kind, long long percent) const {
        if (callback_) callback_(kind, context_, std::to_string(percent).c_str(), 0);
    }

    std::string url_;
    ProgressCallback callback_;
    void* context_;
};

namespace {

// Kind 1 marks upload progress; kind 0 marks download progress and the final report of either
// direction.
constexpr int kUploadKind = 1;
constexpr int kDoneKind = 0;

struct NamespaceSetting {
    std::mutex mutex;
    std::string value = "http://zevi.local/files/";
};

NamespaceSetting& namespaceSetting() {
    static NamespaceSetting s;
    return s;
}

Registry<CUrlFile>& transfers() {
    static Registry<CUrlFile> registry;
    return registry;
}

// File names are text inside the parameter XML.
std::string xmlText(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// The value goes in unescaped; callers escape names with xmlText first.
std::string tag(const std::string& name, const std::string& value) {
    return "<" + name + ">" + value + "</" + name + ">";
}

std::string base64(const std::string& bytes) {
    // A line length beyond the output keeps the text on one line.
    return soapline::CBase64::Encode(bytes, bytes.size() * 2 + 8);
}

// The percent is an integer and is truncated: 200 of 250 gives 80. An empty whole counts as
// finished and gives 100.
long long percentOf(long long part, long long whole) {
    return whole > 0 ? part * 100 / whole : 100;
}

}  // namespace

void SetFileServiceNamespace(const std::string& nameSpace) {
    std::lock_guard lock(namespaceSetting().mutex);
    namespaceSetting().value = nameSpace;
}

std::string FileServiceNamespace() {
    std::lock_guard lock(namespaceSetting().mutex);
    return namespaceSetting().value;
}

std::optional<std::string> CUrlFile::callMethod(const std::string& method,
                                                const std::string& params, bool* answered) const {
    soapline::MyRong rong;
    const bool ok = rong.RunFunc(url_, FileServiceNamespace(), method, params);
    if (answered) *answered = ok;
    // values[0] is the first column of the plain result; an empty first column gives an empty
    // string rather than nothing.
    const soapline::ReturnRecord* result = ok ? rong.GetResult(false) : nullptr;
    if (!result) return std::nullopt;
    return result->values[0].empty() ? std::string() : result->values[0].front();
}

void CUrlFile::upload(const std::string& localPath, const std::string& remoteName, int chunkSize) {
    std::ifstream in(localPath, std::ios::binary);
    // An unreadable local file ends the upload before any service call or report.
    if (!in) return;
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string name = tag("FileName", xmlText(remoteName));
    const long long total = static_cast<long long>(data.size());

    // The answer to CreateBlankFile is not checked; the upload goes on either way.
    callMethod("CreateBlankFile", name + tag("Length", std::to_string(total)));
    if (chunkSize <= 0) {
        callMethod("UploadFileBytes", tag("Bytes", base64(data)) + name);
        // Reported whether or not the whole-file call succeeded.
        report(kUploadKind, 100);
        return;
    }
    // With 250 bytes and chunks of 100, offsets 0, 100 and 200 send 100, 100 and 50 bytes and
    // report 40, 80 and 100.
    for (long long offset = 0; offset < total; offset += chunkSize) {
        const std::string chunk =
            data.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(chunkSize));
        const auto ok =
            callMethod("UploadFileChunkBytes", tag("Bytes", base64(chunk)) +
                                                   tag("Position", std::to_string(offset)) + name);
        // A failed chunk stops the loop, but the final report below still follows.
        if (!ok) break;
        report(kUploadKind, percentOf(offset + static_cast<long long>(chunk.size()), total));
    }
    report(kDoneKind, 100);
}

void CUrlFile::download(const std::string& localPath, const std::string& remoteName,
                        int chunkSize) {
    const std::string name = tag("FileName", xmlText(remoteName));
    if (chunkSize <= 0) {
        bool answered = false;
        const auto text = callMethod("DownloadFileBytes", name, &answered);
        if (text) {
            const auto bytes = soapline::CBase64::Decode(*text);
            std::ofstream out(localPath, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
        }
        // Reported when the service answered, even if it gave no text and no file was written.
        if (answered) report(kDoneKind, 100);
        return;
    }
    const auto sizeText = callMethod("GetDownFileSize", name);
    if (!sizeText) return;
    // Unparsable text gives 0 and a negative size is clamped to 0, so in both cases the loop below
    // is skipped.
    const long long total = std::max(0LL, std::strtoll(sizeText->c_str(), nullptr, 10));
    // The local file is truncated only once a size has come back, so a missing size leaves it
    // untouched.
    std::ofstream out(localPath, std::ios::binary | std::ios::trunc);
    for (long long offset = 0; out && offset < total; offset += chunkSize) {
        // The last request asks only for what remains, for example 50 bytes at offset 200 of 250.
        const long long want = std::min<long long>(chunkSize, total - offset);
        const auto text =
            callMethod("DownFileChunkBytes", name + tag("nPos", std::to_string(offset)) +
                                                 tag("nPageSize", std::to_string(want)));
        if (!text) break;
        const auto bytes = soapline::CBase64::Decode(*text);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        // Reports the chunk's start offset after writing it, so 250 bytes in 100-byte chunks give
        // 0, 40 and 80, then the final 100.
        report(kDoneKind, percentOf(offset, total));
    }
    out.close();
    report(kDoneKind, 100);
}

CUrlFile* OpenUp_UrlFile(const std::string& url, const std::string& localPath,
                         const std::string& remoteName, ProgressCallback callback, void* context,
                         int chunkSize) {
    // The transfer finishes before registration, so the returned pointer is never null, even when
    // the transfer failed.
    auto transfer = std::make_unique<CUrlFile>(url, std::move(callback), context);
    transfer->upload(localPath, remoteName, chunkSize);
    return transfers().add(std::move(transfer));
}

CUrlFile* OpenDown_UrlFile(const std::string& url, const std::string& localPath,
                           const std::string& remoteName, ProgressCallback callback, void* context,
                           int chunkSize) {
    auto transfer = std::make_unique<CUrlFile>(url, std::move(callback), context);
    transfer->download(localPath, remoteName, chunkSize);
    return transfers().add(std::move(transfer));
}

void Close_Url(CUrlFile* transfer) {
    transfers().remove(transfer);
}

}  // namespace callgate
