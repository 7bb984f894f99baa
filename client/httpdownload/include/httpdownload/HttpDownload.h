#pragma once
// Fetches one http:// URL into one local file over its own HTTP/1.1
// connection: the body goes to "<local>.down" and is renamed when complete;
// redirects are followed, a partial ".down" file is resumed with a Range
// request, an up-to-date local file is left alone, and the server may be
// reached directly, through an HTTP proxy or through SOCKS 4, 4a or 5.
// Download runs on the caller's thread; only stop() may be called from another.

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

namespace httpdownload {

enum class ProxyMode { Direct = 0, Http = 1, Socks4 = 3, Socks4a = 4, Socks5 = 5 };
enum class RetryMode { None = 0, Limited = 1, Unlimited = 2 };

// One progress notification: kind 2, 1 and 3 once when the body starts, then
// kind 3 after every piece written.
struct Progress {
    int kind = 0;
    int64_t totalSize = 0;
    int64_t bytesWritten = 0;
    std::string fileName;  // the last segment of the object path
};

class Connection;

class HttpDownload {
public:
    enum Result { Done = 0, UpToDate = 1, Stopped = 2, Failed = 3 };

    static constexpr int kMaxRedirects = 10;
    // Requests repeated at once (lost body, send time-out, 5xx after a
    // time-out) without a single new body byte before giving up.
    static constexpr int kMaxImmediateRepeats = 10;

    HttpDownload();
    ~HttpDownload();
    HttpDownload(const HttpDownload&) = delete;
    HttpDownload& operator=(const HttpDownload&) = delete;

    int Download(const std::string& url, const std::string& localPath, bool force);
    void stop() { stop_ = true; }

    // Settings; every one keeps its default until set.
    void setProxy(ProxyMode mode, const std::string& host, uint16_t port);
    void setProxyAuth(bool enabled, const std::string& user, const std::string& password);
    void setServerAuth(bool enabled, const std::string& user, const std::string& password);
    void setRetry(RetryMode mode, int delayMs, int limit);
    void setTimeouts(int connectMs, int receiveMs, int sendMs);
    void setUserAgent(const std::string& agent) { userAgent_ = agent; }
    void setReferer(const std::string& referer) { referer_ = referer; }
    // https addresses: authorities (PEM) trusted besides the system's store.
    void setAuthorityFile(const std::string& pemFile) { authorityFile_ = pemFile; }
    void setProgress(std::function<void(const Progress&)> callback) {
        progress_ = std::move(callback);
    }

    // State after (or during) a download.
    const std::string& url() const { return url_; }
    const std::string& referer() const { return referer_; }
    const std::string& responseHeaders() const { return headers_; }
    int64_t totalSize() const { return totalSize_; }
    int64_t resumeOffset() const { return resumeOffset_; }
    bool resumeAccepted() const { return resumeAccepted_; }
    int64_t contentLength() const { return contentLength_; }
    std::time_t lastModified() const { return lastModified_; }

private:
    enum class Step { Ok, Retryable, Stopped, Failed };
    Step request(int* immediateRepeats);
    Step connectByMode();
    // Asks an HTTP proxy for a tunnel to host:port (for TLS through it).
    Step openTunnel(int timeoutMs);
    std::string buildRequest() const;
    // Done, Failed or Stopped; -1 when the connection ended before the body.
    int receiveBody(int* repeats);
    void notify(int kind);

    std::atomic<bool> stop_{false};
    std::string url_, localPath_, tempPath_, referer_, headers_;
    std::string userAgent_ = "HttpDownload/2.0";
    bool force_ = false;
    int64_t totalSize_ = 0, resumeOffset_ = 0, contentLength_ = 0, bytesThisAttempt_ = 0;
    bool resumeAccepted_ = false;
    int redirects_ = 0;
    std::time_t lastModified_ = 0;
    int connectTimeoutMs_ = 10000, receiveTimeoutMs_ = 10000, sendTimeoutMs_ = 10000;
    RetryMode retryMode_ = RetryMode::None;
    int retryDelayMs_ = 0, retryLimit_ = 0;
    std::function<void(const Progress&)> progress_;
    bool serverAuth_ = false;
    std::string serverUser_, serverPassword_;
    ProxyMode proxyMode_ = ProxyMode::Direct;
    std::string proxyHost_;
    uint16_t proxyPort_ = 0;
    bool proxyAuth_ = false;
    std::string proxyUser_, proxyPassword_;
    std::string host_, path_;
    uint16_t port_ = 80;
    bool secure_ = false;  // https: TLS to the server, through any proxy
    std::string authorityFile_;
    std::unique_ptr<Connection> connection_;
};

}  // namespace httpdownload
