/*
 * Holds what the host knows of each user, the logged-in one included, in a map by number. It is
 * served in two ways: through COM services that the constructor registers with the core, and
 * through the Util functions at the end. Setters that keep a value store it before they fire their
 * event, so a sink that reads back sees the new state. Add makes a user who is not yet known,
 * while Find gives null.
 */
#include "Host/Services/Contacts.h"

#include "Host/Services/Events.h"

#include <bcrypt.h>

namespace Host {

namespace {

constexpr DWORD kSignatureLength = 32;
// The smallest number that the server gives out: shorter ones are no user's.
constexpr ULONGLONG kFirstUin = 10000;

std::vector<BYTE> RandomSignature()
{
    std::vector<BYTE> signature(kSignatureLength);
    // The system-preferred generator goes with a null algorithm handle. A failure throws, so that
    // no signature of zeros is ever handed out and no Contacts comes into being without a random
    // one.
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, signature.data(), kSignatureLength, BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
        throw std::runtime_error("no random numbers");
    return signature;
}

Contact* Find(DWORD uin)
{
    Contacts* contacts = Contacts::Current();
    // Null stands both for a host that is not running and for an unknown user, so callers need a
    // single check.
    return contacts ? contacts->Find(uin) : nullptr;
}

// The user's value, or the fallback for an unknown user or a stopped host.
template <class T>
T Read(DWORD uin, T (*read)(const Contact&), T fallback = {})
{
    // Callers spell out T, as in Read<WORD>, because it cannot be deduced from a lambda; with T
    // known, a lambda without captures turns into the function pointer.
    const Contact* contact = Find(uin);
    return contact ? read(*contact) : fallback;
}

class ContactList final : public Com::Object<IHostContactList> {
public:
    STDMETHODIMP GetContactList(IYKArray** uins) override
    try {
        if (!uins)
            return E_POINTER;
        *uins = nullptr;
        Contacts* contacts = Contacts::Current();
        if (!contacts)
            return E_UNEXPECTED;
        const ComPtr<IYKArray> list = Util::Data::CreateYKArray();
        for (const DWORD uin : contacts->List())
            RETURN_IF_FAILED(list->Add(uin));
        return Com::HandOut(list, uins);
    }
    COM_CATCH_RETURN()
};

class ContactInfo final : public Com::Object<IHostContactInfo> {
public:
    STDMETHODIMP GetContactInfo(DWORD uin, IYKData** info) override
    try {
        if (!info)
            return E_POINTER;
        *info = nullptr;
        const Contact* contact = Find(uin);
        if (!contact)
            return E_FAIL;
        return Com::HandOut(Util::Data::CreateYKData({{L"wToviVipLevel", contact->clientVipLevel}}), info);
    }
    COM_CATCH_RETURN()
};

class VasStateService final : public Com::Object<IHostVasState> {
public:
    STDMETHODIMP GetUserVasInfo(DWORD uin, IYKData** info) override
    try {
        if (!info)
            return E_POINTER;
        *info = nullptr;
        const Contact* contact = Find(uin);
        if (!contact)
            return E_FAIL;
        // A stale record hides the Registered bit alone and lets the other flags through.
        // IsFlagValid reads the flags directly and does not look at staleness.
        const DWORD flags = contact->vasRecordStale ? contact->flags & ~ContactFlag::Registered : contact->flags;
        return Com::HandOut(Util::Data::CreateYKData({{L"dwFlag", flags}}), info);
    }
    COM_CATCH_RETURN()

    STDMETHODIMP UpdateUserVasInfo(DWORD uin) override
    try {
        Contacts* contacts = Contacts::Current();
        // Unknown users are turned away here, since UpdateVasRecord itself takes any number.
        if (!contacts || !contacts->Find(uin))
            return E_FAIL;
        contacts->UpdateVasRecord(uin);
        return S_OK;
    }
    COM_CATCH_RETURN()

    STDMETHODIMP GetUpdateState(VasState* state) override
    {
        if (!state)
            return E_POINTER;
        const Contacts* contacts = Contacts::Current();
        *state = contacts ? contacts->GetVasState() : VasState::Unknown;
        return S_OK;
    }

    STDMETHODIMP GetUploadAuthority(BOOL* authorized) override
    {
        if (!authorized)
            return E_POINTER;
        const Contacts* contacts = Contacts::Current();
        if (!contacts)
            return E_UNEXPECTED;
        // A BOOL has no room for "not known yet", so the result code says it and the output stays
        // untouched; callers must look at the code first.
        if (contacts->uploadAuthority == UploadAuthority::Pending)
            return E_PENDING;
        *authorized = contacts->uploadAuthority == UploadAuthority::Granted;
        return S_OK;
    }
};

class SignatureService final : public Com::Object<IHostSignature> {
public:
    STDMETHODIMP GetSignature(LPCWSTR name, IYKBuffer** signature) override
    try {
        if (!signature)
            return E_POINTER;
        *signature = nullptr;
        const Contacts* contacts = Contacts::Current();
        if (!contacts)
            return E_UNEXPECTED;
        // There is one signature under one name; another name is an error, not an empty buffer.
        if (TextOf(name) != kValueAddedSignature)
            return E_INVALIDARG;
        return Com::HandOut(Util::Data::CreateYKBuffer(contacts->Signature()), signature);
    }
    COM_CATCH_RETURN()
};

} // namespace

Contacts::Contacts(Core& core, Loop& loop, DWORD selfUin)
    : m_core(core), m_loop(loop), m_selfUin(selfUin), m_signature(RandomSignature())
{
    // Makes the own user's entry without listing it, so the own user can be found from the start
    // but is not among the contacts.
    m_users[selfUin];
    // The services keep no pointer to this object but ask Contacts::Current at each call. Without
    // a current one they answer with an error, or with Unknown for the update state.
    core.SetService(ComPtr<IHostContactList>(Com::Make<ContactList>()));
    core.SetService(ComPtr<IHostContactInfo>(Com::Make<ContactInfo>()));
    core.SetService(ComPtr<IHostVasState>(Com::Make<VasStateService>()));
    core.SetService(ComPtr<IHostSignature>(Com::Make<SignatureService>()));
}

Contact& Contacts::Add(DWORD uin)
{
    // An entry that exists is left as it is, so adding a user twice neither resets the values nor
    // lists the number twice.
    const auto [entry, added] = m_users.try_emplace(uin);
    if (added && uin != m_selfUin)
        m_list.push_back(uin);
    return entry->second;
}

Contact* Contacts::Find(DWORD uin)
{
    const auto found = m_users.find(uin);
    return found == m_users.end() ? nullptr : &found->second;
}

void Contacts::SetStatus(DWORD uin, WORD status)
{
    // Add comes first, so a status for an unknown user also makes that user a contact. The
    // exchange stores the new status and yields the old one, which the event carries as
    // wPreviousStatus.
    const WORD previous = std::exchange(Add(uin).status, status);
    if (previous == status)
        return;
    const ComPtr<IYKData> change = Util::Data::CreateYKData({{L"wPreviousStatus", previous}, {L"wStatus", status}});
    m_core.Fire<IYKContactIMStatusEvt>(
        [&](IYKContactIMStatusEvt* sink) { sink->OnContactIMStatusEvt(StatusEvent::Changed, uin, change.Get()); });
}

void Contacts::SetProduct(DWORD uin, BYTE product)
{
    if (std::exchange(Add(uin).product, product) != product)
        Announce(ContactInfoEvent::Product, uin);
}

void Contacts::SetMode(DWORD uin, BYTE mode)
{
    if (std::exchange(Add(uin).mode, mode) == mode)
        return;
    // The own mode is announced without a number, through another interface than everybody else's.
    if (uin == m_selfUin)
        m_core.Fire<IModeEvent>([](IModeEvent* sink) { sink->OnModeChange(); });
    else
        m_core.Fire<IYKModeMgrExt>([uin](IYKModeMgrExt* sink) { sink->OnModeUpdate(uin); });
}

void Contacts::SetMaskFlag(DWORD uin, MaskFlag flag, bool on)
{
    std::set<MaskFlag>& flags = Add(uin).maskFlags;
    // Nothing to do when the flag already stands as asked, and then no event either.
    if (flags.contains(flag) == on)
        return;
    if (on)
        flags.insert(flag);
    else
        flags.erase(flag);
    // The data names the user but not the flag that changed, so a sink has to ask again, for
    // instance through IsMaskFlagValid. The sinks are chosen by the type number written as decimal
    // text.
    const ComPtr<IYKData> change = Util::Data::CreateYKData({{L"dwUin", uin}});
    FireTyped<IYKIMContactFlagEvent>(m_core, std::to_wstring(kMaskFlagType), [&](IYKIMContactFlagEvent* sink) {
        sink->OnIMContactFlagChange(kMaskFlagType, change.Get(), FlagChange::Modified);
    });
}

void Contacts::SetTyping(DWORD uin, bool typing)
{
    // Nothing is stored or compared, so a repeated call fires again.
    m_core.Fire<IInputStatusExt>([=](IInputStatusExt* sink) { sink->OnBuddyInputing(uin, typing ? 1 : 0); });
}

void Contacts::SetVasState(VasState state)
{
    // The exchange runs in any case, so every state is stored, but only a change to UpToDate is
    // announced: Unknown to UpToDate fires, a second UpToDate does not, nor does going back to
    // Unknown.
    if (std::exchange(m_vasState, state) == state || state != VasState::UpToDate)
        return;
    const ComPtr<IYKData> data = Util::Data::CreateYKData();
    m_core.Fire<IYKIMContactInfoEvt>(
        [&](IYKIMContactInfoEvt* sink) { sink->OnAllIMContactInfoUpdatedEvt(ContactInfoEvent::Vas, data.Get()); });
}

void Contacts::SetSignature(std::vector<BYTE> signature)
{
    m_signature = std::move(signature);
    // Fires even when the new signature equals the old one.
    FireTyped<IYKSignatureEvent>(m_core, kValueAddedSignature,
                                 [](IYKSignatureEvent* sink) { sink->OnSignatureChange(); });
}

void Contacts::UpdateVasRecord(DWORD uin)
{
    // As the server would answer: later, and once however often it is asked meanwhile.
    if (m_vasUpdates.contains(uin))
        return;
    m_vasUpdates[uin] = m_loop.After(0, [this, uin] {
        // The entry owns the timer that is running this lambda. Moved to a local, it outlives the
        // erase, and with it the captured values that the lines below still use.
        const Loop::Timer self = std::move(m_vasUpdates[uin]);
        // Gone before the announcement, so a sink that asks for another update from within the
        // event gets one instead of being taken for a repeat.
        m_vasUpdates.erase(uin);
        if (Contact* contact = Find(uin))
            contact->vasRecordStale = false;
        Announce(ContactInfoEvent::Vas, uin);
    });
}

void Contacts::Announce(DWORD kind, DWORD uin)
{
    m_core.Fire<IYKIMContactInfoEvt>([=](IYKIMContactInfoEvt* sink) { sink->OnIMContactInfoEvt(kind, uin); });
}

} // namespace Host

namespace Util::Contact {

using Host::Read;

DWORD GetSelfUin()
{
    const Host::Contacts* contacts = Host::Contacts::Current();
    return contacts ? contacts->SelfUin() : 0;
}

WORD GetStatus(DWORD uin)
{
    return Read<WORD>(
        uin, [](const Host::Contact& c) { return c.status; }, ContactStatus::Offline);
}

bool IsOnline(DWORD uin)
{
    // An unknown user counts as offline, through the fallback in GetStatus.
    return GetStatus(uin) != ContactStatus::Offline;
}

Gender GetPublicGender(DWORD uin)
{
    return Read<Gender>(
        uin, [](const Host::Contact& c) { return c.gender; }, Gender::Unknown);
}

RelationType GetRTypeByUin(DWORD uin)
{
    return Read<RelationType>(
        uin, [](const Host::Contact& c) { return c.relation; }, RelationType::None);
}

BYTE GetIMProduct(DWORD uin)
{
    // With no fallback named, an unknown user reads as 0, and in the functions below likewise as 0
    // or false.
    return Read<BYTE>(uin, [](const Host::Contact& c) { return c.product; });
}

BYTE GetMode(DWORD uin)
{
    return Read<BYTE>(uin, [](const Host::Contact& c) { return c.mode; });
}

WORD GetIMVersion(DWORD uin)
{
    return Read<WORD>(uin, [](const Host::Contact& c) { return c.version; });
}

MobileUserType GetMobileUserType(DWORD uin)
{
    return Read<MobileUserType>(
        uin, [](const Host::Contact& c) { return c.mobileType; }, MobileUserType::None);
}

bool IsAllowSendCCCmd(DWORD uin)
{
    return Read<bool>(uin, [](const Host::Contact& c) { return c.allowsCCCommands; });
}

bool IsFlagValid(DWORD uin, DWORD contactFlag)
{
    const DWORD flags = Read<DWORD>(uin, [](const Host::Contact& c) { return c.flags; });
    // Several bits may be asked for at once, and all must be set: flags of 5 satisfy 4 and 5 but
    // not 6. Zero is refused, since it would otherwise hold for every user.
    return contactFlag != 0 && (flags & contactFlag) == contactFlag;
}

bool IsVASFlagValid(DWORD uin, VasFlag flag)
{
    const Host::Contact* contact = Host::Find(uin);
    return contact && contact->vasFlags.contains(flag);
}

DWORD IsVASFlagValidEx(DWORD uin, VasValue value)
{
    // Other values have no number here and give 0, the same answer as for an unknown user.
    if (value != VasValue::VipLevel)
        return 0;
    return Read<DWORD>(uin, [](const Host::Contact& c) { return c.vipLevel; });
}

bool IsMaskFlagValid(DWORD uin, MaskFlag flag)
{
    const Host::Contact* contact = Host::Find(uin);
    return contact && contact->maskFlags.contains(flag);
}

} // namespace Util::Contact

namespace Util::Account {

CYKStringW GetAccountName(DWORD uin)
{
    return Host::Read<CYKStringW>(uin, [](const Host::Contact& c) { return c.accountName; });
}

} // namespace Util::Account

namespace Util::Misc {

UinCheck CheckUinValid(std::wstring_view text)
{
    // Only the digits 0 to 9 pass, so a sign, a space or another script's digit is NotANumber, and
    // the subtraction below stays within 0 to 9.
    if (text.empty() || !std::ranges::all_of(text, [](wchar_t c) { return c >= L'0' && c <= L'9'; }))
        return UinCheck::NotANumber;
    ULONGLONG value = 0;
    for (const wchar_t digit : text) {
        value = value * 10 + (digit - L'0');
        // Tested after each digit, so the value is at most MAXDWORD before it is multiplied, and
        // 64 bits cannot overflow however long the text is. 4294967296 fails at its tenth digit.
        // Leading zeros do no harm: 0010000 is valid, while 9999 falls below kFirstUin and is
        // OutOfRange.
        if (value > MAXDWORD)
            return UinCheck::OutOfRange;
    }
    return value < Host::kFirstUin ? UinCheck::OutOfRange : UinCheck::Valid;
}

CYKStringW Get32ByteValueAddedSign()
{
    const Host::Contacts* contacts = Host::Contacts::Current();
    // The same bytes that the signature service hands out, as text; empty when no host is running.
    return contacts ? Util::Encode::Encode16(contacts->Signature()) : CYKStringW();
}

namespace Farvio {

bool IsFarvioUser(DWORD uin)
{
    return Host::Read<bool>(uin, [](const Host::Contact& c) { return c.farvioUser; });
}

} // namespace Farvio

} // namespace Util::Misc
