/*
 * Checks the host's contacts: the events that changes raise, the lookups on known and unknown
 * users, the service record, the signature and the upload authority. Changes are made on
 * host().contacts, and results are read back through the Util helpers, the services found on the
 * core, and a listener that turns events into text. Some answers arrive only once the host's loop
 * runs, so a test has to settle the loop before it looks for them.
 */
#include "Support/HostTest.h"

namespace {

constexpr DWORD kFriend = 20001;

// Hears every contact event, and writes down what it heard.
class Listener final : public Com::Object<IYKContactIMStatusEvt, IYKIMContactInfoEvt, IYKIMContactFlagEvent,
                                          IYKSignatureEvent, IYKModeMgrExt, IModeEvent, IInputStatusExt> {
public:
    // All the interfaces write to one list, so the test can check the order of events across
    // different sink points. This line shows the old and the new status: "10>30" is a change from
    // 10 to 30.
    STDMETHODIMP OnContactIMStatusEvt(DWORD kind, DWORD uin, IYKData* status) override
    {
        return Hear(Format(L"status %lu %lu %u>%u", kind, uin, Bag::Get<WORD>(status, L"wPreviousStatus"),
                           Bag::Get<WORD>(status, L"wStatus")));
    }
    STDMETHODIMP OnContactIMStatusListEvt(DWORD, IYKArray*) override { return Hear(L"status list"); }
    STDMETHODIMP OnIMContactInfoEvt(DWORD kind, DWORD uin) override { return Hear(Format(L"info %lu %lu", kind, uin)); }
    STDMETHODIMP OnIMContactInfoListEvt(DWORD, IYKArray*) override { return Hear(L"info list"); }
    STDMETHODIMP OnAllIMContactInfoUpdatedEvt(DWORD kind, IYKData* data) override
    {
        // The suffix appears only when no data came. The expected line "all info 4" therefore also
        // proves that the host passed some.
        return Hear(Format(L"all info %lu%s", kind, data ? L"" : L" without data"));
    }
    STDMETHODIMP OnIMContactFlagChange(BYTE type, IYKData* data, DWORD change) override
    {
        return Hear(Format(L"flag %u %lu %lu", type, Bag::Get<DWORD>(data, L"dwUin"), change));
    }
    STDMETHODIMP OnIMContactFlagUpdateFinish() override { return Hear(L"flags done"); }
    STDMETHODIMP OnIMSelfFlagUpdateFinish() override { return Hear(L"own flags done"); }
    STDMETHODIMP OnSignatureChange() override { return Hear(L"signature"); }
    STDMETHODIMP OnModeUpdate(DWORD uin) override { return Hear(Format(L"mode %lu", uin)); }
    STDMETHODIMP OnModeChange() override { return Hear(L"own mode"); }
    STDMETHODIMP OnBuddyInputing(DWORD uin, DWORD state) override
    {
        return Hear(Format(L"typing %lu %lu", uin, state));
    }

    std::vector<std::wstring> heard;

private:
    // Returns S_OK so that each handler can note its line and return in one statement.
    HRESULT Hear(const std::wstring& what)
    {
        heard.push_back(what);
        return S_OK;
    }
};

class ContactsTest : public HostTest {
protected:
    // Advised at every point, with the filtered ones set to the types given.
    ComPtr<Listener> Listen(const CYKStringW& flagType, const CYKStringW& signature)
    {
        const ComPtr<Listener> listener = Com::Make<Listener>();
        // The listener inherits IUnknown once for each interface, so a direct conversion would be
        // ambiguous. Going through IModeEvent picks one of them, and the core gets that same
        // pointer for every point.
        IUnknown* sink = static_cast<IModeEvent*>(listener.Get());
        Host::Core& core = host().core;
        core.Advise(__uuidof(IYKContactIMStatusEvt), sink);
        core.Advise(__uuidof(IYKIMContactInfoEvt), sink);
        // Only the flag and signature points are advised with a filter. A listener set to another
        // type still hears everything else.
        core.Advise(__uuidof(IYKIMContactFlagEvent), sink, MakeTypeFilter(flagType).Get());
        core.Advise(__uuidof(IYKSignatureEvent), sink, MakeTypeFilter(signature).Get());
        core.Advise(__uuidof(IYKModeMgrExt), sink);
        core.Advise(__uuidof(IModeEvent), sink);
        core.Advise(__uuidof(IInputStatusExt), sink);
        return listener;
    }

    template <class I>
    ComPtr<I> Service()
    {
        // Looks the service up by the interface's own id, so the interface named in the call is
        // all a test has to give.
        return Com::Query<I>(host().core.FindService(__uuidof(I)));
    }
};

TEST_F(ContactsTest, EachChangeReachesItsSinksOnce)
{
    const ComPtr<Listener> listener = Listen(L"2", kValueAddedSignature);
    // The same points with other types, to show that filtered events do not reach a sink that
    // asked for something else.
    const ComPtr<Listener> elsewhere = Listen(L"3", L"bufOtherSignature");
    Host::Contacts& contacts = host().contacts;
    contacts.Add(kFriend);

    contacts.SetStatus(kFriend, ContactStatus::Away);
    // Setting the status it already has is no change, so the expected list has one status line for
    // the friend. The repeated mask flag below works the same way.
    contacts.SetStatus(kFriend, ContactStatus::Away);
    contacts.SetStatus(kSelfUin, ContactStatus::Offline);
    contacts.SetProduct(kFriend, IMProduct::Pelmo);
    // The friend's mode and the user's own arrive through different interfaces, as "mode 20001"
    // and as "own mode" without a number.
    contacts.SetMode(kFriend, IMMode::Pelmo);
    contacts.SetMode(kSelfUin, IMMode::Pelmo);
    contacts.SetTyping(kFriend, true);
    contacts.SetMaskFlag(kFriend, MaskFlag::Dunko, true);
    contacts.SetMaskFlag(kFriend, MaskFlag::Dunko, true);
    contacts.SetSignature(std::vector<BYTE>(32, 7));
    // The two state changes together give a single line, "all info 4".
    contacts.SetVasState(VasState::Updating);
    contacts.SetVasState(VasState::UpToDate);

    EXPECT_EQ(listener->heard, (std::vector<std::wstring>{
                                   L"status 1 20001 10>30",
                                   L"status 1 10001 10>20",
                                   L"info 1 20001",
                                   L"mode 20001",
                                   L"own mode",
                                   L"typing 20001 1",
                                   L"flag 2 20001 4",
                                   L"signature",
                                   L"all info 4",
                               }));
    // This listener did hear the unfiltered events, so its list is not empty. Only lines about
    // flags and the signature are counted, and there must be none.
    EXPECT_EQ(std::ranges::count_if(
                  elsewhere->heard,
                  [](const std::wstring& what) { return what.starts_with(L"flag") || what == L"signature"; }),
              0)
        << "a sink filtered by another type heard the change";
    // The events alone do not prove that the state was stored, so it is read back here as well.
    EXPECT_TRUE(Util::Contact::IsMaskFlagValid(kFriend, MaskFlag::Dunko));
    EXPECT_EQ(Util::Contact::GetStatus(kSelfUin), ContactStatus::Offline);
}

TEST_F(ContactsTest, AStaleServiceRecordShowsNoAvatarUntilItIsFetchedAgain)
{
    Host::Contact& contact = host().contacts.Add(kFriend);
    // Written straight into the contact, before the listener is advised, so the setup itself
    // leaves nothing in the list.
    contact.flags = ContactFlag::Registered | 0x1;
    contact.vasRecordStale = true;
    const ComPtr<Listener> listener = Listen(L"2", kValueAddedSignature);
    const ComPtr<IHostVasState> vas = Service<IHostVasState>();

    ComPtr<IYKData> record;
    ASSERT_EQ(vas->GetUserVasInfo(kFriend, &record), S_OK);
    // While the record is stale the Registered bit is held back and only the other bit, 0x1, is
    // shown.
    EXPECT_EQ(Bag::Get<DWORD>(record, L"dwFlag"), 0x1u);
    ASSERT_EQ(vas->UpdateUserVasInfo(kFriend), S_OK);
    // A second request while the first is still waiting must not lead to a second event: one "info
    // 4 20001" is expected for both.
    ASSERT_EQ(vas->UpdateUserVasInfo(kFriend), S_OK);
    EXPECT_TRUE(listener->heard.empty()) << "the answer came from inside the request";

    // The answer is delivered here. Only now does the record show both bits, Registered and 0x1.
    host().loop.Settle();
    EXPECT_EQ(listener->heard, std::vector<std::wstring>{L"info 4 20001"});
    // The pointer still holds the first record, which is released before the new one is written to
    // it.
    ASSERT_EQ(vas->GetUserVasInfo(kFriend, record.ReleaseAndGetAddressOf()), S_OK);
    EXPECT_EQ(Bag::Get<DWORD>(record, L"dwFlag"), ContactFlag::Registered | 0x1);

    // This number was never added, so reading and updating both fail at once instead of promising
    // an answer.
    EXPECT_EQ(vas->GetUserVasInfo(30003, record.ReleaseAndGetAddressOf()), E_FAIL);
    EXPECT_EQ(vas->UpdateUserVasInfo(30003), E_FAIL);
}

TEST_F(ContactsTest, WhatTheHostKnowsOfUsers)
{
    Host::Contacts& contacts = host().contacts;
    Host::Contact& known = contacts.Add(kFriend);
    known.status = ContactStatus::Busy;
    known.gender = Gender::Female;
    known.flags = ContactFlag::Registered;
    known.vasFlags = {VasFlag::Avatar};
    // The two levels are separate values: the flag query below gives 6, and wToviVipLevel in the
    // contact info gives 3.
    known.vipLevel = 6;
    known.clientVipLevel = 3;
    known.accountName = L"friend@vezzo.invalid";
    contacts.Add(20000);
    constexpr DWORD kStranger = 30003;

    EXPECT_EQ(Util::Contact::GetSelfUin(), kSelfUin);
    EXPECT_TRUE(Util::Contact::IsOnline(kFriend));
    EXPECT_EQ(Util::Contact::GetPublicGender(kFriend), Gender::Female);
    EXPECT_TRUE(Util::Contact::IsFlagValid(kFriend, ContactFlag::Registered));
    EXPECT_TRUE(Util::Contact::IsVASFlagValid(kFriend, VasFlag::Avatar));
    // A level of 6 does not imply the flag. Only Avatar is in vasFlags, so Vip is not valid.
    EXPECT_FALSE(Util::Contact::IsVASFlagValid(kFriend, VasFlag::Vip));
    EXPECT_EQ(Util::Contact::IsVASFlagValidEx(kFriend, VasValue::VipLevel), 6u);
    EXPECT_EQ(Util::Account::GetAccountName(kFriend), L"friend@vezzo.invalid");

    // For an unknown user the helpers give neutral values instead of an error: offline, no
    // relation, unknown product, empty name. GetContactInfo at the end does fail for the same
    // number.
    EXPECT_EQ(Util::Contact::GetStatus(kStranger), ContactStatus::Offline);
    EXPECT_FALSE(Util::Contact::IsOnline(kStranger));
    EXPECT_EQ(Util::Contact::GetRTypeByUin(kStranger), RelationType::None);
    EXPECT_EQ(Util::Contact::GetIMProduct(kStranger), IMProduct::Unknown);
    EXPECT_FALSE(Util::Contact::IsAllowSendCCCmd(kStranger));
    EXPECT_FALSE(Util::Contact::IsFlagValid(kStranger, ContactFlag::Registered));
    EXPECT_EQ(Util::Account::GetAccountName(kStranger), L"");

    ComPtr<IYKArray> list;
    ASSERT_EQ(Service<IHostContactList>()->GetContactList(&list), S_OK);
    // 20001 comes before 20000, which shows that the list is not sorted by number.
    EXPECT_EQ(Bag::Items<DWORD>(list), (std::vector<DWORD>{kFriend, 20000}))
        << "in the order added, without the own user";
    ComPtr<IYKData> info;
    ASSERT_EQ(Service<IHostContactInfo>()->GetContactInfo(kFriend, &info), S_OK);
    EXPECT_EQ(Bag::Find<WORD>(info, L"wToviVipLevel"), WORD{3});
    EXPECT_EQ(Service<IHostContactInfo>()->GetContactInfo(kStranger, &info), E_FAIL);
}

TEST_F(ContactsTest, UserNumbersAreCheckedAsText)
{
    using Util::Misc::UinCheck;
    // The range runs from 10000 to 4294967295, the largest 32-bit number, with both ends valid.
    // The 23-digit case must not wrap round into the range. A sign, a space or a letter makes the
    // text no number at all, even when the digits would fit.
    const std::pair<LPCWSTR, UinCheck> cases[] = {
        {L"10000", UinCheck::Valid},
        {L"4294967295", UinCheck::Valid},
        {L"9999", UinCheck::OutOfRange},
        {L"4294967296", UinCheck::OutOfRange},
        {L"99999999999999999999999", UinCheck::OutOfRange},
        {L"", UinCheck::NotANumber},
        {L"12345a", UinCheck::NotANumber},
        {L" 12345", UinCheck::NotANumber},
        {L"-12345", UinCheck::NotANumber},
        {L"+12345", UinCheck::NotANumber},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(Util::Misc::CheckUinValid(text), expected) << text;
}

TEST_F(ContactsTest, TheSignatureIsHandedOutOnlyUnderItsName)
{
    // A copy, so it can still be compared after the restart at the end.
    const std::vector<BYTE> signature = host().contacts.Signature();
    ASSERT_EQ(signature.size(), 32u);
    EXPECT_EQ(Util::Misc::Get32ByteValueAddedSign(), Util::Encode::Encode16(signature));
    // Base 16 takes two characters for each byte: 32 bytes give 64.
    EXPECT_EQ(Util::Misc::Get32ByteValueAddedSign().size(), 64u);

    ComPtr<IYKBuffer> buffer;
    ASSERT_EQ(Service<IHostSignature>()->GetSignature(kValueAddedSignature, &buffer), S_OK);
    EXPECT_TRUE(std::ranges::equal(Bag::Bytes(buffer), signature));
    // Failing results are negative. The buffer was filled by the call before, and must be empty
    // after this one.
    EXPECT_LT(Service<IHostSignature>()->GetSignature(L"bufOtherSignature", &buffer), 0);
    EXPECT_FALSE(buffer);

    // The first signature is held in the test, so the comparison is between two runs of the host.
    Restart();
    EXPECT_NE(host().contacts.Signature(), signature) << "every run has a signature of its own";
}

TEST_F(ContactsTest, TheUploadAuthorityMayStillBeComing)
{
    // The last value is what the answer variable must hold after the call. For Pending it is the
    // -1 put there beforehand, so a decision still to come leaves the variable untouched and can't
    // be taken for TRUE or FALSE.
    const std::tuple<Host::UploadAuthority, HRESULT, BOOL> cases[] = {
        {Host::UploadAuthority::Granted, S_OK, TRUE},
        {Host::UploadAuthority::Denied, S_OK, FALSE},
        {Host::UploadAuthority::Pending, E_PENDING, -1},
    };
    for (const auto& [authority, result, authorized] : cases) {
        host().contacts.uploadAuthority = authority;
        BOOL answer = -1;
        EXPECT_EQ(Service<IHostVasState>()->GetUploadAuthority(&answer), result);
        EXPECT_EQ(answer, authorized);
    }
}

} // namespace
