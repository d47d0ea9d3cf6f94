/*
 * Checks the host's chats: opening and closing sessions, the events of a chat frame, and tips with
 * a lifetime. The tests act on host().chats directly and look at the outcome from the other side,
 * through the Util::ChatSession helpers and a sink advised on the host's core. A session has to be
 * opened for a user number before anything can be written to it. Time passes for a tip only when a
 * test advances the host's loop.
 */
#include "Support/HostTest.h"

namespace {

constexpr DWORD kFriend = 20001;
constexpr GUID kTipLink = Com::Guid("{EB86DFA7-1DA7-4DCC-9C0E-12C53059B60F}");

// A chat frame's sink that writes down each event, and may keep the frame open.
class FrameSink final : public Com::Object<IAFChatFrameExt> {
public:
    // Each event becomes one line of text: a common start, then a suffix for some kinds. The start
    // shows the number the event came with and, apart from it, the frame it happened in, so an own
    // message in the friend's chat reads "10001 14 frame 20001 self 1 pack 1".
    STDMETHODIMP OnEvent(DWORD uin, DWORD event, IYKData* data) override
    {
        heard.push_back(Format(L"%lu %lu frame %lu", uin, event, Bag::Get<DWORD>(data, L"dwChatFrameID")));
        // The double negation turns the pack pointer into 0 or 1, so the line tells whether a pack
        // came along without depending on an address.
        if (event == ChatFrameEvent::Message)
            heard.back() +=
                Format(L" self %d pack %d", Bag::Get<bool>(data, L"bSelfMsg"), !!Util::Msg::GetMsgPack(data));
        // The default of 99 keeps a missing type apart from a real type 0, which is what the test
        // expects to see.
        if (event == ChatFrameEvent::Created)
            heard.back() += Format(L" type %d", Bag::Get<int>(data, L"nChatFrameType", 99));
        // Without an answer set, the sink only notes the query. With one, it returns two entries:
        // mode 1 with a message, and mode 0 without, which the host has to drop.
        if (event == ChatFrameEvent::QueryUpdateContent && answer) {
            const ComPtr<IYKData> line =
                Util::Data::CreateYKData({{L"nContentMode", 1}, {L"iMsgPack", ComPtr<IUnknown>(answer)}});
            data->Set(L"arUpdateContent",
                      Util::Data::CreateYKArray({line, Util::Data::CreateYKData({{L"nContentMode", 0}})}));
        }
        return S_OK;
    }

    STDMETHODIMP OnComfirmCanCloseCF(DWORD, BOOL*) override { return S_OK; }

    std::vector<std::wstring> heard;
    ComPtr<IYKMsgPack> answer;
};

class ChatsTest : public HostTest {
protected:
    // The sink hears only what happens after it is advised, so call this before the step whose
    // events matter. The returned pointer lets the test read the notes and set the answer later.
    ComPtr<FrameSink> Listen()
    {
        const ComPtr<FrameSink> sink = Com::Make<FrameSink>();
        host().core.Advise(__uuidof(IAFChatFrameExt), sink.Get());
        return sink;
    }
};

TEST_F(ChatsTest, WritingNeedsAnOpenSessionOfTheFrame)
{
    const ComPtr<IYKMsgPack> message = Util::Msg::CreateMsgPack({MsgText{L"tip", std::nullopt, nullptr}});
    // No session is open yet, so the message is refused and the tip gets kNoTip instead of a
    // number.
    EXPECT_FALSE(Util::ChatSession::WriteMsgInContactChatSession(kFriend, message.Get(), MsgKind::Notice));
    EXPECT_EQ(Util::ChatSession::WriteTipInContactChatSession(kFriend, Util::Data::CreateYKData().Get()),
              Util::ChatSession::kNoTip);

    const ComPtr<IUnknown> frame = Util::Data::CreateYKData();
    // The frame object is passed in so that the session can be looked up by it further down.
    host().chats.Open(kFriend, frame.Get(), ChatType::Temporary);
    // A session is found by number and type together: the same friend asked for as a Contact is
    // not there.
    EXPECT_TRUE(Util::ChatSession::QueryYKChatSession(kFriend, ChatType::Temporary));
    EXPECT_FALSE(Util::ChatSession::QueryYKChatSession(kFriend, ChatType::Contact));
    EXPECT_TRUE(Util::ChatSession::WriteMsgInContactChatSession(kFriend, message.Get(), MsgKind::Notice));
    // This has to stop the test on failure, because the next lines index the first message.
    ASSERT_EQ(host().chats.Find(kFriend)->messages.size(), 1u);
    EXPECT_EQ(host().chats.Find(kFriend)->messages[0].kind, MsgKind::Notice);
    EXPECT_EQ(Host::PlainText(host().chats.Find(kFriend)->messages[0].pack.Get()), L"tip");

    DWORD id = 0;
    int type = ChatType::None;
    EXPECT_TRUE(Util::ChatSession::GetIDAndTypeInFromChatWnd(Com::Query<IYKData>(frame).Get(), &id, &type));
    EXPECT_EQ(id, kFriend);
    EXPECT_EQ(type, ChatType::Temporary);
    const ComPtr<IUnknown> otherFrame = Util::Data::CreateYKData();
    // A marker value: the failed lookup for an unknown frame must leave it at 7 and not write a
    // zero or the last number found.
    id = 7;
    EXPECT_FALSE(Util::ChatSession::GetIDAndTypeInFromChatWnd(otherFrame.Get(), &id, &type));
    EXPECT_EQ(id, 7u);

    // Closing brings back the state from before the opening, so both the query and the write fail
    // again.
    host().chats.Close(kFriend);
    EXPECT_FALSE(Util::ChatSession::QueryYKChatSession(kFriend, ChatType::Temporary));
    EXPECT_FALSE(Util::ChatSession::WriteMsgInContactChatSession(kFriend, message.Get(), MsgKind::Notice));
}

TEST_F(ChatsTest, TheFramesEventsReachItsSinks)
{
    const ComPtr<FrameSink> sink = Listen();
    host().chats.Open(kFriend);
    // Opening and announcing together give a single created event, the first line of the expected
    // list.
    host().chats.AnnounceFrame(kFriend);
    const ComPtr<IYKMsgPack> message = Util::Msg::CreateMsgPack({MsgFace{3}});
    // The first number is the chat and the second the sender. Both messages go to the friend's
    // frame, but only the one from kSelfUin is marked as the user's own.
    host().chats.Say(kFriend, kFriend, message.Get());
    host().chats.Say(kFriend, kSelfUin, message.Get());
    host().chats.SetEditHasText(kFriend, true);
    // An empty pack still counts as a message. What the host leaves out is an entry with no pack
    // at all.
    sink->answer = Util::Msg::CreateMsgPack();
    const auto content = host().chats.QueryUpdateContent(kFriend);

    EXPECT_EQ(sink->heard, (std::vector<std::wstring>{
                               L"20001 1 frame 20001 type 0",
                               L"20001 14 frame 20001 self 0 pack 1",
                               L"10001 14 frame 20001 self 1 pack 1",
                               L"20001 36 frame 20001",
                               L"20001 10 frame 20001",
                           }));
    ASSERT_EQ(content.size(), 1u) << "an answer without a message is left out";
    // The content is keyed by nContentMode, so key 1 must hold the very pack the sink answered
    // with, not a copy.
    EXPECT_EQ(content.at(1).Get(), sink->answer.Get());
    EXPECT_EQ(host().chats.Find(kFriend)->messages.size(), 2u);
}

TEST_F(ChatsTest, ATipLastsItsLifetimeOrUntilItIsDeleted)
{
    host().chats.Open(kFriend);
    const ComPtr<IYKData> link = Util::Data::CreateYKData(
        {{L"guidLink", kTipLink}, {L"strCoreName", CYKStringW(L"Vezzo")}, {L"strLinkText", CYKStringW(L"查看")}});
    const ComPtr<IYKData> tip = Util::Data::CreateYKData({{L"strText", CYKStringW(L"更新成功 查看")},
                                                          {L"nIconIndex", 0},
                                                          {L"nLifetime", 5000},
                                                          {L"nMaxLineCount", 2},
                                                          {L"arLinkData", Util::Data::CreateYKArray({link})}});
    const int lasting = Util::ChatSession::WriteTipInContactChatSession(kFriend, tip.Get());
    // Writing the same data twice gives two tips with numbers of their own, so one can be deleted
    // while the other runs out.
    const int deleted = Util::ChatSession::WriteTipInContactChatSession(kFriend, tip.Get());
    ASSERT_NE(lasting, Util::ChatSession::kNoTip);
    ASSERT_NE(deleted, lasting);

    // This refers to the tip inside the session, so it must not be used once the tip is gone. The
    // checks on it all come before the loop advances.
    const Host::ChatTip& shown = host().chats.Find(kFriend)->tips.at(lasting);
    EXPECT_EQ(shown.text, L"更新成功 查看");
    ASSERT_EQ(shown.links.size(), 1u);
    EXPECT_EQ(shown.links[0].text, L"查看");
    EXPECT_TRUE(IsEqualGUID(shown.links[0].link->kind, kTipLink));
    EXPECT_EQ(shown.links[0].link->pluginName, L"Vezzo");

    EXPECT_TRUE(Util::ChatSession::DeleteTipInContactChatSession(
        kFriend, Util::Data::CreateYKData({{L"nBlueBarID", deleted}}).Get()));
    // The second deletion of the same number finds nothing and reports false.
    EXPECT_FALSE(Util::ChatSession::DeleteTipInContactChatSession(
        kFriend, Util::Data::CreateYKData({{L"nBlueBarID", deleted}}).Get()));
    // The lifetime is 5000. At 4999 the remaining tip is still there, and one more step makes 5000
    // and removes it. The size of 1 also shows that the deletion took only the tip it named.
    host().loop.Advance(4999);
    EXPECT_EQ(host().chats.Find(kFriend)->tips.size(), 1u);
    host().loop.Advance(1);
    EXPECT_TRUE(host().chats.Find(kFriend)->tips.empty());
}

TEST_F(ChatsTest, SystemFacesHaveCodesFromTheFirstOne)
{
    EXPECT_EQ(Util::Msg::GetSysFaceCodeFromIndex(0), Util::Msg::kFirstSysFaceCode);
    // Codes follow the index without gaps between these two points: index 13 is the first code
    // plus 13.
    EXPECT_EQ(Util::Msg::GetSysFaceCodeFromIndex(13), Util::Msg::kFirstSysFaceCode + 13);
}

} // namespace
