// Reading a dataset answer of 1,000 rows of 8 columns.
#include <soapline/MyRong.h>

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Builds a SOAP answer with an inline schema of eight string columns, then a diffgram with `rows`
// Row elements whose values come from the row index: row 2 has UserTel 100002, ID 2 and InNetTime
// 6.
std::string answer(int rows) {
    const char* columns[] = {"UserTel",   "UserName",  "Sex", "Address",
                             "LoginType", "LoginTime", "ID",  "InNetTime"};
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
        "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
        "<GetSQLResponse xmlns=\"urn:zevi/\"><GetSQLResult>"
        "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"><xs:element "
        "name=\"Answer\"><xs:complexType>"
        "<xs:choice><xs:element name=\"Row\"><xs:complexType><xs:sequence>";
    for (const char* c : columns)
        xml += std::string("<xs:element name=\"") + c + "\" type=\"xs:string\"/>";
    xml +=
        "</xs:sequence></xs:complexType></xs:element></xs:choice></xs:complexType></xs:element></"
        "xs:schema>"
        "<diffgr:diffgram xmlns:diffgr=\"urn:zevi:diffgram\"><Answer>";
    for (int r = 0; r < rows; ++r) {
        xml += "<Row>";
        xml += "<UserTel>" + std::to_string(100000 + r) + "</UserTel>";
        xml += "<UserName>user" + std::to_string(r) + "</UserName>";
        // Sex holds a multi-byte UTF-8 value, so the reader also meets non-ASCII text.
        xml += "<Sex>\xE7\x94\xB7</Sex><Address>Some Street " + std::to_string(r) + "</Address>";
        xml += "<LoginType>PC</LoginType><LoginTime>2006-05-04T03:02:01.0000000+08:00</LoginTime>";
        xml += "<ID>" + std::to_string(r) + "</ID><InNetTime>" + std::to_string(r * 3) +
               "</InNetTime>";
        xml += "</Row>";
    }
    xml +=
        "</Answer></diffgr:diffgram></GetSQLResult></GetSQLResponse></soap:Body></soap:Envelope>";
    return xml;
}

void BM_ReadDataSet1000x8(benchmark::State& state) {
    // The document is built once, outside the timed loop, so only ReadAnswer and GetRecordCount
    // are measured.
    const std::string xml = answer(1000);
    soapline::MyRong call;
    for (auto _ : state) {
        call.ReadAnswer(xml);
        bool isDataSet = false;
        // A count other than 1000, or an answer not read as a dataset, marks the run as an error.
        if (call.GetRecordCount(&isDataSet) != 1000 || !isDataSet)
            state.SkipWithError("rows missing");
    }
    // Bytes processed equal iterations times document size, so the report shows read throughput.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * xml.size()));
}
BENCHMARK(BM_ReadDataSet1000x8)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
