/*
 * Fetches an update list with CRunPagRong, downloads each named file into a folder beside the
 * executable, and reports progress on optional bar, status and list widgets. In each record, field
 * kUrlField holds the file's URL and kValueField a value handed back alongside it. Files are keyed
 * by the last part of their URL, so two URLs ending in the same name count as one file. Download
 * streams the body through PieceWriter, which creates the file once the server answers and
 * advances the bar once per 16384-byte piece.
 */
#include <soapline/CRunPagRong.h>
#include <soapline/CUpdateClass.h>

#include "HttpClient.h"

#include <platform/Gbk.h>
#include <platform/Tick.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>

namespace soapline {
namespace {

constexpr std::size_t kPiece = 16384;
constexpr std::size_t kUrlField = 1;
constexpr std::size_t kValueField = 3;

// First string of a record field, or empty when the field holds none.
std::string firstText(const PageRecordST& record, std::size_t field) {
    const StringArray& texts = record.values[field];
    return texts.empty() ? std::string() : texts.front();
}

// A name taken from a URL may only name a file inside the update folder.
bool isPlainFileName(const std::string& name) {
    // UrlFileName cuts at the last '/', so the name holds no '/'; this also rules out empty, "."
    // and ".." before the name is joined to the folder path.
    return !name.empty() && name != "." && name != "..";
}

bool containsFileName(const StringArray& urls, const std::string& fileName) {
    return std::any_of(urls.begin(), urls.end(),
                       [&](const std::string& u) { return UrlFileName(u) == fileName; });
}

// Writes the body to a file in pieces of kPiece bytes and moves the bar one
// step per piece. The file is made only once the server answers.
class PieceWriter {
public:
    PieceWriter(std::string path, UpdateProgressBar* bar) : path_(std::move(path)), bar_(bar) {}

    // The range is one step per full piece plus one: a length of 40000 gives 40000 / 16384 + 1 =
    // 3, and an unknown length (-1) gives 1.
    void start(long long length) {
        file_.emplace(path_, std::ios::binary | std::ios::trunc);
        rangeEnd_ =
            static_cast<int>((length > 0 ? length / static_cast<long long>(kPiece) : 0) + 1);
        if (bar_) bar_->SetRange(0, rangeEnd_);
    }
    bool add(const char* data, std::size_t size) {
        if (!file_ || !*file_) return false;
        while (size > 0) {
            // Bytes gather in piece_ until it holds exactly kPiece, then go to disk; a failed
            // write stops the transfer.
            const std::size_t take = std::min(size, kPiece - piece_.size());
            piece_.append(data, take);
            data += take;
            size -= take;
            if (piece_.size() == kPiece && !flush()) return false;
        }
        return true;
    }
    bool finish() {
        if (!file_ || !*file_) return false;
        if (!piece_.empty() && !flush()) return false;
        file_->close();
        // The bar ends at its range end, also when the length was unknown or wrong.
        if (bar_) bar_->SetPos(rangeEnd_);
        return !file_->fail();
    }

private:
    bool flush() {
        file_->write(piece_.data(), static_cast<std::streamsize>(piece_.size()));
        piece_.clear();
        ++pieces_;
        if (bar_) bar_->SetPos(pieces_);
        return static_cast<bool>(*file_);
    }

    std::string path_;
    UpdateProgressBar* bar_;
    std::optional<std::ofstream> file_;
    std::string piece_;
    int pieces_ = 0;
    int rangeEnd_ = 1;
};

}  // namespace

// Text after the last '/', or the whole URL when it has none: "a/b/c.zip" gives "c.zip".
std::string UrlFileName(const std::string& url) {
    const std::size_t slash = url.rfind('/');
    return slash == std::string::npos ? url : url.substr(slash + 1);
}

CUpdateClass::CUpdateClass() {
    SetPathName("UpdateFile");
}

const std::string& CUpdateClass::GetAppPath() {
    // Worked out once per process from /proc/self/exe; when that link can't be read, the current
    // folder "./" is used.
    static const std::string path = [] {
        std::error_code ec;
        const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (ec) return std::string("./");
        return exe.parent_path().string() + "/";
    }();
    return path;
}

void CUpdateClass::SetPathName(const std::string& name) {
    // Every download lands under this path, which is created right away.
    path_ = GetAppPath() + name + "/";
    CreatePath();
}

void CUpdateClass::CreatePath() {
    std::error_code ec;
    if (!std::filesystem::is_directory(path_, ec)) std::filesystem::create_directories(path_, ec);
}

bool CUpdateClass::HaveNewVer(const std::string& url, const std::string& body) {
    CRunPagRong page;
    if (!page.RunPage(url, body)) return false;
    const PageRecordST* first = page.GetOneRecord(0);
    // A new version exists when the first record has a non-empty URL field.
    return first && !firstText(*first, kUrlField).empty();
}

bool CUpdateClass::GetUpdateFile(const std::string& url, const std::string& body, StringArray& urls,
                                 StringArray& values) {
    urls.clear();
    values.clear();
    CRunPagRong page;
    if (!page.RunPage(url, body)) return false;
    for (int i = 0; i < page.GetOutCount(); ++i) {
        const PageRecordST& record = *page.GetOneRecord(i);
        const std::string fileUrl = firstText(record, kUrlField);
        // Skips a URL whose file name is already in the list, keeping urls and values in step.
        if (containsFileName(urls, UrlFileName(fileUrl))) continue;
        urls.push_back(fileUrl);
        values.push_back(firstText(record, kValueField));
    }
    return true;
}

bool CUpdateClass::PostUpdate(const std::string& url, const std::string& body,
                              UpdateProgressBar* bar, UpdateStatusText* status, UpdateListBox* list,
                              StringArray* fileNames, StringArray* values) {
    if (fileNames) fileNames->clear();
    if (values) values->clear();
    CRunPagRong page;
    if (!page.RunPage(url, body)) return false;

    StringArray names;
    StringArray queue;
    // The queue is filled only here, so when list is null nothing is downloaded; this is what lets
    // RemoveFirst below use list without a check.
    if (list) {
        list->Clear();
        for (int i = 0; i < page.GetOutCount(); ++i) {
            const PageRecordST& record = *page.GetOneRecord(i);
            const std::string fileUrl = firstText(record, kUrlField);
            const std::string name = UrlFileName(fileUrl);
            if (std::find(names.begin(), names.end(), name) != names.end()) continue;
            list->Add(name);
            names.push_back(name);
            queue.push_back(fileUrl);
            if (values) values->push_back(firstText(record, kValueField));
        }
    }
    if (fileNames) *fileNames = names;

    for (const std::string& fileUrl : queue) {
        const std::string name = UrlFileName(fileUrl);
        if (status) status->SetText(platform::gbk::fromUtf8("正在下载文件:") + name);
        // Stops at the first bad name or failed download; files already fetched stay on disk and
        // stay removed from the list.
        if (!isPlainFileName(name) || !Download(fileUrl, path_ + name, bar)) return false;
        list->RemoveFirst();
    }
    if (status) status->SetText(platform::gbk::fromUtf8("更新完毕"));
    return true;
}

bool CUpdateClass::Download(const std::string& url, const std::string& localPath,
                            UpdateProgressBar* bar) {
    http::Call call;
    call.url = url;
    call.headers = {"Accept: */*", "Cache-Control: no-cache", "Pragma: no-cache"};
    // The tick count makes the agent string differ from call to call.
    call.userAgent = "Agent" + std::to_string(platform::tickCount());
    PieceWriter writer(localPath, bar);
    const bool ok = http::download(
        call, [&](long long length) { writer.start(length); },
        [&](const char* data, std::size_t size) { return writer.add(data, size); });
    // finish runs first so the file is closed even when the transfer failed; a download that never
    // gets an answer never creates the file.
    return writer.finish() && ok;
}

}  // namespace soapline
