/*
 * Builds elements from XML layouts and checks what comes out: the tree, its texts, styles and
 * places, and what is left behind when a layout is wrong. WriteLayout stores the XML and returns a
 * name for it; that name, a bar and an element's or style's name together pick one part, as in
 * file + "|Question". Build and RawCreateGFElementByXtml make a new element from such a name,
 * while Panel passes itself to RawInitGFElementByXtml to be filled. Strings go into the host
 * before the layout that refers to them is built.
 */
#include "Core/GFElementImpl.h"
#include "Platform/Host/Ui/UiTest.h"

using namespace UiTests;

namespace {

// A text that starts with @ names a string of the host. Without a prefix it is looked up under
// Vezzo, so @IDS_TITLE finds Vezzo:IDS_TITLE; @platform:IDS_OTHER brings its own prefix.
const char kPanel[] = R"(<Layouts>
  <Style name="Heading" bold="true" margin="0,8,0,4"/>
  <Frame name="Question" title="@IDS_TITLE" size="320,160" padding="16">
    <Stack name="Column" align="fill,top" gap="6">
      <Text name="Heading" style="Heading" text="@IDS_HEADING"/>
      <Text name="Other" text="@platform:IDS_OTHER" tip="a tip"/>
      <Image name="Preview" size="140,20" picture="Testxtml:none.png" border="#D5DAE1"/>
    </Stack>
    <Button name="Btn_OK" look="primary" text="OK" size="60,24" align="right,bottom"/>
  </Frame>
  <Element name="Panel" size="100,50">
    <Text name="Caption" text="inside" align="center"/>
  </Element>
  <Menu name="Choices">
    <MenuItem name="One" text="One"/>
    <Separator/>
    <MenuItem name="Two" text="Two"/>
  </Menu>
</Layouts>)";

// An element that takes its contents from the layout named in its constructor. Nothing is read
// until Create.
class Panel final : public CGFElementImpl<IGFElement> {
public:
    explicit Panel(std::wstring layout) : m_layout(std::move(layout)) {}
    STDMETHODIMP Create(IGFElement* parent) override
    {
        // Returns the layout's result as it is, so a layout that can't be applied makes Create
        // itself fail.
        return Util::GF::RawInitGFElementByXtml(m_layout, this, parent, L"Vezzo");
    }

private:
    std::wstring m_layout;
};

} // namespace

TEST_F(UiTest, ALayoutBuildsItsElementsWithTheirStylesAndTexts)
{
    host().strings.Set(L"Vezzo:IDS_TITLE", L"问题");
    host().strings.Set(L"Vezzo:IDS_HEADING", L"Heading");
    host().strings.Set(L"platform:IDS_OTHER", L"Other");
    const auto file = WriteLayout(L"Panel.xml", kPanel);
    const auto frame = Build<IGFFrame>(file + L"|Question", nullptr);
    ASSERT_TRUE(frame);
    frame->Show(SW_SHOW);

    EXPECT_EQ(frame->GetTitle(), L"问题");
    EXPECT_EQ(Com::Query<IGFStatic>(frame->FindChild(L"Heading"))->GetText(), L"Heading");
    EXPECT_EQ(Com::Query<IGFStatic>(frame->FindChild(L"Other"))->GetText(), L"Other");
    EXPECT_EQ(frame->FindChild(L"Other")->GetToolTip(), L"a tip");
    const auto heading = frame->FindChild(L"Heading");
    EXPECT_EQ(Describe(heading->GetMargins()), L"0,8,0,4");
    // The style's top margin: the heading is the first item of its stack, so it starts 8 down from
    // the stack's top.
    EXPECT_EQ(heading->GetBounds().top, 8);
    EXPECT_TRUE(Com::Query<IGFImage>(frame->FindChild(L"Preview")));
    // The button lies in the bottom right corner inside the frame's border and padding.
    const auto button = frame->FindChild(L"Btn_OK");
    // Worked from the frame's 320 x 160 with a border of 1 and a padding of 16: right is 320 - 17
    // = 303 and bottom 160 - 17 = 143. The button's 60 x 24 then puts its left at 243 and its top
    // at 119.
    EXPECT_EQ(Describe(button->GetWindowBounds()), L"243,119,303,143");
    // Left is 1 + 16 and top is 32 + 16, the title bar's end and the padding. Six characters cover
    // just these two numbers; right and bottom aren't compared.
    EXPECT_EQ(Describe(frame->FindChild(L"Column")->GetWindowBounds()).substr(0, 6), L"17,48,");
    EXPECT_EQ((std::vector<std::wstring>{L"问题", L"Heading", L"Other", L"OK"}), automation().Texts(frame.Get()));
    frame->Destroy();
}

TEST_F(UiTest, AnElementClassFillsItselfFromALayoutInItsCreate)
{
    const auto file = WriteLayout(L"Panel.xml", kPanel);
    const auto frame = ShowFrame({0, 0, 300, 200});
    const auto panel = Com::Make<Panel>(file + L"|Panel");
    ASSERT_EQ(panel->Create(frame.Get()), S_OK);
    // The panel itself is the frame's child, and further down the caption's parent, so the layout
    // adds no element in between.
    EXPECT_EQ(frame->GetChildren().at(0).Get(), static_cast<IGFElement*>(panel.Get()));
    EXPECT_EQ(panel->GetSize().cx, 100);
    const auto caption = panel->FindChild(L"Caption");
    ASSERT_TRUE(caption);
    EXPECT_EQ(caption->GetParent().Get(), static_cast<IGFElement*>(panel.Get()));

    // Only <Element> fills a plain element.
    const auto wrong = Com::Make<Panel>(file + L"|Choices");
    EXPECT_TRUE(FAILED(wrong->Create(frame.Get())));
    // Only the first panel is counted: the one whose Create failed must not stay in the frame.
    EXPECT_EQ(frame->GetChildren().size(), 1u);
    frame->Destroy();
}

TEST_F(UiTest, ALayoutThatFailsLeavesNothingAndTheLogNamesWhatFails)
{
    // Each body has one mistake and is asked for the element X, which is why a layout holding only
    // Y fails as well.
    const struct {
        const char* body;
        const wchar_t* logged;
    } cases[] = {
        {R"(<Element name="X"><Gadget/></Element>)", L"unknown tag <Gadget>"},
        {R"(<Element name="X"><Text colour="#000000"/></Element>)", L"unknown attribute \"colour\" of <Text>"},
        {R"(<Element name="X"><Text bold="yes"/></Element>)", L"bad value \"yes\" of the attribute \"bold\""},
        {R"(<Element name="X" align="middle"/>)", L"bad value \"middle\""},
        {R"(<Element name="X" style="Nowhere"/>)", L"unknown style \"Nowhere\""},
        {R"(<Element name="Y"/>)", L"no element named \"X\""},
        {R"(<Element name="X"><MenuItem text="a"/></Element>)", L"<MenuItem> does not belong in <Element>"},
    };
    std::vector<std::wstring> log;
    host().journal.onLog = [&log](const Host::LogLine& line) { log.push_back(line.text); };
    const auto frame = ShowFrame({0, 0, 300, 200});
    for (const auto& c : cases) {
        log.clear();
        // The same file name is written anew in each round, so a build that went by an earlier
        // reading of it would log the wrong mistake.
        const auto file = WriteLayout(L"Bad.xml", std::string("<Layouts>") + c.body + "</Layouts>");
        ComPtr<IGFElement> element;
        EXPECT_TRUE(FAILED(Util::GF::RawCreateGFElementByXtml(file + L"|X", &element, frame.Get(), L"Vezzo")))
            << c.body;
        EXPECT_FALSE(element);
        EXPECT_TRUE(frame->GetChildren().empty());
        // Exactly one line per failure; the log is cleared at the start of each round so that the
        // count holds.
        ASSERT_EQ(log.size(), 1u) << c.body;
        EXPECT_NE(log[0].find(L"Testxtml:Bad.xml|X"), std::wstring::npos);
        EXPECT_NE(log[0].find(c.logged), std::wstring::npos) << std::string(log[0].begin(), log[0].end());
    }
    frame->Destroy();
}

TEST_F(UiTest, AStyleComesFromALayoutFileOrTheHostAndAnUnknownOneChangesNothing)
{
    const auto file = WriteLayout(L"Panel.xml", kPanel);
    const auto frame = ShowFrame({0, 0, 300, 200});
    const auto text = Add<IGFStatic>(frame.Get());
    ASSERT_EQ(text->ApplyStyle((file + L"|Heading").c_str()), S_OK);
    EXPECT_EQ(Describe(text->GetMargins()), L"0,8,0,4");
    // Below the title bar.
    EXPECT_EQ(text->GetWindowBounds().top, 32 + 8);
    // A name without a file is looked up among the host's own styles.
    EXPECT_EQ(text->ApplyStyle(L"ChatFrame_SideBarCtrl"), S_OK);
    EXPECT_EQ(text->ApplyStyle(L"NoSuchStyle"), E_FAIL);
    EXPECT_EQ(text->ApplyStyle((file + L"|Nothing").c_str()), E_FAIL);
    // Still the margins of Heading: neither the host's style nor the two failed calls have touched
    // them.
    EXPECT_EQ(Describe(text->GetMargins()), L"0,8,0,4");
    frame->Destroy();
}
