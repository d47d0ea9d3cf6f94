#include "Platform/Host/Ui/UiTest.h"
#include "Sdk/Dialogs.h"
#include "Sdk/Report.h"
#include "Sdk/Slots.h"

using namespace UiTests;

namespace {

struct Raised {
    UINT event;
    std::wstring source;
    std::wstring value;
    bool operator==(const Raised&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Raised& raised)
{
    return out << raised.event << ":" << std::string(raised.source.begin(), raised.source.end()) << ":"
               << std::string(raised.value.begin(), raised.value.end());
}

// Notes the events with the value of one key of their data.
ComPtr<EventSink> Note(IGFElement* element, std::vector<Raised>& raised, std::initializer_list<UINT> events,
                       const wchar_t* key = L"")
{
    auto sink = Com::Make<EventSink>([&raised, key](UINT event, IGFElement* source, IYKData* data) {
        raised.push_back({event, source->GetName(), Bag::GetString(data, key)});
    });
    for (UINT event : events)
        Com::Query<IGFEventSource>(element)->AddEventListener(event, sink.Get());
    return sink;
}

class BrowserSink final : public Com::Object<IYKWebBrowserEvents> {
public:
    STDMETHODIMP BeforeNavigate2(LPCWSTR url, VARIANT_BOOL* cancel) override
    {
        calls.push_back(std::wstring(L"before ") + url);
        *cancel = refuse ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    STDMETHODIMP NavigateComplete2(LPCWSTR url) override
    {
        calls.push_back(std::wstring(L"complete ") + url);
        return S_OK;
    }

    std::vector<std::wstring> calls;
    bool refuse = false;
};

} // namespace

TEST_F(UiTest, AMenuPopsUpWithoutBlockingAndGoesAfterAChoice)
{
    const auto frame = ShowFrame({100, 100, 400, 300});
    const auto menu = Make<IGFMenu>();
    menu->SetName(L"menu");
    menu->AddItem(L"First")->SetName(L"first");
    const auto second = menu->AddItem(L"Second");
    second->SetName(L"second");
    std::vector<Raised> raised;
    const auto onMenu = Note(menu.Get(), raised, {GFEvent::MenuCommand}, L"name");
    const auto onItem = Note(second.Get(), raised, {GFEvent::MenuCommand}, L"name");

    ASSERT_EQ(menu->Popup({150, 150}), S_OK);
    EXPECT_TRUE(Com::IsSameObject(automation().Frames().back(), menu));
    EXPECT_EQ(Describe(menu->GetScreenBounds()).substr(0, 8), L"150,150,");
    ASSERT_TRUE(automation().ChooseMenuItem(L"Second"));
    EXPECT_EQ(raised, (std::vector<Raised>{{GFEvent::MenuCommand, L"second", L"second"},
                                           {GFEvent::MenuCommand, L"menu", L"second"}}));
    EXPECT_EQ(menu->GetWindowHandle(), nullptr);
    EXPECT_FALSE(automation().ChooseMenuItem(L"First"));
    frame->Destroy();
}

TEST_F(UiTest, AMenuIsDismissedByAPressElsewhereAndWithTheWindowUnderIt)
{
    const auto frame = ShowFrame({100, 100, 400, 300});
    const auto spot = Add(frame.Get(), [](GFProperties& p) { p.size = {20, 20}; });
    for (int round = 0; round < 2; ++round) {
        const auto menu = Make<IGFMenu>();
        menu->AddItem(L"Only");
        std::vector<Raised> raised;
        const auto onMenu = Note(menu.Get(), raised, {GFEvent::MenuCommand});
        ASSERT_EQ(menu->Popup({250, 200}), S_OK);
        if (round == 0)
            ASSERT_TRUE(automation().Click(spot.Get()));
        else
            frame->Destroy();
        EXPECT_EQ(menu->GetWindowHandle(), nullptr);
        EXPECT_TRUE(raised.empty());
    }
}

TEST_F(UiTest, AModalRunIsAnsweredByAutomationAndStillRunsTheHostsTimers)
{
    const auto frame = ShowFrame({100, 100, 400, 300});
    automation().AnswerMessageBox(IDYES);
    EXPECT_EQ(Util::Misc::MessageBoxExW(frame.Get(), L"Delete it?", L"Pictures", MB_YESNO | MB_ICONWARNING), IDYES);
    // Nothing is queued for the second: it is cancelled.
    EXPECT_EQ(Util::Misc::MessageBoxExW(nullptr, L"Done", L"Pictures", MB_OK), IDCANCEL);
    EXPECT_EQ(automation().messageBoxes,
              (std::vector<Host::Automation::Box>{{L"Pictures", L"Delete it?"}, {L"Pictures", L"Done"}}));

    bool ticked = false;
    const auto dialog = Make<IGFFrame>();
    dialog->SetSize({200, 100});
    dialog->Create(frame.Get());
    automation().OnModal([&](IGFFrame* shown) {
        EXPECT_FALSE(IsWindowEnabled(frame->GetWindowHandle()));
        EXPECT_TRUE(Host::Automation::IsShown(shown));
        const auto timer = host().loop.After(100, [&] { ticked = true; });
        host().loop.Advance(100);
        shown->Close(42);
    });
    EXPECT_EQ(dialog->DoModal(frame->GetWindowHandle()), 42);
    EXPECT_TRUE(ticked);
    EXPECT_TRUE(IsWindowEnabled(frame->GetWindowHandle()));
    frame->Destroy();
}

TEST_F(UiTest, AMessageBoxLinkRaisesItsEventAndLeavesTheBoxOpen)
{
    const auto box = Make<IGFMessageBox>();
    ASSERT_EQ(box->Create(nullptr), S_OK);
    box->SetMessage(L"Too old");
    box->SetStyle(MB_OKCANCEL | MB_ICONINFORMATION);
    box->SetOptions(
        Util::Data::CreateYKData({{L"userDefinedLink", true}, {L"buttonText_1", CYKStringW(L"Update")}}).Get());
    std::vector<Raised> raised;
    const auto onBox = Note(box.Get(), raised, {GFEvent::BoxLinkClick});
    automation().OnModal([&](IGFFrame* shown) {
        EXPECT_EQ(shown->GetName(), L"MsgBox");
        EXPECT_TRUE(automation().Click(shown->FindChild(L"Link").Get()));
        EXPECT_TRUE(automation().Click(shown->FindChild(L"OK").Get()));
    });
    EXPECT_EQ(box->DoModal(nullptr), IDOK);
    EXPECT_EQ(raised.size(), 1u);
}

TEST_F(UiTest, ACheckButtonSwitchesBeforeItsClickAndSetCheckedRaisesNothing)
{
    const auto frame = ShowFrame({100, 100, 400, 300});
    const auto file =
        WriteLayout(L"Check.xml", R"(<Layouts><Button name="Check" check="true" text="Sound"/></Layouts>)");
    const auto check = Build<IGFButton>(file + L"|Check", frame.Get());
    ASSERT_TRUE(check);
    std::vector<Raised> raised;
    const auto onCheck = Note(check.Get(), raised, {GFEvent::CheckChanged, GFEvent::Click});
    ASSERT_TRUE(automation().Click(check.Get()));
    EXPECT_TRUE(check->IsChecked());
    EXPECT_EQ(raised, (std::vector<Raised>{{GFEvent::CheckChanged, L"Check", L""}, {GFEvent::Click, L"Check", L""}}));
    raised.clear();
    check->SetChecked(false);
    EXPECT_FALSE(check->IsChecked());
    EXPECT_TRUE(raised.empty());
    // A disabled button takes no clicks.
    check->SetEnabled(false);
    automation().Click(check.Get());
    EXPECT_TRUE(raised.empty());
    frame->Destroy();
}

TEST_F(UiTest, AClickOnALinkRaisesBothLinkEventsWithItsValue)
{
    const auto frame = ShowFrame({100, 100, 400, 300});
    const auto text = Add<IGFLinkText>(frame.Get(), [](GFProperties& p) { p.size = {200, kGFAuto}; });
    text->SetText(L"Your player is old: update it now");
    const auto link = Com::Query<IGFLinkItem>(Util::GF::CreateObject(__uuidof(IGFLinkItem)));
    ASSERT_TRUE(link);
    link->SetRange(20, 28);
    link->SetValue(L"VersionOld");
    ASSERT_EQ(text->AddLink(link.Get()), S_OK);
    std::vector<Raised> raised;
    const auto onText = Note(text.Get(), raised, {GFEvent::LinkClick, GFEvent::LabelClick}, L"strLabel");
    ASSERT_TRUE(automation().Click(text.Get()));
    EXPECT_EQ(raised, (std::vector<Raised>{{GFEvent::LinkClick, L"", L"VersionOld"},
                                           {GFEvent::LabelClick, L"", L"VersionOld"}}));
    // Outside the link a click raises nothing of the kind; setting the text removes the link.
    raised.clear();
    ASSERT_TRUE(automation().Click(text.Get(), POINT{2, 4}));
    text->SetText(L"plain");
    automation().Click(text.Get());
    EXPECT_TRUE(raised.empty());
    frame->Destroy();
}

TEST_F(UiTest, ABrowserRefusesAllButWebAddressesAndRaisesItsEventsFromTheLoop)
{
    const auto frame = ShowFrame({100, 100, 400, 300});
    const auto browser = Add<IGFBrowser>(frame.Get(), [](GFProperties& p) { p.alignX = p.alignY = GFAlign::Fill; });
    const auto sink = Com::Make<BrowserSink>();
    browser->Advise(sink.Get());

    ASSERT_EQ(browser->Navigate(L"http://127.0.0.1/page"), S_OK);
    EXPECT_TRUE(sink->calls.empty());
    EXPECT_EQ(browser->GetAddress(), L"http://127.0.0.1/page");
    host().loop.Pump();
    EXPECT_EQ(sink->calls,
              (std::vector<std::wstring>{L"before http://127.0.0.1/page", L"complete http://127.0.0.1/page"}));
    EXPECT_FALSE(browser->HasFailed());
    EXPECT_EQ(automation().Texts(browser.Get()), std::vector<std::wstring>{L"http://127.0.0.1/page"});

    for (const wchar_t* refused : {L"file:///C:/boot.ini", L"javascript:alert(1)", L""}) {
        EXPECT_TRUE(FAILED(browser->Navigate(refused)));
        EXPECT_TRUE(browser->HasFailed());
    }
    sink->calls.clear();
    sink->refuse = true;
    browser->Navigate(L"https://127.0.0.1/other");
    host().loop.Pump();
    EXPECT_EQ(sink->calls, std::vector<std::wstring>{L"before https://127.0.0.1/other"});
    EXPECT_EQ(browser->GetAddress(), L"http://127.0.0.1/page");

    // A destroyed browser lets go of its sink and raises nothing more.
    sink->calls.clear();
    browser->Navigate(L"https://127.0.0.1/late");
    browser->Destroy();
    host().loop.Pump();
    EXPECT_TRUE(sink->calls.empty());
    frame->Destroy();
}

TEST_F(UiTest, AToolTipShowsWhenTheCursorRestsAndATipWindowGoesWithItsElement)
{
    const auto frame = ShowFrame({100, 100, 400, 300});
    const auto plain = Add(frame.Get(), [](GFProperties& p) {
        p.size = {40, 40};
        p.toolTip = L"Refresh";
    });
    const auto rich = Add(frame.Get(), [](GFProperties& p) {
        p.position = {100, 0};
        p.size = {40, 40};
    });
    const auto tip = Make<IGFTipWindow>();
    ASSERT_EQ(tip->Create(nullptr), S_OK);
    Add<IGFStatic>(tip.Get())->SetText(L"Rich tip");
    ASSERT_EQ(tip->AttachTo(rich.Get()), S_OK);

    ASSERT_TRUE(automation().Hover(plain.Get()));
    EXPECT_EQ(automation().ToolTip(), L"");
    host().loop.Advance(Host::Ui::kToolTipDelayMs);
    EXPECT_EQ(automation().ToolTip(), L"Refresh");
    ASSERT_TRUE(automation().Hover(rich.Get()));
    EXPECT_EQ(automation().ToolTip(), L"");
    host().loop.Advance(Host::Ui::kToolTipDelayMs);
    EXPECT_EQ(automation().ToolTip(), L"Rich tip");
    automation().MoveAway();
    EXPECT_EQ(automation().ToolTip(), L"");

    rich->Destroy();
    EXPECT_EQ(tip->GetWindowHandle(), nullptr);

    // An element that is let go of without being destroyed takes its tip window too.
    auto loose = Add(frame.Get());
    const auto looseTip = Make<IGFTipWindow>();
    looseTip->Create(nullptr);
    looseTip->AttachTo(loose.Get());
    loose->Detach();
    loose.Reset();
    EXPECT_EQ(looseTip->GetWindowHandle(), nullptr);
    frame->Destroy();
}

// The pixels of a picture that black text on a light ground inks, its smoothed edges too.
int Ink(const Host::Screenshot& shot)
{
    int inked = 0;
    for (int y = 0; y < shot.size.cy; ++y) {
        for (int x = 0; x < shot.size.cx; ++x) {
            const COLORREF color = shot.At(x, y);
            inked += GetRValue(color) + GetGValue(color) + GetBValue(color) < 3 * 200;
        }
    }
    return inked;
}

TEST_F(UiTest, AnAutomaticTextInATipWindowShowsWhole)
{
    struct Case {
        const char* look;
        const wchar_t* text;
    };
    // Smoothed glyphs reach past their advance, most at a round last letter and at a bold "f".
    const Case cases[] = {
        {"", L"Personal picture from Pelmo"},
        {R"(fontSize="10")", L"Personal picture from Pelmo"},
        {R"(fontSize="13")", L"Wy"},
        {R"(fontSize="9")", L"ff"},
        {R"(fontSize="16" bold="true")", L"Of"},
        {R"(fontSize="11")", L"Refresh the picture now"},
        {R"(fontSize="12" wrap="true")", L"Refresh"},
        {"", L"头像来自 Pelmo"},
    };
    const auto frame = ShowFrame({100, 100, 800, 300});
    for (const Case& test : cases) {
        const std::string look = test.look;
        const auto file = WriteLayout(L"Tip.xml", R"(<Layouts>
  <Stack name="Padded" padding="3,1,3,1"><Text name="Line" color="#000000" )" +
                                                      look + R"(/></Stack>
  <Stack name="Bare"><Text name="Line" color="#000000" )" +
                                                      look + R"(/></Stack>
  <Text name="Wide" size="600,40" color="#000000" )" + look +
                                                      R"(/>
</Layouts>)");
        // The same text in a box with room to spare shows all of its ink.
        const auto wide = Build<IGFStatic>(file + L"|Wide", frame.Get());
        ASSERT_TRUE(wide) << look;
        wide->SetText(test.text);
        const int whole = Ink(automation().Capture(wide.Get()));
        ASSERT_GT(whole, 0) << look;
        for (const wchar_t* layout : {L"|Padded", L"|Bare"}) {
            const auto tip = Make<IGFTipWindow>();
            ASSERT_EQ(tip->Create(nullptr), S_OK);
            const auto stack = Build(file + layout, tip.Get());
            ASSERT_TRUE(stack);
            const auto line = Com::Query<IGFStatic>(stack->FindChild(L"Line"));
            line->SetText(test.text);
            tip->SetPosition({150, 350});
            tip->Show(SW_SHOWNA);
            host().loop.Pump();
            const RECT box = line->GetScreenBounds();
            const RECT window = tip->GetScreenBounds();
            EXPECT_TRUE(window.left <= box.left && box.right <= window.right) << look << layout;
            EXPECT_EQ(Ink(automation().Capture(line.Get())), whole) << look << layout;
            tip->Destroy();
        }
        wide->Destroy();
    }
    frame->Destroy();
}

TEST_F(UiTest, AScrollViewScrollsByTheWheelAndToBringAnElementIntoSight)
{
    const auto frame = ShowFrame({100, 100, 400, 300});
    const auto scroll = Add<IGFScrollView>(frame.Get(), [](GFProperties& p) { p.size = {200, 100}; });
    const auto column = Add<IGFStackPanel>(scroll.Get(), [](GFProperties& p) { p.alignX = GFAlign::Fill; });
    std::vector<ComPtr<IGFElement>> rows;
    for (int i = 0; i < 10; ++i)
        rows.push_back(Add(column.Get(), [](GFProperties& p) { p.size = {200, 30}; }));
    const LONG top = scroll->GetWindowBounds().top;

    // Two notches towards the user are six lines of 16 pixels.
    ASSERT_TRUE(automation().Wheel(scroll.Get(), -2));
    EXPECT_EQ(rows[0]->GetWindowBounds().top, top - 96);
    ASSERT_TRUE(automation().Click(rows[9].Get()));
    EXPECT_EQ(rows[9]->GetWindowBounds().bottom, top + 100);
    scroll->ScrollIntoView(rows[0].Get());
    EXPECT_EQ(rows[0]->GetWindowBounds().top, top);
    frame->Destroy();
}

TEST_F(UiTest, ASlideTakesTheElementThereStepByStepOnTheHostsClock)
{
    const auto frame = ShowFrame({100, 100, 400, 300});
    const auto button = Add(frame.Get(), [](GFProperties& p) { p.size = {30, 32}; });
    Util::GF::SlideFrame(button.Get(), {0, 13, 30, 45}, {0, 0, 40, 45}, 2);
    EXPECT_EQ(Describe(button->GetBounds()), L"0,13,30,45");
    host().loop.Advance(Util::GF::kSlideStepMs);
    EXPECT_EQ(Describe(button->GetBounds()), L"0,7,35,45");
    host().loop.Advance(Util::GF::kSlideStepMs);
    EXPECT_EQ(Describe(button->GetBounds()), L"0,0,40,45");

    Util::GF::SlideFrame(button.Get(), {0, 0, 40, 45}, {0, 13, 30, 45}, 6);
    host().loop.Advance(Util::GF::kSlideStepMs);
    Util::GF::StopSlideFrame(button.Get());
    const RECT stopped = button->GetBounds();
    host().loop.Advance(10 * Util::GF::kSlideStepMs);
    EXPECT_EQ(Describe(button->GetBounds()), Describe(stopped));
    frame->Destroy();
}

TEST_F(UiTest, AWebWindowOpensOnlyForWebAddresses)
{
    EXPECT_FALSE(Util::URL::OpenUrlWithWnd(L"ftp://127.0.0.1/", {300, 200}, L"Page"));
    const auto window = Util::URL::OpenUrlWithWnd(L"http://127.0.0.1/quick", {300, 200}, L"Page");
    ASSERT_TRUE(window);
    host().loop.Pump();
    EXPECT_EQ(window->GetSize().cx, 302);
    EXPECT_EQ(window->GetSize().cy, 233);
    const auto web = Com::Query<IGFBrowser>(window->FindChild(L"web"));
    ASSERT_TRUE(web);
    EXPECT_EQ(web->GetAddress(), L"http://127.0.0.1/quick");
    EXPECT_EQ(Describe(web->GetWindowBounds()), L"1,32,301,232");
    window->Destroy();
}

TEST_F(UiTest, AFileDialogTakesItsAnswerFromAutomation)
{
    automation().AnswerFileDialog(L"C:\\pictures\\me.jpg");
    CYKFileDialog dialog(L"Pictures|*.bmp;*.jpg|", nullptr);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.GetFileFullName(), L"C:\\pictures\\me.jpg");
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

namespace {

class FlagExtension final : public Com::Object<IGFElementExt> {
public:
    explicit FlagExtension(std::wstring picture) : m_picture(std::move(picture)) {}
    STDMETHODIMP GetProperties(REFGUID element, LPCWSTR, IYKData* occurrence, IYKData** properties) override
    {
        asked.push_back(Bag::Get<DWORD>(occurrence, L"dwContainType"));
        if (element != kVipFlagElement)
            return E_FAIL;
        return Com::HandOut(Util::Data::CreateYKData({{L"texture", m_picture}, {L"toolTip", CYKStringW(L"VIP")}}),
                            properties);
    }
    STDMETHODIMP GetControl(IYKData*, IGFElement*, IGFElement**) override { return E_NOTIMPL; }
    STDMETHODIMP OnEvent(REFGUID element, DWORD event, IYKData* data) override
    {
        clicks.push_back({element == kVipFlagElement, event, Bag::Get<DWORD>(data, L"dwUin")});
        tags.push_back(Bag::GetString(data, L"strAdtag"));
        return S_OK;
    }

    struct Click {
        bool vip;
        DWORD event;
        DWORD uin;
        bool operator==(const Click&) const = default;
    };
    std::vector<DWORD> asked;
    std::vector<Click> clicks;
    // Where each click was, as the page that a flag opens is told.
    std::vector<std::wstring> tags;

private:
    std::wstring m_picture;
};

class ReportSink final : public Com::Object<IReportExt> {
public:
    STDMETHODIMP OnReport(LPCWSTR report) override
    {
        reports.push_back(report);
        return S_OK;
    }
    std::vector<std::wstring> reports;
};

} // namespace

TEST_F(UiTest, AFlagContainerShowsTheFlagsOfTheExtensionsAndPassesTheirClicksOn)
{
    const std::wstring picture = dataFolder() + L"flag.png";
    Host::Screenshot square{{4, 4}, std::vector<DWORD>(16, 0xFFCC2200)};
    ASSERT_TRUE(square.SavePng(picture));
    const auto extension = Com::Make<FlagExtension>(picture);
    host().core.Advise(ExtPtContactTipsVASFlag, extension.Get());

    const auto frame = ShowFrame({100, 100, 400, 300});
    const auto flags = Add<IGFFlagContainer>(frame.Get());
    flags->SetFlagSize({20, 20});
    flags->SetPrompt(L"Flags:");
    ASSERT_EQ(flags->SetContact(10002, GFFlagPlace::Tip), S_OK);
    EXPECT_EQ(extension->asked, (std::vector<DWORD>{1, 1}));
    EXPECT_EQ(automation().Texts(flags.Get()), std::vector<std::wstring>{L"Flags:"});
    const auto children = flags->GetChildren();
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[1]->GetSize().cx, 20);
    EXPECT_EQ(children[1]->GetToolTip(), L"VIP");
    EXPECT_EQ(automation().Capture(children[1].Get()).At(10, 10), RGB(0xCC, 0x22, 0x00));

    ASSERT_TRUE(automation().Click(children[1].Get()));
    EXPECT_EQ(extension->clicks, (std::vector<FlagExtension::Click>{{true, kSlotEventClick, 10002}}));
    EXPECT_EQ(extension->tags, std::vector<std::wstring>{L"FriendTip"});
    frame->Destroy();
    host().core.Unadvise(ExtPtContactTipsVASFlag, extension.Get());
}

TEST_F(UiTest, APictureItemSendsItsReportAtEachClick)
{
    const auto sink = Com::Make<ReportSink>();
    host().core.Advise(__uuidof(IReportExt), sink.Get());
    const auto frame = ShowFrame({100, 100, 400, 300});
    const auto item = Add<IGFPictureItem>(frame.Get(), [](GFProperties& p) { p.size = {30, 32}; });
    item->SetReportId(L"3713B26E-FEBE-41E8-AC72-154C1B6F2256");
    std::vector<Raised> raised;
    const auto onItem = Note(item.Get(), raised, {GFEvent::Pressed, GFEvent::Released, GFEvent::Click});
    ASSERT_TRUE(automation().Click(item.Get()));
    ASSERT_TRUE(automation().Click(item.Get()));
    EXPECT_EQ(sink->reports, (std::vector<std::wstring>(2, L"3713B26E-FEBE-41E8-AC72-154C1B6F2256")));
    EXPECT_EQ(raised.size(), 6u);
    frame->Destroy();
    host().core.Unadvise(__uuidof(IReportExt), sink.Get());
}

TEST_F(UiTest, AFrameHearsOfItsMovesAndSizesAndChildrenOfTheirs)
{
    const auto frame = ShowFrame({100, 100, 400, 300});
    const auto child = Add(frame.Get(), [](GFProperties& p) { p.size = {50, 50}; });
    const auto grandchild = Add(child.Get(), [](GFProperties& p) { p.size = {10, 10}; });
    std::vector<std::pair<std::wstring, UINT>> heard;
    const auto listen = [&](IGFElement* element, const wchar_t* name) {
        auto sink = Com::Make<MessageSink>([&heard, name](IGFElement*, GFMessage& message) {
            if (message.id == GFMsg::Moved || message.id == GFMsg::Resized || message.id == GFMsg::Displaced)
                heard.emplace_back(name, message.id);
        });
        Com::Query<IGFMessageSource>(element)->AddMessageListener(sink.Get());
        return sink;
    };
    const auto onFrame = listen(frame.Get(), L"frame");
    const auto onChild = listen(child.Get(), L"child");
    const auto onGrandchild = listen(grandchild.Get(), L"grandchild");

    frame->SetBounds({120, 100, 420, 300});
    EXPECT_EQ(heard, (std::vector<std::pair<std::wstring, UINT>>{{L"frame", GFMsg::Moved}}));
    heard.clear();
    child->SetPosition({5, 0});
    EXPECT_EQ(heard, (std::vector<std::pair<std::wstring, UINT>>{{L"child", GFMsg::Moved},
                                                                 {L"grandchild", GFMsg::Displaced}}));
    heard.clear();
    frame->SetSize({320, 200});
    EXPECT_EQ(heard, (std::vector<std::pair<std::wstring, UINT>>{{L"frame", GFMsg::Resized}}));

    // Minimised and restored, the frame hears each once and comes back where it was.
    for (const int command : {SW_MINIMIZE, SW_RESTORE}) {
        heard.clear();
        frame->Show(command);
        host().loop.Pump();
        EXPECT_EQ(heard, (std::vector<std::pair<std::wstring, UINT>>{{L"frame", GFMsg::Resized}})) << command;
        EXPECT_EQ(IsIconic(frame->GetWindowHandle()) != FALSE, command == SW_MINIMIZE);
    }
    EXPECT_EQ(Describe(frame->GetScreenBounds()), L"120,100,440,300");
    frame->Destroy();
}
