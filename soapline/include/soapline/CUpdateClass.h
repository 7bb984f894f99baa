#pragma once
// Update checker: asks an update service for news, reads its list of files
// and downloads them into the update folder beside the program, reporting
// progress to controls the caller implements.

#include <soapline/Records.h>

#include <string>

namespace soapline {

class UpdateProgressBar {
public:
    virtual ~UpdateProgressBar() = default;
    virtual void SetRange(int low, int high) = 0;
    virtual void SetPos(int position) = 0;
};

class UpdateStatusText {
public:
    virtual ~UpdateStatusText() = default;
    virtual void SetText(const std::string& text) = 0;  // GBK
};

class UpdateListBox {
public:
    virtual ~UpdateListBox() = default;
    virtual void Clear() = 0;
    virtual void Add(const std::string& item) = 0;
    virtual void RemoveFirst() = 0;
};

class CUpdateClass {
public:
    // Uses the folder "UpdateFile" beside the program.
    CUpdateClass();

    bool HaveNewVer(const std::string& url, const std::string& body);
    bool GetUpdateFile(const std::string& url, const std::string& body, StringArray& urls,
                       StringArray& values);
    // Any control or array may be null.
    bool PostUpdate(const std::string& url, const std::string& body, UpdateProgressBar* bar,
                    UpdateStatusText* status, UpdateListBox* list, StringArray* fileNames,
                    StringArray* values);

    // Update folder = program folder + name + "/"; creates it.
    void SetPathName(const std::string& name);
    void CreatePath();
    const std::string& PathName() const { return path_; }
    // The program's folder, ending in "/"; computed once per process.
    static const std::string& GetAppPath();

private:
    bool Download(const std::string& url, const std::string& localPath, UpdateProgressBar* bar);

    std::string path_;
};

// The file name of a URL: its text after the last "/".
std::string UrlFileName(const std::string& url);

}  // namespace soapline
