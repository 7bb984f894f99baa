/*
 * Tests the service-call handles against a local SOAP service that unpacks every ParamData it
 * receives with tamp::UnYaData. The tests check that a packed block arrives byte for byte, on one
 * line and with its packed length. They also check that results and rows are read only through a
 * live handle, and that failed calls give no handle. Closed, null, foreign or made-up handles are
 * refused without touching their objects.
 */
#include <callgate/callgate.h>

#include "SoapTestServer.h"

#include <soapline/CBase64.h>
#include <tamp/tamp.h>

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>

namespace {

using namespace callgate;
using soapline::StringArray;

// A service that unpacks every parameter block it receives.
class PackedService {
public:
    PackedService()
        : service("/VovuZorive.asmx", [this](const std::string& method, const std::string& body) {
              return answer(method, body);
          }) {}

    std::string url() const { return service.url("/VovuZorive.asmx"); }
    std::vector<std::uint8_t> lastBlock() {
        std::lock_guard lock(mutex);
        return block;
    }
    std::string lastLengthText() {
        std::lock_guard lock(mutex);
        return lengthText;
    }

    soaptest::SoapService service;

private:
    // Every request is unpacked, even one with no ParamData; the last block and length text are
    // kept for the test to compare.
    std::string answer(const std::string& method, const std::string& body) {
        const std::string data = soaptest::element(body, "ParamData");
        const auto packed = soapline::CBase64::Decode(data);
        {
            std::lock_guard lock(mutex);
            lengthText = soaptest::element(body, "ParamDataLength");
            // 4096 bytes is the room for the unpacked block; unpacked gives the size actually
            // written, and the block is cut to that size.
            block.assign(4096, 0);
            std::size_t unpacked = 0;
            tamp::UnYaData(packed.data(), packed.size(), block.data(), block.size(), &unpacked);
            block.resize(unpacked);
        }
        // GetSQL answers with a one-row data set; any other method answers with the plain result
        // "done" plus a rows element that comes back as the other result.
        if (method == "GetSQL")
            return "<GetSQLResult>" +
                   soaptest::dataSet({"UserTel", "UserName"},
                                     "<Row><UserTel>1001</UserTel><UserName>amy</UserName></Row>") +
                   "</GetSQLResult>";
        return "<" + method + "Result>done</" + method + "Result><rows>1</rows>";
    }

    std::mutex mutex;
    std::vector<std::uint8_t> block;
    std::string lengthText;
};

// Builds a zeroed 491-byte block with a one-byte mark at offset 0 and text at offsets 1, 21 and
// 41; the query must fit in the 450 bytes from offset 41.
std::vector<std::uint8_t> parameterBlock(char mark, const std::string& query) {
    std::vector<std::uint8_t> block(491, 0);
    block[0] = static_cast<std::uint8_t>(mark);
    std::memcpy(&block[1], "svc", 3);
    std::memcpy(&block[21], "pw12", 4);
    std::memcpy(&block[41], query.data(), query.size());
    return block;
}

TEST(ServiceCalls, PackedBlockArrivesByteForByteAndRowsReadThroughTheHandle) {
    PackedService web;
    const auto block =
        parameterBlock('}', "select UserTel,UserName from UserBase where UserTel='1001'");
    ServiceHandle h = Run_MiService(web.url(), "urn:zevi/", "GetSQL", block.data(), block.size());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(web.lastBlock(), block);

    // The length sent is the packed length, and the text carries no line break.
    const auto calls = web.service.calls();
    ASSERT_EQ(calls.size(), 1u);
    const std::string data = soaptest::element(calls[0].body, "ParamData");
    // The Base64 text must stay on one line, which the line length given to Encode ensures.
    EXPECT_EQ(data.find_first_of("\r\n"), std::string::npos);
    // ParamDataLength carries the packed size, that is the Base64-decoded size, not the 491 bytes
    // of the block.
    EXPECT_EQ(web.lastLengthText(), std::to_string(soapline::CBase64::Decode(data).size()));
    EXPECT_EQ(tamp::pack(block), soapline::CBase64::Decode(data));
    EXPECT_NE(calls[0].body.find("<GetSQL xmlns='urn:zevi/'><ParamData>"), std::string::npos);
    EXPECT_NE(calls[0].body.find("</ParamDataLength></GetSQL>"), std::string::npos);

    bool isDataSet = false;
    EXPECT_EQ(Get_ReturnCount(h, &isDataSet), 1);
    EXPECT_TRUE(isDataSet);
    StringArray row;
    EXPECT_TRUE(Get_PostOneRecord(h, 0, &row));
    EXPECT_EQ(row, (StringArray{"1001", "amy"}));
    // A data-set answer has no plain result.
    EXPECT_EQ(Get_PostResult(h), nullptr);
    EXPECT_TRUE(Close_Service(h));
}

TEST(ServiceCalls, PlainResultAndOutputThroughTheHandleUntilFreeWeb) {
    PackedService web;
    const auto block = parameterBlock('{', "update UserBase set UserName='x' where UserTel='1001'");
    ServiceHandle h = Run_MiService(web.url(), "urn:zevi", "PutSQL", block.data(), block.size());
    ASSERT_NE(h, nullptr);
    // The namespace is given here without its trailing slash, yet the action still reads
    // "urn:zevi/PutSQL".
    EXPECT_EQ(web.service.calls().at(0).action, "urn:zevi/PutSQL");
    ASSERT_NE(Get_PostResult(h), nullptr);
    EXPECT_EQ(Get_PostResult(h)->values[0], StringArray{"done"});
    ASSERT_NE(Get_PostOtherResult(h), nullptr);
    EXPECT_EQ(Get_PostOtherResult(h)->values[0], StringArray{"1"});

    // After Free_Web the handle yields no count and no results, but it is still live and
    // Close_Service succeeds.
    Free_Web(h);
    bool isDataSet = true;
    EXPECT_EQ(Get_ReturnCount(h, &isDataSet), 0);
    EXPECT_EQ(Get_PostResult(h), nullptr);
    EXPECT_EQ(Get_PostOtherResult(h), nullptr);
    EXPECT_TRUE(Close_Service(h));

    ServiceHandle plain = Run_Service(web.url(), "urn:zevi/", "Echo", "<x>1</x>");
    ASSERT_NE(plain, nullptr);
    EXPECT_NE(web.service.calls().back().body.find("<Echo xmlns='urn:zevi/'><x>1</x></Echo>"),
              std::string::npos);
    EXPECT_TRUE(Close_Service(plain));
}

TEST(ServiceCalls, FailedCallsGiveNoHandle) {
    PackedService web;
    const auto block = parameterBlock('}', "q");
    // A path the service does not serve, a port with no listener, a null block and a zero length
    // each give no handle.
    EXPECT_EQ(Run_MiService(web.service.url("/missing.asmx"), "urn:zevi/", "GetSQL", block.data(),
                            block.size()),
              nullptr);
    EXPECT_EQ(Run_Service("http://127.0.0.1:1/", "urn:zevi/", "GetSQL", ""), nullptr);
    EXPECT_EQ(Run_MiService(web.url(), "urn:zevi/", "GetSQL", nullptr, 5), nullptr);
    EXPECT_EQ(Run_MiService(web.url(), "urn:zevi/", "GetSQL", block.data(), 0), nullptr);
}

TEST(ServiceCalls, HandlesNotHandedOutOrAlreadyClosedAreRefused) {
    PackedService web;
    ServiceHandle closed = Run_Service(web.url(), "urn:zevi/", "Echo", "");
    ASSERT_NE(closed, nullptr);
    ASSERT_TRUE(Close_Service(closed));

    soapline::MyRong foreign;
    ASSERT_TRUE(foreign.RunFunc(web.url(), "urn:zevi/", "Echo", ""));
    // A null pointer, a closed handle, a MyRong the library never handed out and a made-up address
    // are each refused by every function.
    for (ServiceHandle bad : {ServiceHandle{nullptr}, closed, &foreign,
                              reinterpret_cast<ServiceHandle>(std::uintptr_t{0x1000})}) {
        bool isDataSet = true;
        EXPECT_EQ(Get_ReturnCount(bad, &isDataSet), 0);
        EXPECT_FALSE(isDataSet);
        EXPECT_EQ(Get_PostResult(bad), nullptr);
        EXPECT_EQ(Get_PostOtherResult(bad), nullptr);
        StringArray row;
        EXPECT_FALSE(Get_PostOneRecord(bad, 0, &row));
        Free_Web(bad);
        EXPECT_FALSE(Close_Service(bad));
    }
    // Free_Web must not have emptied the foreign object's results.
    EXPECT_NE(foreign.GetResult(false), nullptr) << "Free_Web left a foreign object alone";
}

}  // namespace
