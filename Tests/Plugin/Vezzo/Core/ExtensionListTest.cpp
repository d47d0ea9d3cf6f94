#include "Core/ExtensionList.h"

#include "../FakeCore.h"
#include "Sdk/Report.h"

#include <gmock/gmock.h>

namespace {

class Reports final : public Com::Object<IReportExt> {
public:
    explicit Reports(std::vector<std::wstring>& heard, std::wstring name) : m_heard(heard), m_name(std::move(name)) {}
    STDMETHODIMP OnReport(LPCWSTR report) override
    {
        m_heard.push_back(m_name + L":" + report);
        return E_FAIL;
    }

private:
    std::vector<std::wstring>& m_heard;
    std::wstring m_name;
};

class ExtensionListTest : public FakeCoreTest {
protected:
    void SetUp() override
    {
        FakeCoreTest::SetUp();
        Util::Core::SetCore(core.Get());
    }

    ComPtr<IUnknown> Listener(const wchar_t* name) { return Com::Make<Reports>(heard, name); }

    // Fires "OnReport(bsReport)" with the text r.
    void Fire()
    {
        FireExtensions<IReportExt>(VEZZO_HERE, L"OnReport(bsReport)",
                                   [](IReportExt* extension) { extension->OnReport(L"r"); });
    }

    std::vector<std::wstring> heard;
};

TEST_F(ExtensionListTest, CallsEveryExtensionInOrderDespiteFailures)
{
    core->Point<IReportExt>().items = {Listener(L"a"), Listener(L"b")};

    Fire();

    EXPECT_THAT(heard, testing::ElementsAre(L"a:r", L"b:r"));
    EXPECT_THAT(MarkNames(), testing::ElementsAre(L"*.ExtPt-CallExten<OnReport(bsReport)>.Begin",
                                                  L"*.ExtPt-CallExten<OnReport(bsReport)>.End"));
    EXPECT_EQ(marks[0].level, 2);
    EXPECT_EQ(marks[0].function, L"{anonymous}::ExtensionListTest::Fire");
}

TEST_F(ExtensionListTest, StopsAtTheFirstItemThatCannotBeHad)
{
    core->Point<IReportExt>().items = {Listener(L"a"), nullptr, Listener(L"c")};

    EXPECT_EQ(GetExtensionList<IReportExt>().size(), 1u);
    EXPECT_THAT(core->Point<IReportExt>().fetched, testing::ElementsAre(0u, 1u));
}

TEST_F(ExtensionListTest, SkipsAnItemOfAnotherInterface)
{
    core->Point<IReportExt>().items = {Com::Query<IUnknown>(Com::Make<FakeExtensionPoint>()), Listener(L"b")};

    Fire();

    EXPECT_THAT(heard, testing::ElementsAre(L"b:r"));
}

TEST_F(ExtensionListTest, AnEmptyPointAsksForNoItemAndOnlyMarks)
{
    core->Point<IReportExt>();

    Fire();

    EXPECT_THAT(core->Point<IReportExt>().fetched, testing::IsEmpty());
    EXPECT_EQ(marks.size(), 2u);
}

TEST_F(ExtensionListTest, IsEmptyWithoutPointOrCore)
{
    EXPECT_THAT(GetExtensionList<IReportExt>(), testing::IsEmpty());
    core->Point<IReportExt>().items = {Listener(L"a")};
    Util::Core::SetCore(nullptr);
    EXPECT_THAT(GetExtensionList<IReportExt>(), testing::IsEmpty());
}

} // namespace
