/*
 * Downloads one URL to a local file over HTTP or HTTPS, either directly or through an HTTP or
 * SOCKS proxy, and resumes from a partial file when it can. Download drives the loop. request
 * connects through connectByMode, which may open a CONNECT tunnel or run a SOCKS handshake and
 * then TLS; it sends buildRequest's GET, reads the header block for interpretHead and follows
 * redirects. receiveBody then streams the body into localPath plus ".down" and renames that file
 * into place. request sets resumeOffset_, contentLength_, totalSize_, resumeAccepted_ and
 * lastModified_, and receiveBody and notify read them, so the body may only be read after request
 * returns Ok.
 */
#include "httpdownload/HttpDownload.h"

#include <soapline/CBase64.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <system_error>
#include <thread>
#include <vector>

#include "Connection.h"
#include "ProxyHandshake.h"
#include "httpdownload/ResponseHead.h"
#include "httpdownload/Url.h"

namespace httpdownload {
namespace fs = std::filesystem;
namespace {

// Longest header line readLine accepts, and the cap on the whole header block; going over the
// block limit fails the download instead of retrying it.
constexpr std::size_t kMaxHeaderLine = 1023;
constexpr std::size_t kMaxHeaderBlock = 64 * 1024;

// Base64 of "user:password", used for a Basic Proxy-Authorization or Authorization header.
std::string basicCredentials(const std::string& user, const std::string& password) {
    return soapline::CBase64::Encode(user + ":" + password,
                                     std::numeric_limits<std::size_t>::max());
}

// Last write time converted through file_clock to the system clock; nullopt on any filesystem
// error, so the up-to-date check in Download does not match.
std::optional<std::time_t> fileTime(const std::string& path) {
    std::error_code ec;
    const auto t = fs::last_write_time(path, ec);
    if (ec) return std::nullopt;
    return std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(t));
}

// Stamps the file with lastModified_, which is the server's Last-Modified or else the request
// time; errors are ignored, so a finished download still returns Done.
void setFileTime(const std::string& path, std::time_t t) {
    std::error_code ec;
    const auto sys = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
        std::chrono::system_clock::from_time_t(t));
    fs::last_write_time(path, std::chrono::file_clock::from_sys(sys), ec);
}

// -1 on error never equals totalSize_ (which is built from non-negative lengths) and never counts
// as a resume offset, because request only uses sizes above zero.
int64_t fileSize(const std::string& path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    return ec ? -1 : static_cast<int64_t>(size);
}

}  // namespace

HttpDownload::HttpDownload() : connection_(std::make_unique<Connection>()) {}
HttpDownload::~HttpDownload() = default;

void HttpDownload::setProxy(ProxyMode mode, const std::string& host, uint16_t port) {
    proxyMode_ = mode;
    proxyHost_ = host;
    proxyPort_ = port;
}

void HttpDownload::setProxyAuth(bool enabled, const std::string& user,
                                const std::string& password) {
    proxyAuth_ = enabled;
    proxyUser_ = user;
    proxyPassword_ = password;
}

void HttpDownload::setServerAuth(bool enabled, const std::string& user,
                                 const std::string& password) {
    serverAuth_ = enabled;
    serverUser_ = user;
    serverPassword_ = password;
}

void HttpDownload::setRetry(RetryMode mode, int delayMs, int limit) {
    retryMode_ = mode;
    retryDelayMs_ = delayMs;
    retryLimit_ = limit;
}

void HttpDownload::setTimeouts(int connectMs, int receiveMs, int sendMs) {
    connectTimeoutMs_ = connectMs;
    receiveTimeoutMs_ = receiveMs;
    sendTimeoutMs_ = sendMs;
}

int HttpDownload::Download(const std::string& url, const std::string& localPath, bool force) {
    // Each call starts from scratch. retries counts waited retries, and repeats counts immediate
    // re-requests after a send timeout or a body cut short; receiveBody resets repeats whenever
    // data arrives.
    stop_ = false;
    totalSize_ = resumeOffset_ = contentLength_ = bytesThisAttempt_ = 0;
    resumeAccepted_ = false;
    force_ = force;
    redirects_ = 0;
    int retries = 0;
    int repeats = 0;
    bool started = false;

    url_ = trim(url);
    localPath_ = trim(localPath);
    if (url_.empty() || localPath_.empty()) return Failed;
    auto parts = parseUrl(url_);
    if (!parts) {
        url_ = "http://" + url_;
        parts = parseUrl(url_);
        if (!parts) return Failed;
    }
    host_ = parts->host;
    port_ = parts->port;
    path_ = parts->path;
    secure_ = parts->secure;
    tempPath_ = localPath_ + ".down";

    for (;;) {
        const Step step = request(&repeats);
        if (step == Step::Stopped) return Stopped;
        if (step == Step::Failed) return Failed;
        if (step == Step::Retryable) {
            if (stop_) return Stopped;
            if (retryMode_ == RetryMode::None) return Failed;
            // With limit 2 the check runs 0>2, 1>2, 2>2 and then 3>2, so three waited retries are
            // made and the fourth Retryable result fails.
            if (retryMode_ == RetryMode::Limited) {
                if (retries > retryLimit_) return Failed;
                ++retries;
            }
            // Sleeps in slices of at most 100 ms so that stop_ is noticed quickly; a 250 ms delay
            // sleeps 100, 100 and then 50 ms.
            for (int waited = 0; waited < retryDelayMs_ && !stop_; waited += 100)
                std::this_thread::sleep_for(
                    std::chrono::milliseconds(std::min(100, retryDelayMs_ - waited)));
            continue;
        }
        // A response announcing Content-Length 0 counts as failure; the temporary file is never
        // opened.
        if (contentLength_ == 0) {
            connection_->close();
            return Failed;
        }
        if (!force_) {
            const auto time = fileTime(localPath_);
            // Without force, an existing file that has the server's time and the full size
            // (totalSize_ includes any resumed part) is kept, and the body is not read.
            if (time && *time == lastModified_ && fileSize(localPath_) == totalSize_) {
                connection_->close();
                return UpToDate;
            }
        }
        // The three start notifications go out once per Download, not again when a broken body is
        // asked for anew.
        if (!started) {
            notify(2);
            notify(1);
            notify(3);
            started = true;
        }
        // receiveBody returns -1 only when the connection broke in the middle of the body; any
        // other result ends the download.
        const int result = receiveBody(&repeats);
        if (result >= 0) return result;
        // The connection was lost in the body: ask again (resuming unless forced).
        if (++repeats > kMaxImmediateRepeats) return Failed;
    }
}

// Opens a fresh connection for each attempt and loops inside itself for send timeouts and
// redirects, so one call covers a whole redirect chain. The resume offset is taken from the
// temporary file's size before the request is built, so the Range header matches what is already
// on disk.
HttpDownload::Step HttpDownload::request(int* repeats) {
    for (;;) {
        resumeOffset_ = 0;
        contentLength_ = 0;
        headers_.clear();
        connection_->close();
        if (stop_) return Step::Stopped;
        if (const Step c = connectByMode(); c != Step::Ok) return c;

        if (!force_) {
            const int64_t size = fileSize(tempPath_);
            if (size > 0) resumeOffset_ = size;
        }
        const IoStatus sent = connection_->sendAll(buildRequest(), sendTimeoutMs_);
        if (sent == IoStatus::TimedOut) {
            // A send timeout is repeated at once, without the retry delay, and is limited by the
            // same kMaxImmediateRepeats counter that Download uses.
            if (++*repeats > kMaxImmediateRepeats) return Step::Failed;
            continue;
        }
        if (sent != IoStatus::Ok) return Step::Retryable;

        std::string line;
        // Header lines are gathered up to the blank line and joined with CR LF for interpretHead;
        // any read problem is retryable.
        for (;;) {
            if (connection_->readLine(&line, kMaxHeaderLine, receiveTimeoutMs_) != IoStatus::Ok)
                return Step::Retryable;
            if (line.empty()) break;
            headers_ += line + "\r\n";
            if (headers_.size() > kMaxHeaderBlock) return Step::Failed;
        }
        const HeadResult head = interpretHead(headers_, url_, std::time(nullptr));
        lastModified_ = head.lastModified;
        switch (head.outcome) {
            case HeadOutcome::Failed:
                return Step::Failed;
            case HeadOutcome::Retry:
                return Step::Retryable;
            case HeadOutcome::Redirect: {
                // redirects_ counts across the whole Download, and the next request's Referer
                // becomes the URL just left.
                if (++redirects_ > kMaxRedirects) return Step::Failed;
                const auto parts = parseUrl(head.newUrl);
                // No way down from https to plain text (credentials, content).
                if (!parts || (secure_ && !parts->secure)) return Step::Failed;
                referer_ = url_;
                url_ = head.newUrl;
                host_ = parts->host;
                port_ = parts->port;
                path_ = parts->path;
                secure_ = parts->secure;
                continue;
            }
            case HeadOutcome::Ok:
                break;
        }
        contentLength_ = head.contentLength;
        // A resume counts only when the server answers 206. For example, 4000 bytes on disk and a
        // 206 with Content-Length 6000 give totalSize_ 10000 and an appended file, while a 200
        // starts over from offset 0.
        if (resumeOffset_ > 0 && head.status == 206) {
            resumeAccepted_ = true;
            totalSize_ = contentLength_ + resumeOffset_;
        } else {
            resumeAccepted_ = false;
            resumeOffset_ = 0;
            totalSize_ = contentLength_;
        }
        return Step::Ok;
    }
}

// Connects to the proxy or to the server itself, then runs the proxy handshake, then TLS. TLS
// comes last because it must run end to end with the server through the tunnel or SOCKS relay. A
// plain HTTP proxy needs no handshake here: buildRequest addresses it with the full URL instead.
HttpDownload::Step HttpDownload::connectByMode() {
    const bool viaProxy = proxyMode_ != ProxyMode::Direct;
    const IoStatus connected = viaProxy
                                   ? connection_->connect(proxyHost_, proxyPort_, connectTimeoutMs_)
                                   : connection_->connect(host_, port_, connectTimeoutMs_);
    if (connected != IoStatus::Ok) return Step::Retryable;
    const ProxyCredentials auth{proxyAuth_, proxyUser_, proxyPassword_};
    // A handshake both sends and receives, so it gets the longer of the two timeouts.
    const int timeout = std::max(sendTimeoutMs_, receiveTimeoutMs_);
    HandshakeResult shake = HandshakeResult::Ok;
    switch (proxyMode_) {
        case ProxyMode::Direct:
            break;
        case ProxyMode::Http:
            if (secure_) {
                const Step tunnel = openTunnel(timeout);
                if (tunnel != Step::Ok) return tunnel;
            }
            break;
        case ProxyMode::Socks4:
            shake = socks4Connect(*connection_, host_, port_, auth, false, timeout);
            break;
        case ProxyMode::Socks4a:
            shake = socks4Connect(*connection_, host_, port_, auth, true, timeout);
            break;
        case ProxyMode::Socks5:
            shake = socks5Connect(*connection_, host_, port_, auth, timeout);
            break;
        // Any other mode value fails without a retry.
        default:
            return Step::Failed;
    }
    if (shake == HandshakeResult::Failed) return Step::Failed;
    if (shake != HandshakeResult::Ok) return Step::Retryable;
    // A server whose certificate is not trusted is not tried again.
    if (secure_ && connection_->startTls(host_, authorityFile_, timeout) != IoStatus::Ok)
        return Step::Failed;
    return Step::Ok;
}

// Asks an HTTP proxy to relay raw bytes to host:port, sending Basic proxy credentials when they
// are enabled. The status line must start with "HTTP/1." and carry 200 after the first space, as
// in "HTTP/1.1 200 Connection established". The proxy's header lines are read up to the blank line
// so that TLS starts on the first relayed byte. A non-200 answer fails without a retry, and so do
// 100 header lines without a blank one.
HttpDownload::Step HttpDownload::openTunnel(int timeoutMs) {
    const std::string target = host_ + ":" + std::to_string(port_);
    std::string r = "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n";
    if (proxyAuth_)
        r += "Proxy-Authorization: Basic " + basicCredentials(proxyUser_, proxyPassword_) + "\r\n";
    r += "\r\n";
    if (connection_->sendAll(r, timeoutMs) != IoStatus::Ok) return Step::Retryable;
    std::string line;
    if (connection_->readLine(&line, kMaxHeaderLine, timeoutMs) != IoStatus::Ok)
        return Step::Retryable;
    // "HTTP/1.x 200 ..." opens the tunnel; the proxy's header lines follow.
    const auto space = line.find(' ');
    const bool open = line.rfind("HTTP/1.", 0) == 0 && space != std::string::npos &&
                      line.compare(space + 1, 3, "200") == 0;
    for (int lines = 0; lines < 100; ++lines) {
        std::string header;
        if (connection_->readLine(&header, kMaxHeaderLine, timeoutMs) != IoStatus::Ok)
            return Step::Retryable;
        if (header.empty()) return open ? Step::Ok : Step::Failed;
    }
    return Step::Failed;
}

// Each request carries Connection: close because each attempt opens a new connection. A Range from
// resumeOffset_ asks for the rest of the file, for example "bytes=4000-".
std::string HttpDownload::buildRequest() const {
    // Through an HTTP proxy a plain request names the whole address; inside
    // a tunnel the proxy sees nothing of it.
    const bool forProxy = proxyMode_ == ProxyMode::Http && !secure_;
    std::string r = "GET " + (forProxy ? url_ : path_) + " HTTP/1.1\r\n";
    if (forProxy && proxyAuth_)
        r += "Proxy-Authorization: Basic " + basicCredentials(proxyUser_, proxyPassword_) + "\r\n";
    if (serverAuth_)
        r += "Authorization: Basic " + basicCredentials(serverUser_, serverPassword_) + "\r\n";
    r += "Host: " + host_ + "\r\n";
    r += "Accept: */*\r\nPragma: no-cache\r\nCache-Control: no-cache\r\n";
    r += "User-Agent: " + userAgent_ + "\r\n";
    if (!referer_.empty()) r += "Referer: " + referer_ + "\r\n";
    r += "Connection: close\r\n";
    if (resumeOffset_ > 0) r += "Range: bytes=" + std::to_string(resumeOffset_) + "-\r\n";
    r += "\r\n";
    return r;
}

// Writes the body into the temporary file, appending when the server accepted the resume and
// truncating otherwise. Returns Stopped, or Failed on a local error, and -1 when the connection
// breaks so that Download can ask again. Returns Done once the file has been renamed to localPath_
// and stamped with its time.
int HttpDownload::receiveBody(int* repeats) {
    std::FILE* file = std::fopen(tempPath_.c_str(), resumeAccepted_ ? "ab" : "wb");
    if (!file) {
        connection_->close();
        return Failed;
    }
    // A large file buffer: one write call per many pieces.
    std::vector<char> fileBuffer(256 * 1024);
    std::setvbuf(file, fileBuffer.data(), _IOFBF, fileBuffer.size());
    // Reads may take more than one piece at a time; each piece of at most
    // kBufferSize bytes is then written and reported on its own.
    std::vector<char> received(8 * Connection::kBufferSize);
    // bytesThisAttempt_ counts only this response's body against its Content-Length. resumeOffset_
    // grows as well, so notify reports all bytes on disk, including the resumed part.
    bytesThisAttempt_ = 0;
    while (bytesThisAttempt_ < contentLength_) {
        if (stop_) {
            std::fclose(file);
            connection_->close();
            return Stopped;
        }
        // Never past the announced length, however much the server sends.
        const auto want = static_cast<std::size_t>(std::min<int64_t>(
            static_cast<int64_t>(received.size()), contentLength_ - bytesThisAttempt_));
        // With Content-Length 100000, the first read asks for 81920 bytes and the next for at most
        // 18080.
        std::size_t got = 0;
        if (connection_->receiveSome(received.data(), want, &got, receiveTimeoutMs_) !=
                IoStatus::Ok ||
            got == 0) {
            // Closing the file flushes its buffer, so the next request's size check of the
            // temporary file sees every piece written and resumes after it.
            std::fclose(file);
            return -1;
        }
        // For example, 25000 bytes received are written as pieces of 10240, 10240 and 4520, each
        // followed by a progress report.
        for (std::size_t at = 0; at < got;) {
            const std::size_t piece = std::min(Connection::kBufferSize, got - at);
            if (std::fwrite(received.data() + at, 1, piece, file) != piece) {
                std::fclose(file);
                connection_->close();
                return Failed;
            }
            at += piece;
            bytesThisAttempt_ += static_cast<int64_t>(piece);
            resumeOffset_ += static_cast<int64_t>(piece);
            notify(3);
        }
        *repeats = 0;
    }
    // Buffered data is written out at fclose, so a failed close means the file may be short, and
    // the download fails.
    const bool flushed = std::fclose(file) == 0;
    connection_->close();
    if (!flushed) return Failed;
    std::error_code ec;
    // Any old file at localPath_ is removed first so that the rename can replace it; ec then
    // reflects only the rename.
    fs::remove(localPath_, ec);
    fs::rename(tempPath_, localPath_, ec);
    if (ec) return Failed;  // the body is complete but the file is not where it was asked for
    setFileTime(localPath_, lastModified_);
    return Done;
}

// Reports to the callback, when one is set, the given kind, the total and written sizes, and the
// last path segment as the file name, for example "a.zip" from a path ending in "/dir/a.zip".
void HttpDownload::notify(int kind) {
    if (!progress_) return;
    Progress p;
    p.kind = kind;
    p.totalSize = totalSize_;
    p.bytesWritten = resumeOffset_;
    const auto cut = path_.find_last_of("/\\");
    p.fileName = cut == std::string::npos ? path_ : path_.substr(cut + 1);
    progress_(p);
}

}  // namespace httpdownload
