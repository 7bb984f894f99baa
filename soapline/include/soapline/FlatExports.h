#pragma once
// Plain functions over one library-wide MyRong (built when the library loads)
// and over a fresh CUpdateClass per update call. The SOAP functions share
// that object: use them from one thread.

#include <soapline/CUpdateClass.h>
#include <soapline/Records.h>

#include <string>

namespace soapline {

bool RunService(std::string url, std::string nameSpace, std::string method, std::string paramXml);
int GetReturnCount(bool* isDataSet);
const ReturnRecord* GetPostResult();
const ReturnRecord* GetPostOtherResult();
bool GetPostOneRecord(int index, StringArray* values);
void FreeWeb();

bool HaveNew(const char* url, const char* body);
bool GetNewFile(std::string url, std::string body, UpdateProgressBar* bar, UpdateStatusText* status,
                UpdateListBox* list, StringArray* fileNames, StringArray* values);

}  // namespace soapline
