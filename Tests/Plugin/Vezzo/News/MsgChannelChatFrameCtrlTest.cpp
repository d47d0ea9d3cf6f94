/*
 * Drives the message-channel line and the chat window's offer of news against a running plug-in.
 * Each test writes a record with StoreNews, then either creates the line control directly in the
 * fixture's frame or asks the plug-in's extensions for it, and compares texts, links, reports and
 * redraws. Record, control and extensions share one store, so a flag that a click or a filled slot
 * sets there decides what the next query offers. Redraws and reports are noted by the fixture:
 * TakeRedraws empties its list, while the reports and opened links pile up over a whole test.
 */
#include "News/MsgChannelChatFrameCtrl.h"
#include "News/ContactNodeProvider.h"

#include "Host/Services/Chats.h"
#include "NewsFixture.h"
#include "Sdk/Controls.h"

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

using namespace News;

class MsgChannelLineTest : public NewsTest {
protected:
    // The line as a slot's provider makes it, in the frame.
    ComPtr<IGFElement> MakeLine(DWORD uin, DWORD mode)
    {
        // EXPECT and a null return stand here because gtest's ASSERT macros return void and cannot
        // be used in a function with a result. Callers check the pointer themselves where they go
        // on to use it.
        const auto line =
            Com::Query<IYKMsgChannelChatFrameCtrl>(host().core.Create(__uuidof(IYKMsgChannelChatFrameCtrl)));
        EXPECT_TRUE(line);
        if (!line)
            return nullptr;
        // Contact and mode are set before Create, so the control knows them when it is built. The
        // pump afterwards lets pending work finish before a test looks at the parts.
        line->SetContact(uin, mode);
        EXPECT_EQ(line->Create(frame.Get()), S_OK);
        host().loop.Pump();
        return line;
    }

    static ComPtr<IGFStatic> Text(IGFElement* line, LPCWSTR name)
    {
        return Com::Query<IGFStatic>(line->FindChild(name));
    }

    // Shown text and tool tip of a part of the line; empty when it is hidden.
    static std::pair<std::wstring, std::wstring> Shown(IGFElement* line, LPCWSTR name)
    {
        // A part that is missing and one that is hidden both give the empty pair. An expected {}
        // therefore does not prove that the part exists; tests that care call Text and IsHidden
        // instead.
        const auto text = Text(line, name);
        if (!text || text->IsHidden())
            return {};
        return {text->GetText(), text->GetToolTip()};
    }

    // Asks for the line the way a chat window does, through the extension of the given slot, with
    // the contact passed as dwUin in the occurrence data. Whatever the caller's pointer held is
    // released first, so one variable can serve several calls.
    HRESULT FillLineSlot(int slot, DWORD uin, ComPtr<IGFElement>* control)
    {
        const auto occurrence = Util::Data::CreateYKData({{L"dwUin", uin}});
        return Extension(ExtPtChatMsgChannelLine[slot])
            ->GetControl(occurrence.Get(), frame.Get(), control->ReleaseAndGetAddressOf());
    }
};

TEST_F(MsgChannelLineTest, ShowsTheTitleAndTextByItsMode)
{
    // The tool tip carries title and text together even where the part shows one of them. Without
    // a title the first part takes the break and the text, in either mode, and the second part
    // stays hidden.
    const std::wstring whole = L"Spring outfit\r\nAmy wears the new jacket";
    const struct {
        const char* name;
        NewsItem news;
        DWORD mode;
        std::pair<std::wstring, std::wstring> simple;
        std::pair<std::wstring, std::wstring> rich;
    } cases[] = {
        {"two texts",
         {},
         MsgChannelLineMode::TwoTexts,
         {L"Spring outfit", whole},
         {L"Amy wears the new jacket", whole}},
        {"one text", {}, MsgChannelLineMode::OneText, {L"Spring outfit", L"Spring outfit"}, {}},
        {"two texts without a title",
         {.title = L""},
         MsgChannelLineMode::TwoTexts,
         {L"\r\nAmy wears the new jacket", L"\r\nAmy wears the new jacket"},
         {}},
        {"one text without a title",
         {.title = L""},
         MsgChannelLineMode::OneText,
         {L"\r\nAmy wears the new jacket", L"\r\nAmy wears the new jacket"},
         {}},
        {"a text of two lines",
         {.text = L"Jacket\r\nand hat"},
         MsgChannelLineMode::TwoTexts,
         {L"Spring outfit", L"Spring outfit\r\nJacket\r\nand hat"},
         {L"Jacket\r\nand hat", L"Spring outfit\r\nJacket\r\nand hat"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // StoreNews rewrites every field and flag of the record, so no case sees what the one
        // before it left behind.
        StoreNews(kFriend, test.news);
        const auto line = MakeLine(kFriend, test.mode);
        ASSERT_TRUE(line);
        EXPECT_EQ(Shown(line.Get(), L"AIOSimpleInfoStatic"), test.simple);
        EXPECT_EQ(Shown(line.Get(), L"AIORichInfoStatic"), test.rich);
        EXPECT_EQ(Shown(line.Get(), L"AIOInfoPrefixStatic").first, TextOf(LoadPluginString(L"IDS_VEZZO_UPDATE_VEZZO")));
        // Showing the line does not use up the news; the flag falls only with a click.
        EXPECT_TRUE(Flag(kFriend, L"bHasNewInfo"));
        line->Destroy();
    }
}

TEST_F(MsgChannelLineTest, AnEmptyPrefixIsHiddenAndAnUnknownContactGetsNoText)
{
    host().strings.Set(host().core.PluginName() + L":IDS_VEZZO_UPDATE_VEZZO", L"");
    StoreNews(kFriend);
    const auto line = MakeLine(kFriend, MsgChannelLineMode::TwoTexts);
    EXPECT_TRUE(Text(line.Get(), L"AIOInfoPrefixStatic")->IsHidden());

    // No contact: the layout stands, nothing is filled, nothing can be clicked.
    const auto empty = MakeLine(0, MsgChannelLineMode::TwoTexts);
    ASSERT_TRUE(Text(empty.Get(), L"AIOSimpleInfoStatic"));
    EXPECT_EQ(Text(empty.Get(), L"AIOSimpleInfoStatic")->GetText(), L"");
    Com::Query<IGFEventSource>(empty->FindChild(L"AIOSimpleInfoStatic"))->RaiseEvent(GFEvent::TextClick, nullptr);
    EXPECT_THAT(reports->heard, IsEmpty());
    // TakeRedraws pumps the loop before it reads the list, so a request that was merely posted
    // would be caught as well.
    EXPECT_THAT(TakeRedraws(), IsEmpty());
}

TEST_F(MsgChannelLineTest, EachPartOpensItsLinkMarksTheNewsAndRedrawsTheNode)
{
    // Only the text's link is emptied; the other fields keep their NewsItem defaults, so the
    // title's link still opens below.
    StoreNews(kFriend, {.textUrl = L""});
    const auto line = MakeLine(kFriend, MsgChannelLineMode::TwoTexts);
    ASSERT_TRUE(line);

    // The picture opens the text's link, which is empty: nothing opens, the rest happens all the same.
    ASSERT_TRUE(automation->Click(line->FindChild(L"AIOInfoImageStatic").Get()));
    EXPECT_THAT(OpenedUrls(), IsEmpty());
    EXPECT_FALSE(Flag(kFriend, L"bHasNewInfo"));
    EXPECT_TRUE(Flag(kFriend, L"bClickFlag"));
    EXPECT_TRUE(Flag(kFriend, L"bShowedInChatFrame"));
    // The report number tells which part was clicked: 47 the picture, 45 the title, 46 the text.
    EXPECT_THAT(reports->heard, ElementsAre(ClickReport(47)));
    EXPECT_EQ(TakeRedraws(), NodeRedraws(kFriend));

    ASSERT_TRUE(automation->Click(line->FindChild(L"AIOSimpleInfoStatic").Get()));
    EXPECT_THAT(OpenedUrls(), ElementsAre(L"https://news.vezzo.invalid/title"));
    // The link is put into the store after the line was made, and the click below must open it.
    // This holds the line to reading its links at the click, not when it is created.
    Record(kFriend)->Set(L"texturl", CYKStringW(L"https://news.vezzo.invalid/text"));
    ASSERT_TRUE(automation->Click(line->FindChild(L"AIORichInfoStatic").Get()));
    EXPECT_THAT(OpenedUrls(), ElementsAre(L"https://news.vezzo.invalid/title", L"https://news.vezzo.invalid/text"));
    EXPECT_THAT(reports->heard, ElementsAre(ClickReport(47), ClickReport(45), ClickReport(46)));
    const auto twice = NodeRedraws(kFriend);
    // The first click's requests were taken above, so two clicks remain, each asking for the
    // "default" and then the "timestamp" key of the node.
    EXPECT_THAT(TakeRedraws(), ElementsAre(twice[0], twice[1], twice[0], twice[1]));
    EXPECT_TRUE(Flag(kFriend, L"bClickFlag"));
    // The line stays as it was.
    EXPECT_EQ(Shown(line.Get(), L"AIOSimpleInfoStatic").first, L"Spring outfit");
}

TEST_F(MsgChannelLineTest, WithoutNewsTheLineShowsABreakAndAClickStillReportsAndRedrawsTheNode)
{
    const auto line = MakeLine(kOther, MsgChannelLineMode::TwoTexts);
    ASSERT_TRUE(line);
    // Empty title, break and empty text leave just the break. The outer parentheses keep the macro
    // from splitting its arguments at the commas of the pair.
    EXPECT_EQ(Shown(line.Get(), L"AIOSimpleInfoStatic"), (std::pair<std::wstring, std::wstring>{L"\r\n", L"\r\n"}));
    EXPECT_EQ(Shown(line.Get(), L"AIORichInfoStatic"), (std::pair<std::wstring, std::wstring>{}));
    EXPECT_EQ(Shown(line.Get(), L"AIOInfoPrefixStatic").first, TextOf(LoadPluginString(L"IDS_VEZZO_UPDATE_VEZZO")));

    ASSERT_TRUE(automation->Click(line->FindChild(L"AIOSimpleInfoStatic").Get()));
    EXPECT_THAT(OpenedUrls(), IsEmpty());
    EXPECT_THAT(reports->heard, ElementsAre(ClickReport(45)));
    EXPECT_EQ(TakeRedraws(), NodeRedraws(kOther));
}

TEST_F(MsgChannelLineTest, ALinkThatIsNoWebAddressIsNotOpened)
{
    StoreNews(kFriend, {.titleUrl = L"javascript:alert(1)", .textUrl = L"\\\\server\\share\\setup.exe"});
    const auto line = MakeLine(kFriend, MsgChannelLineMode::TwoTexts);
    ASSERT_TRUE(automation->Click(line->FindChild(L"AIOSimpleInfoStatic").Get()));
    ASSERT_TRUE(automation->Click(line->FindChild(L"AIORichInfoStatic").Get()));
    EXPECT_THAT(OpenedUrls(), IsEmpty());
    // A refused link does not stop the rest of the click: the news still counts as clicked.
    EXPECT_TRUE(Flag(kFriend, L"bClickFlag"));
}

TEST_F(MsgChannelLineTest, WantsThePanelsSizeWithItsTopAndBottomMargins)
{
    StoreNews(kFriend);
    const auto line = MakeLine(kFriend, MsgChannelLineMode::TwoTexts);
    const ComPtr<IGFElement> panel = line->FindChild(L"AIOInfoStackPanel");
    const RECT margins = panel->GetMargins();
    // With margins of zero the height check below would hold even if the line forgot to add them.
    ASSERT_GT(margins.top + margins.bottom, 0);
    SIZE wanted{};
    ASSERT_EQ(Com::Query<IGFSizeQuery>(panel)->MeasureDesiredSize(400, kGFAuto, &wanted), S_OK);
    SIZE size{};
    ASSERT_EQ(Com::Query<IGFSizeQuery>(line)->MeasureDesiredSize(400, kGFAuto, &size), S_OK);
    EXPECT_EQ(size.cx, wanted.cx);
    // Height grows by both margins, width by nothing: a panel wanting 30 with margins of 4 and 6
    // makes a line of 40.
    EXPECT_EQ(size.cy, wanted.cy + margins.top + margins.bottom);
    // The whole line shows in the frame, below its neighbours' room.
    EXPECT_EQ(line->GetSize().cy, size.cy);

    // This control never went through Create, and measuring it must fail instead of giving a size.
    const auto bare = Com::Query<IGFSizeQuery>(host().core.Create(__uuidof(IYKMsgChannelChatFrameCtrl)));
    EXPECT_EQ(bare->MeasureDesiredSize(400, kGFAuto, &size), E_INVALIDARG);
}

// Adds a shortcut to the provider's own decision; the line helpers are inherited for the slot
// tests.
class ChatWindowNewsTest : public MsgChannelLineTest {
protected:
    BOOL Fresh(const NewsItem& news)
    {
        StoreNews(kFriend, news);
        return CContactNodeProvider::ShouldShowMsgChannelLine(kFriend);
    }
};

TEST_F(ChatWindowNewsTest, NewsIsOfferedWhileFreshNewUnseenAndComplete)
{
    constexpr DWORD kDay = 86400;
    EXPECT_TRUE(Fresh({.age = 21 * kDay}));
    // The limit is exact to the second: an age of 1,900,799 seconds is still offered, 1,900,800 is
    // not.
    EXPECT_TRUE(Fresh({.age = 22 * kDay - 1}));
    EXPECT_FALSE(Fresh({.age = 22 * kDay}));
    // Stamped one second ahead of the server.
    EXPECT_FALSE(Fresh({.age = static_cast<DWORD>(-1)}));
    EXPECT_FALSE(Fresh({.text = L""}));
    EXPECT_FALSE(Fresh({.title = L""}));
    // The type is a bit mask and the chat window needs bit 1. Types 3 and 1 have it, 2 does not.
    EXPECT_FALSE(Fresh({.type = 2}));
    EXPECT_TRUE(Fresh({.type = 1}));
    const struct {
        const wchar_t* key;
        bool value;
    } spoilt[] = {{L"bHasNewInfo", false}, {L"bShowedInChatFrame", true}, {L"bClickFlag", true}};
    // The record is stored anew for each flag, so exactly one value is wrong at a time and must be
    // enough to withhold the news.
    for (const auto& flag : spoilt) {
        StoreNews(kFriend);
        Record(kFriend)->Set(flag.key, flag.value);
        EXPECT_FALSE(CContactNodeProvider::ShouldShowMsgChannelLine(kFriend)) << Util::Convert::UnicodeToUtf8(flag.key);
    }
    // Nothing was ever stored for this number.
    EXPECT_FALSE(CContactNodeProvider::ShouldShowMsgChannelLine(20009));
}

TEST_F(ChatWindowNewsTest, AnOpeningChatWindowIsOfferedTheNewsInOneLineAndInTwo)
{
    StoreNews(kFriend, {.title = L"Spring\r\noutfit"});
    host().chats.Open(kFriend, frame.Get());
    // Asking twice shows that a query does not consume the news.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const auto content = host().chats.QueryUpdateContent(kFriend);
        ASSERT_EQ(content.size(), 2u);
        const struct {
            int mode;
            std::wstring news;
        } expected[] = {{0, L"SpringoutfitAmy wears the new jacket\r\n"},
                        {1, L"Spring\r\noutfit\r\nAmy wears the new jacket\r\n"}};
        // Mode 0 drops the breaks inside the title and joins the text directly to it; mode 1 keeps
        // them and puts the text on its own line. Both end in a break.
        for (const auto& [mode, news] : expected) {
            const ComPtr<IYKMsgPack>& pack = content.at(mode);
            EXPECT_EQ(Bag::Get<DWORD>(pack->GetFormat(), L"dwColor"), 0x808080u);
            const std::vector<MsgElement>& elements = pack->GetElements();
            ASSERT_EQ(elements.size(), 3u);
            EXPECT_EQ(std::get<MsgImage>(elements[0]).file, GetPluginResKey() + L"aio_show_12.png");
            EXPECT_EQ(std::get<MsgText>(elements[1]).text, TextOf(LoadPluginString(L"IDS_VEZZO_UPDATE_VEZZO")));
            const MsgText& text = std::get<MsgText>(elements[2]);
            EXPECT_EQ(text.text, news);
            ASSERT_TRUE(text.link);
            EXPECT_EQ(text.link->kind, kWebLink);
            EXPECT_EQ(Bag::GetString(text.link->data, L"strLinkHttp"), L"https://news.vezzo.invalid/text");
        }
    }
    // Offering changes nothing.
    EXPECT_FALSE(Flag(kFriend, L"bShowedInChatFrame"));
    EXPECT_TRUE(Flag(kFriend, L"bHasNewInfo"));

    StoreNews(kFriend, {.type = 2});
    EXPECT_THAT(host().chats.QueryUpdateContent(kFriend), IsEmpty());
}

TEST_F(ChatWindowNewsTest, OtherChatEventsAreLeftAlone)
{
    StoreNews(kFriend);
    ComPtr<IUnknown> extension;
    // The fixture's Extension helper returns an IGFElementExt, so the chat extension is fetched
    // from the provider by hand.
    ASSERT_EQ(provider->GetExtension(__uuidof(IAFChatFrameExt), 0, 0, &extension), S_OK);
    const auto chat = Com::Query<IAFChatFrameExt>(extension);
    const auto data = Util::Data::CreateYKData();
    EXPECT_EQ(chat->OnEvent(kFriend, ChatFrameEvent::Created, data.Get()), S_OK);
    std::vector<CYKStringW> keys;
    data->GetKeys(&keys);
    EXPECT_THAT(keys, IsEmpty());
    EXPECT_EQ(chat->OnEvent(kFriend, ChatFrameEvent::QueryUpdateContent, nullptr), E_INVALIDARG);
}

TEST_F(ChatWindowNewsTest, ALineSlotTakesTheNewsOnce)
{
    StoreNews(kFriend);
    host().chats.Open(kFriend, frame.Get());
    ComPtr<IGFElement> control;
    EXPECT_EQ(FillLineSlot(0, kFriend, &control), S_OK);
    ASSERT_TRUE(Com::Query<IYKMsgChannelChatFrameCtrl>(control));
    EXPECT_TRUE(Com::IsSameObject(control->GetParent(), frame));
    EXPECT_EQ(Shown(control.Get(), L"AIORichInfoStatic").first, L"Amy wears the new jacket");
    // Handing out the line is what marks the news as shown, without any click. That flag makes the
    // second slot fail and empties the window's offer below.
    EXPECT_TRUE(Flag(kFriend, L"bShowedInChatFrame"));

    ComPtr<IGFElement> second;
    EXPECT_EQ(FillLineSlot(1, kFriend, &second), E_FAIL);
    EXPECT_FALSE(second);
    EXPECT_THAT(host().chats.QueryUpdateContent(kFriend), IsEmpty());

    // The second slot shows the title alone.
    StoreNews(kFriend);
    // The fresh record has cleared the shown flag, so the slot refused above now succeeds.
    EXPECT_EQ(FillLineSlot(1, kFriend, &second), S_OK);
    EXPECT_TRUE(Text(second.Get(), L"AIORichInfoStatic")->IsHidden());
    // Without occurrence data there is no contact to look up, and the slot gives no line.
    EXPECT_EQ(Extension(ExtPtChatMsgChannelLine[0])->GetControl(nullptr, frame.Get(), control.ReleaseAndGetAddressOf()),
              E_FAIL);
}

} // namespace
