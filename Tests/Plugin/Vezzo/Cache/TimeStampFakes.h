// The plug-in's managers that the time-stamp managers hand their results to, played by the tests: each notes what it
// is told.
#pragma once

#include "Include/IContactImageMgr.h"
#include "Sdk/Report.h"
#include "Services/IMainFilmMgr.h"
#include "Services/IVezzoFileMgr.h"
#include "Services/IVezzoSnapShotMgr.h"
#include "Services/IYKBaseImageUpdateMgr.h"
#include "Services/IYKVezzoActionMgr.h"

#include <functional>
#include <map>

namespace TimeStampFakes {

class Reports final : public Com::Object<IReportExt> {
public:
    std::vector<std::wstring> heard;

    STDMETHODIMP OnReport(LPCWSTR report) override
    {
        heard.push_back(report);
        return S_OK;
    }
};

class Images final : public Com::Object<IContactImageMgr> {
public:
    std::vector<std::pair<DWORD, BOOL>> updates;

    STDMETHODIMP GetDisplayImageType(DWORD, BYTE*) override { return E_NOTIMPL; }
    STDMETHODIMP IsPelmoUser(DWORD, BOOL*) override { return E_NOTIMPL; }
    STDMETHODIMP SetSelfContactImage(BYTE, IYKData*) override { return E_NOTIMPL; }
    STDMETHODIMP UpdateContactImage(DWORD uin, BOOL force) override
    {
        updates.emplace_back(uin, force);
        return S_OK;
    }
    STDMETHODIMP GetContactData(DWORD, IYKData**) override { return E_NOTIMPL; }
    STDMETHODIMP SetImageType(DWORD, BYTE) override { return E_NOTIMPL; }
    STDMETHODIMP Commit() override { return E_NOTIMPL; }
};

class Files final : public Com::Object<IVezzoFileMgr> {
public:
    std::vector<std::pair<DWORD, BOOL>> updates;

    STDMETHODIMP UpdateVezzo(DWORD uin, BOOL force) override
    {
        updates.emplace_back(uin, force);
        return S_OK;
    }
    STDMETHODIMP GetGifFile(DWORD, BSTR*, BOOL*) override { return E_NOTIMPL; }
    STDMETHODIMP GetGifOrDefault(DWORD, BSTR*) override { return E_NOTIMPL; }
    STDMETHODIMP ShowFlashVersionOldTip(IYKMsgPack**) override { return E_NOTIMPL; }
    STDMETHODIMP CheckFlashVersion(BOOL*) override { return E_NOTIMPL; }
    STDMETHODIMP GetVezzo2XmlFiles(DWORD, BSTR*, BSTR*, BOOL*) override { return E_NOTIMPL; }
    STDMETHODIMP GetUserStyle(DWORD, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP GetXmlInfo(DWORD, DWORD*, DWORD*) override { return E_NOTIMPL; }
};

// A caller of a single fetch. What it does from inside its call is the test's.
class Answers final : public Com::Object<ICallback> {
public:
    std::vector<std::pair<long, DWORD>> heard;
    std::function<void()> during;

    STDMETHODIMP OnCallback(long result, DWORD key, IYKData*) override
    {
        heard.emplace_back(result, key);
        if (during)
            during();
        return S_OK;
    }
};

inline std::vector<BYTE> Digest(BYTE fill)
{
    return std::vector<BYTE>(16, fill);
}

inline std::wstring Hex(IYKBuffer* digest)
{
    return digest ? Util::Encode::Encode16(Bag::Bytes(digest)) : L"none";
}

// The four managers of shared files, as one object that answers with the local values it is given and notes every
// hand-over as text.
class Owners final : public Com::Object<IMainFilmMgr, IVezzoSnapShotMgr, IYKVezzoActionMgr, IYKBaseImageUpdateMgr> {
public:
    struct Local {
        DWORD timeStamp = 0;
        // Null leaves the caller's digest alone.
        ComPtr<IYKBuffer> digest;
    };
    // By type: 9, 2, 4, then 5 to 8.
    std::map<BYTE, Local> local;
    std::vector<std::wstring> handedOver;

    // IMainFilmMgr
    STDMETHODIMP UpdateMainFilm(DWORD timeStamp, IYKBuffer* digest) override
    {
        return Note(L"MainFilm", timeStamp, digest);
    }
    STDMETHODIMP GetMainFilmPath(BSTR*) override { return E_NOTIMPL; }
    STDMETHODIMP GetMainFilmDir(BSTR*) override { return E_NOTIMPL; }
    STDMETHODIMP GetLocalMainFilmInfo(DWORD* timeStamp, IYKBuffer** digest) override
    {
        return Give(9, timeStamp, digest);
    }

    // IVezzoSnapShotMgr
    STDMETHODIMP GetSnapShot(DWORD, BSTR) override { return E_NOTIMPL; }
    STDMETHODIMP GetSnapShotFromSwf(DWORD, BSTR) override { return E_NOTIMPL; }
    STDMETHODIMP GetSnapShotMoviePath(BSTR*) override { return E_NOTIMPL; }
    STDMETHODIMP UpdateSnapShotMovie(DWORD timeStamp, IYKBuffer* digest) override
    {
        return Note(L"SnapShot", timeStamp, digest);
    }
    STDMETHODIMP GetUserSnapShot(DWORD, BSTR*, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP GetLocalSnapShotMovieInfo(DWORD* timeStamp, IYKBuffer** digest) override
    {
        return Give(2, timeStamp, digest);
    }

    // IYKVezzoActionMgr
    STDMETHODIMP UpdateCharFaceMapXml(DWORD timeStamp, IYKBuffer* digest) override
    {
        return Note(L"CharFace", timeStamp, digest);
    }
    STDMETHODIMP GetActionFaceFromMsg(IYKData*, DWORD, int*) override { return E_NOTIMPL; }
    STDMETHODIMP HasUserActionFace(int, DWORD, BOOL*) override { return E_NOTIMPL; }
    STDMETHODIMP GetUserActionFace(DWORD, std::vector<DWORD>*, BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP IsFaceActionEnabled(BOOL*) override { return E_NOTIMPL; }
    STDMETHODIMP GetLocalCharFaceInfo(DWORD* timeStamp, IYKBuffer** digest) override
    {
        return Give(4, timeStamp, digest);
    }

    // IYKBaseImageUpdateMgr
    STDMETHODIMP UpdateBaseImage(std::vector<DWORD> timeStamps, std::vector<CYKBuffer> digests) override
    {
        std::wstring text = L"BaseImage";
        for (size_t i = 0; i < timeStamps.size(); ++i)
            text += Format(L" %lu:%s", timeStamps[i], Util::Encode::Encode16(digests.at(i).Bytes()));
        handedOver.push_back(text);
        return S_OK;
    }
    STDMETHODIMP GetDefaultAvatarPath(DWORD, BSTR*) override { return E_NOTIMPL; }
    STDMETHODIMP GetDefaultSnapShotPath(DWORD, BSTR*, BOOL, BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP GetLocalTimeStamp(int type, DWORD* timeStamp, IYKBuffer** digest) override
    {
        return Give(static_cast<BYTE>(type + 5), timeStamp, digest);
    }

private:
    HRESULT Give(BYTE type, DWORD* timeStamp, IYKBuffer** digest)
    {
        const Local& values = local[type];
        *timeStamp = values.timeStamp;
        if (values.digest)
            *digest = ComPtr<IYKBuffer>(values.digest).Detach();
        return S_OK;
    }

    HRESULT Note(const std::wstring& owner, DWORD timeStamp, IYKBuffer* digest)
    {
        handedOver.push_back(Format(L"%s %lu:%s", owner, timeStamp, Hex(digest)));
        return S_OK;
    }
};

} // namespace TimeStampFakes
