// The neighbours of the contact-image components, played by the tests: each notes what it is told. The second client's
// image service comes with a later piece of work; the others stand in for managers whose own work would download.
#pragma once

#include "Include/IContactImageMgr.h"
#include "Include/IPelmoShow.h"
#include "Services/IVezzoFileMgr.h"

namespace ContactFakes {

class PelmoShow final : public Com::Object<IPelmoShow> {
public:
    std::vector<DWORD> asked;
    std::vector<std::pair<DWORD, ComPtr<IYKData>>> received;
    std::vector<ComPtr<IYKData>> selfInfos;

    STDMETHODIMP GetPelmoShowInfo(DWORD, IYKData**) override { return E_NOTIMPL; }
    STDMETHODIMP SetSelfInfo(IYKData* info) override
    {
        selfInfos.emplace_back(info);
        return S_OK;
    }
    STDMETHODIMP SendContactImage(DWORD toUin) override
    {
        asked.push_back(toUin);
        return S_OK;
    }
    STDMETHODIMP ReceivePelmoShow(DWORD uin, IYKData* body) override
    {
        received.emplace_back(uin, body);
        return S_OK;
    }
    STDMETHODIMP SetCustomPelmoShow(DWORD, BSTR) override { return E_NOTIMPL; }
};

class Files final : public Com::Object<IVezzoFileMgr> {
public:
    std::vector<std::pair<DWORD, BOOL>> updates;
    BOOL tooOld = FALSE;
    // The default picture is all there is.
    BOOL onlyDefault = FALSE;
    int flashChecks = 0;

    STDMETHODIMP UpdateVezzo(DWORD uin, BOOL force) override
    {
        updates.emplace_back(uin, force);
        return S_OK;
    }
    STDMETHODIMP GetGifFile(DWORD, BSTR* file, BOOL* isDefault) override
    {
        *isDefault = onlyDefault;
        return HandOutText(L"C:\\none.gif", file);
    }
    STDMETHODIMP GetGifOrDefault(DWORD, BSTR*) override { return E_NOTIMPL; }
    STDMETHODIMP ShowFlashVersionOldTip(IYKMsgPack** message) override
    {
        *message = Util::Msg::CreateMsgPack({MsgText{L"too old"}}).Detach();
        return S_OK;
    }
    STDMETHODIMP CheckFlashVersion(BOOL* old) override
    {
        ++flashChecks;
        *old = tooOld;
        return S_OK;
    }
    STDMETHODIMP GetVezzo2XmlFiles(DWORD, BSTR*, BSTR*, BOOL*) override { return E_NOTIMPL; }
    STDMETHODIMP GetUserStyle(DWORD, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP GetXmlInfo(DWORD, DWORD*, DWORD*) override { return E_NOTIMPL; }
};

// Hears the contact-image event.
class ImageEvents final : public Com::Object<IContactImageEvt> {
public:
    std::vector<std::pair<DWORD, BYTE>> heard;

    STDMETHODIMP OnImageTypeUpdate(DWORD uin, BYTE type) override
    {
        heard.emplace_back(uin, type);
        return S_OK;
    }
};

} // namespace ContactFakes
