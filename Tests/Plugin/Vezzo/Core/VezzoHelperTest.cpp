/*
 * Checks the XML that GenerateCallFunctionCmd builds from type letters and their arguments. The
 * fixture gathers the journal's lines in logs, which tells a good build, logging nothing, from a
 * refusal, which returns empty text and logs one line.
 */
#include "Core/VezzoHelper.h"

#include "Support/HostTest.h"

namespace {

using VezzoHelper::GenerateCallFunctionCmd;

CYKStringW Invoke(const wchar_t* name, const wchar_t* arguments)
{
    // The first piece is wrapped because two plain wide pointers cannot be joined with +.
    return CYKStringW(L"<invoke name=\"") + name + L"\" returntype=\"xml\"><arguments>" + arguments +
           L"</arguments></invoke>";
}

class CallBuilderTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        host().journal.onLog = [this](const Host::LogLine& line) { logs.push_back(line); };
    }

    std::vector<Host::LogLine> logs;
};

TEST_F(CallBuilderTest, BuildsOneElementPerTypeLetter)
{
    // Percent signs are skipped, so "%b%%d" reads as "bd". The letter decides how a number is
    // written: 4294967295 stays so under u but becomes -1 under d, and 7 under b is true.
    const std::pair<CYKStringW, CYKStringW> cases[] = {
        {GenerateCallFunctionCmd(nullptr, L"init", L"%d%s", 5, L"abc"),
         Invoke(L"init", L"<number>5</number><string>abc</string>")},
        {GenerateCallFunctionCmd(nullptr, L"f", L"bb", 0, 7), Invoke(L"f", L"<false/><true/>")},
        {GenerateCallFunctionCmd(nullptr, L"f", L"ud", DWORD{4294967295}, DWORD{4294967295}),
         Invoke(L"f", L"<number>4294967295</number><number>-1</number>")},
        {GenerateCallFunctionCmd(nullptr, L"f", L"f", 1.5), Invoke(L"f", L"<number>1.500000</number>")},
        {GenerateCallFunctionCmd(nullptr, L"f", L"s", CYKStringW(L"a<b>")), Invoke(L"f", L"<string>a<b></string>")},
        {GenerateCallFunctionCmd(nullptr, L"f", L"s", CYKBSTR(L"bstr")), Invoke(L"f", L"<string>bstr</string>")},
        {GenerateCallFunctionCmd(nullptr, L"f", L""), Invoke(L"f", L"")},
        {GenerateCallFunctionCmd(nullptr, L"f", L"%b%%d", true, -3), Invoke(L"f", L"<true/><number>-3</number>")},
    };
    for (const auto& [request, expected] : cases)
        EXPECT_EQ(request, expected);
    EXPECT_TRUE(logs.empty());
}

TEST_F(CallBuilderTest, RefusesAnUnknownLetterOrAnArgumentThatDoesNotFit)
{
    // Starts with text, so that the check below proves a refusal clears it.
    CYKStringW out = L"earlier";
    // The x follows a valid d, yet nothing of the 1 may remain. The last call has one argument for
    // two letters.
    const CYKStringW refused[] = {
        GenerateCallFunctionCmd(&out, L"f", L"dx", 1, 2),
        GenerateCallFunctionCmd(nullptr, L"f", L"s", 5),
        GenerateCallFunctionCmd(nullptr, L"f", L"d", L"text"),
        GenerateCallFunctionCmd(nullptr, L"f", L"dd", 1),
    };
    for (const CYKStringW& request : refused)
        EXPECT_EQ(request, L"");
    EXPECT_EQ(out, L"");

    ASSERT_EQ(logs.size(), std::size(refused));
    // Braced initialisers run in order, so the first line belongs to the call with x.
    EXPECT_EQ(logs[0].level, 2);
    EXPECT_EQ(logs[0].module, L"Assert");
    EXPECT_EQ(logs[0].text, L"GenerateXmlFmtCmd函数格式化参数出现非法参数！！！");
}

} // namespace
