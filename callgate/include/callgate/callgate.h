#pragma once
// The client's door to the web service: one result handle per call, packed
// parameter blocks, and file transfer through the service's file methods.

#include <soapline/MyRong.h>
#include <soapline/Records.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace callgate {

// A call handle: the caller's until Close_Service. Every function taking one
// checks that this library handed it out and has not closed it yet; any
// other value gives 0, none or false and does nothing.
using ServiceHandle = soapline::MyRong*;

// Packs the block, wraps it in Base64 and calls the method with
// "<ParamData>...</ParamData><ParamDataLength>...</ParamDataLength>".
ServiceHandle Run_MiService(const std::string& url, const std::string& nameSpace,
                            const std::string& method, const std::uint8_t* block,
                            std::size_t length);
ServiceHandle Run_Service(const std::string& url, const std::string& nameSpace,
                          const std::string& method, const std::string& paramXml);

int Get_ReturnCount(ServiceHandle handle, bool* isDataSet);
const soapline::ReturnRecord* Get_PostResult(ServiceHandle handle);
const soapline::ReturnRecord* Get_PostOtherResult(ServiceHandle handle);
bool Get_PostOneRecord(ServiceHandle handle, int index, soapline::StringArray* values);
void Free_Web(ServiceHandle handle);
bool Close_Service(ServiceHandle handle);

// Progress of a transfer: kind, the context given when it was opened, the
// percentage as decimal text, and 0.
using ProgressCallback =
    std::function<void(int kind, void* context, const char* percent, int reserved)>;

// The namespace of the file methods: an http URI ending in "/" (a setting).
void SetFileServiceNamespace(const std::string& nameSpace);
std::string FileServiceNamespace();

class CUrlFile;

// The transfer runs inside the call; the object only serves Close_Url.
// chunkSize -1 moves the whole file at once.
CUrlFile* OpenUp_UrlFile(const std::string& url, const std::string& localPath,
                         const std::string& remoteName, ProgressCallback callback, void* context,
                         int chunkSize);
CUrlFile* OpenDown_UrlFile(const std::string& url, const std::string& localPath,
                           const std::string& remoteName, ProgressCallback callback, void* context,
                           int chunkSize);
void Close_Url(CUrlFile* transfer);

}  // namespace callgate
