/*
 * Exposes MyRong and CUpdateClass as plain functions. All SOAP calls share one MyRong, so the Get
 * functions read what the last RunService left until the next RunService or FreeWeb, and calls
 * from several threads share that state.
 */
#include <soapline/FlatExports.h>
#include <soapline/MyRong.h>

namespace soapline {
namespace {

// The one object of the flat exports, built when the library loads.
MyRong sharedCall;

}  // namespace

bool RunService(std::string url, std::string nameSpace, std::string method, std::string paramXml) {
    return sharedCall.RunFunc(url, nameSpace, method, paramXml);
}

int GetReturnCount(bool* isDataSet) {
    return sharedCall.GetRecordCount(isDataSet);
}

const ReturnRecord* GetPostResult() {
    return sharedCall.GetResult(false);
}

const ReturnRecord* GetPostOtherResult() {
    return sharedCall.GetResult(true);
}

bool GetPostOneRecord(int index, StringArray* values) {
    StringArray scratch;
    // A null values pointer still runs the lookup, into a throwaway list.
    return sharedCall.GetOneRecord(index, values ? *values : scratch);
}

void FreeWeb() {
    // Drops rows and both results; field names stay until the next RunService.
    sharedCall.RemoveOut(0);
}

bool HaveNew(const char* url, const char* body) {
    CUpdateClass update;
    // Null pointers become empty strings; each call builds a CUpdateClass, which creates the
    // update folder.
    return update.HaveNewVer(url ? url : "", body ? body : "");
}

bool GetNewFile(std::string url, std::string body, UpdateProgressBar* bar, UpdateStatusText* status,
                UpdateListBox* list, StringArray* fileNames, StringArray* values) {
    CUpdateClass update;
    return update.PostUpdate(url, body, bar, status, list, fileNames, values);
}

}  // namespace soapline
