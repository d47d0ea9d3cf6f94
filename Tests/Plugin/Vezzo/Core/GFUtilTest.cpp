/*
 * Creates elements from a small layout file inside a started plug-in and checks which text they
 * show and what stays in the parent. The plug-in has to be started before the texts are set,
 * because its name is part of their key. On the way out the parent is destroyed before the plug-in
 * is stopped.
 */
#include "Core/GFUtil.h"

#include "Core/HostAccess.h"
#include "Platform/Host/Ui/UiTest.h"
#include "Support/InstalledPlugin.h"

namespace {

const char kLayout[] = R"(<Layouts>
  <Text name="Greeting" text="@IDS_GREETING"/>
</Layouts>)";

class GFUtilTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // The plug-in started by the host, so that it knows its name.
        ASSERT_EQ(StartInstalledPlugin(host(), false), S_OK);
        // The same text id is stored under two plug-in names, so the text shown tells which name
        // was used for the lookup.
        host().strings.Set(Util::Core::GetPluginName() + L":IDS_GREETING", L"你好");
        host().strings.Set(L"Other:IDS_GREETING", L"other");
        // The layout is addressed as file and element name, joined by a bar.
        layout = WriteLayout(L"Greeting.xml", kLayout) + L"|Greeting";
        parent = Util::GF::CreateObject<IGFElement>();
        ASSERT_TRUE(parent);
        ASSERT_EQ(parent->Create(nullptr), S_OK);
    }
    void TearDown() override
    {
        // TearDown also runs when an ASSERT in SetUp stopped early, so the parent may never have
        // been made.
        if (parent)
            parent->Destroy();
        parent.Reset();
        host().core.StopPlugin();
        UiTest::TearDown();
    }

    std::wstring layout;
    ComPtr<IGFElement> parent;
};

TEST_F(GFUtilTest, AnEmptyPluginNameTakesTheTextsOfThisPlugin)
{
    ASSERT_FALSE(Util::Core::GetPluginName().empty());
    for (const auto& [name, text] : {std::pair<std::wstring, std::wstring>{L"", L"你好"}, {L"Other", L"other"}}) {
        SCOPED_TRACE(testing::PrintToString(name));
        ComPtr<IGFElement> element;
        ASSERT_EQ(Util::GF::CreateGFElementByXtml(layout, &element, parent.Get(), name), S_OK);
        const auto greeting = Com::Query<IGFStatic>(element);
        ASSERT_TRUE(greeting);
        EXPECT_EQ(greeting->GetText(), text);
        element->Destroy();
    }
}

TEST_F(GFUtilTest, AnElementOfAnotherKindIsNotLeftInTheParent)
{
    const auto greeting = Util::GF::CreateGFElementByXtml<IGFStatic>(layout, parent.Get());
    ASSERT_TRUE(greeting);
    EXPECT_EQ(parent->GetChildren().size(), 1u);
    greeting->Destroy();

    // The layout holds a text, not a frame. The call must give nothing and also take the element
    // it built out of the parent, which is checked below.
    EXPECT_FALSE(Util::GF::CreateGFElementByXtml<IGFFrame>(layout, parent.Get()));
    // The suffix lands on the name after the bar, so this asks for GreetingMissing, which the file
    // does not define.
    EXPECT_FALSE(Util::GF::CreateGFElementByXtml<IGFStatic>(layout + L"Missing", parent.Get()));
    EXPECT_TRUE(parent->GetChildren().empty());
}

} // namespace
