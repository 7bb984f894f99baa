/*
 * Drives MyRong against a local SOAP test service whose answers depend on the method name. The
 * server tests check the exact request sent, plain results, output parameters, data-set rows and a
 * failed call that keeps earlier results. The MyRongAnswer tests give envelopes straight to
 * ReadAnswer. They check how the response element is split into result and other record, the limit
 * of thirty elements, deep nesting and a schema that yields no names.
 */
#include <soapline/MyRong.h>

#include "SoapTestServer.h"

#include <platform/Gbk.h>

#include <gtest/gtest.h>

namespace {

using soapline::MyRong;
using soapline::ReturnRecord;
using soapline::StringArray;
using soaptest::dataSet;

// Plain returns one text result, and WithOut returns a result plus the output count. Rows returns
// a data set with four schema columns. Its first row has only B, its second has a +08:00 date, and
// its third has a +09:00 date and an element not in the schema. Any other method answers empty.
std::string answers(const std::string& method, const std::string&) {
    if (method == "Plain") return "<PlainResult>42</PlainResult>";
    if (method == "WithOut") return "<WithOutResult>ok</WithOutResult><count>7</count>";
    if (method == "Rows")
        return "<RowsResult>" +
               dataSet(
                   {"A", "B", "C", "When"},
                   "<Row diffgr:id=\"Row1\"><B>b1</B></Row>"
                   "<Row><A>a2</A><B>名字</B><C>c2</C><When>2006-05-04T03:02:01.0000000+08:00</"
                   "When></Row>"
                   "<Row><When>2006-05-04T03:02:01.0000000+09:00</When><Extra>x</Extra></Row>") +
               "</RowsResult>";
    return "";
}

class MyRongTest : public ::testing::Test {
protected:
    // Each test gets a new service at /svc.asmx.
    MyRongTest() : service("/svc.asmx", answers) {}
    std::string url() const { return service.url("/svc.asmx"); }
    soaptest::SoapService service;
};

TEST_F(MyRongTest, EnvelopeHeadersAndTargetAreExact) {
    MyRong call;
    // The parameters are given in GBK, yet the expected body holds UTF-8, so RunFunc converts them
    // before sending.
    const std::string params = "<q>" + platform::gbk::fromUtf8("查找") + "</q>";
    ASSERT_TRUE(call.RunFunc(url(), "urn:x/", "Plain", params));
    // Without a trailing slash the action is still "urn:x/Plain", so the slash is added only when
    // missing.
    ASSERT_TRUE(call.RunFunc(url(), "urn:x", "Plain", "<p>1</p>"));
    const auto calls = service.calls();
    ASSERT_EQ(calls.size(), 2u);
    // The method name also travels as the methodname query.
    EXPECT_EQ(calls[0].target, "/svc.asmx?methodname=Plain");
    EXPECT_EQ(calls[0].contentType, "text/xml;charset=utf-8");
    EXPECT_EQ(calls[0].action, "urn:x/Plain");
    EXPECT_EQ(calls[1].action, "urn:x/Plain");
    EXPECT_EQ(calls[0].body,
              "<?xml version='1.0' encoding='utf-8'?>"
              "<soap:Envelope xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' "
              "xmlns:xsd='http://www.w3.org/2001/XMLSchema' "
              "xmlns:soap='http://schemas.xmlsoap.org/soap/envelope/'>"
              "<soap:Body><Plain xmlns='urn:x/'><q>查找</q></Plain></soap:Body></soap:Envelope>");
}

TEST_F(MyRongTest, PlainResultIsOneRecordWithItsText) {
    MyRong call;
    ASSERT_TRUE(call.RunFunc(url(), "urn:zevi/", "Plain", ""));
    bool isDataSet = true;
    EXPECT_EQ(call.GetRecordCount(&isDataSet), 1);
    EXPECT_FALSE(isDataSet);
    const ReturnRecord* result = call.GetResult(false);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->count, 1);
    EXPECT_EQ(result->values[0], StringArray{"42"});
    // There is no output besides the result, so there is no other record.
    EXPECT_EQ(call.GetResult(true), nullptr);
    StringArray row{"stale"};
    // A plain result has no rows, and the failed read clears row.
    EXPECT_FALSE(call.GetOneRecord(0, row));
    EXPECT_TRUE(row.empty());
}

TEST_F(MyRongTest, OutputParameterBesidesTheResultIsTheOtherRecord) {
    MyRong call;
    ASSERT_TRUE(call.RunFunc(url(), "urn:zevi/", "WithOut", ""));
    EXPECT_EQ(call.GetResult(false)->values[0], StringArray{"ok"});
    const ReturnRecord* other = call.GetResult(true);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->count, 1);
    EXPECT_EQ(other->values[0], StringArray{"7"});
    StringArray names;
    // The other record's field names are the element names of the outputs.
    EXPECT_TRUE(call.GetOtherFieldName(names));
    EXPECT_EQ(names, StringArray{"count"});
}

TEST_F(MyRongTest, DataSetRowsFollowTheSchemaWithNullDefaultsAndTheDateCut) {
    MyRong call;
    ASSERT_TRUE(call.RunFunc(url(), "urn:zevi/", "Rows", ""));
    bool isDataSet = false;
    ASSERT_EQ(call.GetRecordCount(&isDataSet), 3);
    EXPECT_TRUE(isDataSet);
    EXPECT_EQ(call.GetResult(false), nullptr);
    StringArray names;
    call.GetFieldName(names);
    EXPECT_EQ(names, (StringArray{"A", "B", "C", "When"}));
    // Looks up a column index by exact name; case matters, and an absent name gives -1.
    EXPECT_EQ(call.GetColWei("When"), 3);
    EXPECT_EQ(call.GetColWei("when"), -1);

    StringArray row;
    ASSERT_TRUE(call.GetOneRecord(0, row));
    // Fields missing from a row read "NULL"; the diffgr:id attribute does not change the row.
    EXPECT_EQ(row, (StringArray{"NULL", "b1", "NULL", "NULL"}));
    ASSERT_TRUE(call.GetOneRecord(1, row));
    EXPECT_EQ(row,
              (StringArray{"a2", platform::gbk::fromUtf8("名字"), "c2", "2006-05-04 03:02:01"}));
    ASSERT_TRUE(call.GetOneRecord(2, row));
    EXPECT_EQ(row, (StringArray{"NULL", "NULL", "NULL", "2006-05-04T03:02:01.0000000+09:00"}));
    // An index past the last row fails and clears row, and so does -1.
    EXPECT_FALSE(call.GetOneRecord(3, row));
    EXPECT_TRUE(row.empty());
    EXPECT_FALSE(call.GetOneRecord(-1, row));
}

TEST_F(MyRongTest, FailedCallKeepsThePreviousResults) {
    MyRong call;
    ASSERT_TRUE(call.RunFunc(url(), "urn:zevi/", "Plain", ""));
    // A 404 and a refused connection both fail without replacing the first call's result.
    EXPECT_FALSE(call.RunFunc(service.url("/missing"), "urn:zevi/", "Plain", ""));  // status 404
    EXPECT_FALSE(call.RunFunc("http://127.0.0.1:1/", "urn:zevi/", "Plain", ""));
    ASSERT_NE(call.GetResult(false), nullptr);
    EXPECT_EQ(call.GetResult(false)->values[0], StringArray{"42"});
}

// Answers read without a server: how the response element is split.
TEST(MyRongAnswer, SplitsTheResponseElement) {
    // Puts inner inside soapAnswer's envelope for method M.
    const auto envelope = [](const std::string& inner) { return soaptest::soapAnswer("M", inner); };
    struct Case {
        const char* what;
        std::string xml;
        int count;                       // GetRecordCount
        std::vector<StringArray> main;   // arrays of the result
        std::vector<StringArray> other;  // arrays of the other record
    } cases[] = {
        {"text result", envelope("<R>5</R>"), 1, {{"5"}}, {}},
        {"empty result element", envelope("<R/>"), 1, {{""}}, {}},
        {"result with elements",
         envelope("<R><a>1</a><b><c>2</c><d>3</d></b></R>"),
         1,
         {{"1"}, {"2", "3"}},
         {}},
        {"two outputs, empty first", envelope("<R/><o>9</o>"), 1, {{""}}, {{"9"}}},
        {"no response children", envelope(""), 0, {}, {}},
        {"no body children", "<Envelope><Body/></Envelope>", 0, {}, {}},
        {"not XML", "<<<", 0, {}, {}},
    };
    for (const Case& c : cases) {
        MyRong call;
        call.ReadAnswer(c.xml);
        EXPECT_EQ(call.GetRecordCount(nullptr), c.count) << c.what;
        const ReturnRecord* main = call.GetResult(false);
        ASSERT_EQ(main != nullptr, !c.main.empty()) << c.what;
        if (main) {
            ASSERT_EQ(main->count, static_cast<int>(c.main.size())) << c.what;
            for (std::size_t i = 0; i < c.main.size(); ++i)
                EXPECT_EQ(main->values[i], c.main[i]) << c.what;
        }
        const ReturnRecord* other = call.GetResult(true);
        ASSERT_EQ(other != nullptr, !c.other.empty()) << c.what;
        if (other) {
            EXPECT_EQ(other->values[0], c.other[0]) << c.what;
        }
    }
}

// R has 45 children and 41 outputs follow it. Both records stop at thirty, and the other record
// starts with "first".
TEST(MyRongAnswer, ElementsBeyondThirtyAreDropped) {
    std::string inner = "<R>";
    for (int i = 0; i < 45; ++i) inner += "<v>" + std::to_string(i) + "</v>";
    inner += "</R>";
    std::string outputs;
    for (int i = 0; i < 40; ++i)
        outputs += "<o" + std::to_string(i) + ">x</o" + std::to_string(i) + ">";
    MyRong call;
    call.ReadAnswer(soaptest::soapAnswer("M", inner + "<first/>" + outputs));
    // With several outputs the first one's children are the result.
    ASSERT_NE(call.GetResult(false), nullptr);
    EXPECT_EQ(call.GetResult(false)->count, 30);
    EXPECT_EQ(call.GetResult(false)->values[29], StringArray{"29"});
    ASSERT_NE(call.GetResult(true), nullptr);
    EXPECT_EQ(call.GetResult(true)->count, 30);
    StringArray names;
    call.GetOtherFieldName(names);
    EXPECT_EQ(names.size(), 30u);
    EXPECT_EQ(names.front(), "first");
}

// Two hundred thousand levels deep; the texts of the two children of R are still read as two
// values.
TEST(MyRongAnswer, DeeplyNestedTextIsReadWithoutExhaustingTheStack) {
    std::string deep;
    for (int i = 0; i < 200000; ++i) deep += "<n>";
    deep += "x";
    for (int i = 0; i < 200000; ++i) deep += "</n>";
    MyRong call;
    call.ReadAnswer(soaptest::soapAnswer("M", "<R>" + deep + "<m>y</m></R>"));
    ASSERT_NE(call.GetResult(false), nullptr);
    EXPECT_EQ(call.GetResult(false)->values[0], StringArray{"x"});
    EXPECT_EQ(call.GetResult(false)->values[1], StringArray{"y"});
}

// The schema is too shallow to give column names. The diffgram still yields one row, which reads
// as empty.
TEST(MyRongAnswer, SchemaWithMissingLevelsGivesNoNames) {
    MyRong call;
    call.ReadAnswer(soaptest::soapAnswer(
        "M",
        "<R><xs:schema xmlns:xs=\"urn:s\"><xs:element name=\"X\"/></xs:schema>"
        "<diffgr:diffgram "
        "xmlns:diffgr=\"urn:d\"><D><Row><X>1</X></Row></D></diffgr:diffgram></R>"));
    bool isDataSet = false;
    EXPECT_EQ(call.GetRecordCount(&isDataSet), 1);
    EXPECT_TRUE(isDataSet);
    StringArray row{"stale"};
    EXPECT_TRUE(call.GetOneRecord(0, row));
    EXPECT_TRUE(row.empty());
}

}  // namespace
