/*
 * Runs the flat function interface against a local SOAP test service. It checks that each
 * RunService replaces the state that the getters read, and that FreeWeb clears it.
 */
#include <soapline/FlatExports.h>

#include "SoapTestServer.h"

#include <gtest/gtest.h>

namespace {

using namespace soapline;

std::string answers(const std::string& method, const std::string&) {
    if (method == "Plain") return "<PlainResult>42</PlainResult>";
    return "<RowsResult>" + soaptest::dataSet({"A"}, "<Row><A>1</A></Row><Row><A>2</A></Row>") +
           "</RowsResult>";
}

TEST(FlatExports, ShareOneCallObjectUntilFreeWeb) {
    soaptest::SoapService service("/s", answers);
    const std::string url = service.url("/s");

    // Rows answers a two-row data set, so there is no plain result record and row 1 reads "2".
    ASSERT_TRUE(RunService(url, "urn:zevi/", "Rows", ""));
    bool isDataSet = false;
    EXPECT_EQ(GetReturnCount(&isDataSet), 2);
    EXPECT_TRUE(isDataSet);
    EXPECT_EQ(GetPostResult(), nullptr);
    StringArray row;
    EXPECT_TRUE(GetPostOneRecord(1, &row));
    EXPECT_EQ(row, StringArray{"2"});

    ASSERT_TRUE(RunService(url, "urn:zevi/", "Plain", ""));
    EXPECT_EQ(GetReturnCount(&isDataSet), 1);
    EXPECT_FALSE(isDataSet);
    ASSERT_NE(GetPostResult(), nullptr);
    EXPECT_EQ(GetPostResult()->values[0], StringArray{"42"});
    EXPECT_EQ(GetPostOtherResult(), nullptr);
    row = {"stale"};
    // A plain answer has no rows; the failed read clears the output array.
    EXPECT_FALSE(GetPostOneRecord(0, &row));
    EXPECT_TRUE(row.empty());

    // After FreeWeb, every getter reports nothing.
    FreeWeb();
    EXPECT_EQ(GetReturnCount(&isDataSet), 0);
    EXPECT_EQ(GetPostResult(), nullptr);
    EXPECT_EQ(GetPostOtherResult(), nullptr);
    EXPECT_FALSE(GetPostOneRecord(0, &row));
}

}  // namespace
