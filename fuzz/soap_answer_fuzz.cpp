// SOAP answers and plain page answers as they come from the web service.
#include <soapline/CRunPagRong.h>
#include <soapline/MyRong.h>

#include <cstddef>
#include <cstdint>
#include <string>

// Both readers get the same text, first as a SOAP answer and then as a page answer; no result is
// checked, so only crashes and memory faults count.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string xml(reinterpret_cast<const char*>(data), size);
    soapline::MyRong call;
    call.ReadAnswer(xml);
    bool isDataSet = false;
    const int count = call.GetRecordCount(&isDataSet);
    soapline::StringArray row;
    // Rows are read for at most 50 records, so a large declared record count cannot make one input
    // run long.
    for (int i = 0; i < count && i < 50; ++i) call.GetOneRecord(i, row);
    (void)call.GetResult(false);
    (void)call.GetResult(true);

    soapline::CRunPagRong page;
    page.ReadPage(xml);
    for (int i = 0; i < page.GetOutCount(); ++i) (void)page.GetOneRecord(i);
    return 0;
}
