#pragma once

#include "Host/Base/Core.h"
#include "Host/Base/Loop.h"
#include "Sdk/Contacts.h"

#include <set>

namespace Host {

// What the host knows of one user.
struct Contact {
    std::wstring name;
    std::wstring accountName;
    WORD status = ContactStatus::Online;
    Gender gender = Gender::Unknown;
    RelationType relation = RelationType::Friend;

    BYTE product = IMProduct::Main;
    BYTE mode = IMMode::Standard;
    WORD version = 2013;
    MobileUserType mobileType = MobileUserType::None;
    bool allowsCCCommands = true;
    bool farvioUser = false;

    // ContactFlag bits.
    DWORD flags = 0;
    std::set<VasFlag> vasFlags;
    DWORD vipLevel = 0;
    WORD clientVipLevel = 0;
    std::set<MaskFlag> maskFlags;
    // The value-added-service record lags behind: it shows no avatar until its update is asked for.
    bool vasRecordStale = false;
};

enum class UploadAuthority { Granted, Denied, Pending };

// The user who is logged in and his contacts. The Set methods raise the events that a change at the server would; a
// change made through Add or Self raises none. User-interface thread.
class YKHOST_API Contacts : public Facility<Contacts> {
public:
    // The own user is known from the start, and is not on the contact list.
    Contacts(Core& core, Loop& loop, DWORD selfUin);

    DWORD SelfUin() const { return m_selfUin; }
    Contact& Self() { return Add(m_selfUin); }

    // The user's entry. A new one goes to the end of the contact list.
    Contact& Add(DWORD uin);
    // Null for an unknown user.
    Contact* Find(DWORD uin);
    // Without the own user.
    const std::vector<DWORD>& List() const { return m_list; }

    void SetStatus(DWORD uin, WORD status);
    void SetProduct(DWORD uin, BYTE product);
    void SetMode(DWORD uin, BYTE mode);
    void SetMaskFlag(DWORD uin, MaskFlag flag, bool on);
    void SetTyping(DWORD uin, bool typing);

    VasState GetVasState() const { return m_vasState; }
    // Being up to date is announced.
    void SetVasState(VasState state);
    // IHostVasState::UpdateUserVasInfo: the record is fetched again, and announced.
    void UpdateVasRecord(DWORD uin);

    // The value-added signature: 32 random bytes at first.
    const std::vector<BYTE>& Signature() const { return m_signature; }
    void SetSignature(std::vector<BYTE> signature);

    UploadAuthority uploadAuthority = UploadAuthority::Granted;

private:
    void Announce(DWORD kind, DWORD uin);

    Core& m_core;
    Loop& m_loop;
    const DWORD m_selfUin;
    std::map<DWORD, Contact> m_users;
    std::vector<DWORD> m_list;
    VasState m_vasState = VasState::UpToDate;
    std::vector<BYTE> m_signature;
    // The value-added-service records being fetched again.
    std::map<DWORD, Loop::Timer> m_vasUpdates;
};

} // namespace Host
