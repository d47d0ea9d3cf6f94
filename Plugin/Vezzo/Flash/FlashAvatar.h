// The plug-in's side of the conversation with the avatar movie. One belongs to each avatar control, which creates it
// with new and deletes it: it owns the Flash engine inside the control, loads the client movie and the still picture
// that lies over it while the avatar loads, initialises the movie, passes it variables and notices, and turns the
// movie's calls into calls on the control's business object or into the downloads that the movie asks for.
// User-interface thread.
//
// The movie's calls arrive from inside the player, also while one of this object's own commands is on the stack, and
// the business object may delete this object from inside them: nothing here touches the object after such a call.
#pragma once

#include "Flash/IFlashEngine.h"
#include "Flash/IVezzoBusiness.h"
#include "Flash/MovieCall.h"

#include "Core/GFMessageListenerHelper.h"
#include "Sdk/Http.h"

#include <map>

// What the avatar control passes to InitFlash. Null paths of the XML files mean that the user's files are not all
// there.
struct FlashInitParams {
    BSTR avatarXml = nullptr;
    BSTR functionXml = nullptr;
    // The own user number as decimal text.
    BSTR selfUin = nullptr;
    // The default avatar movie, which the control attaches itself; not sent by InitFlash.
    BSTR defaultAvatar = nullptr;
    BOOL firstSwitch = FALSE;
    BSTR marketUrl = nullptr;
    BOOL secondSwitch = FALSE;
    // The client movie's folder, the base of the movie's relative loads.
    BSTR baseFolder = nullptr;
    DWORD avatarTimeStamp = 0;
    DWORD functionTimeStamp = 0;
};

class CFlashAvatar : public IFlashEventSink, public CYKHttpDownloadSink {
public:
    // The avatar on the movie's stage.
    static constexpr int kAvatarWidth = 140;
    static constexpr int kAvatarHeight = 226;

    CFlashAvatar();
    CFlashAvatar(const CFlashAvatar&) = delete;
    CFlashAvatar& operator=(const CFlashAvatar&) = delete;
    virtual ~CFlashAvatar();

    // The installed player's version words; 0 and 0 when there is none. S_OK unless a pointer is null. Uses nothing
    // of the object.
    HRESULT GetFlashVersionChecked(DWORD* versionMS, DWORD* versionLS);

    // A new engine in the parent, with the client movie in layer 0 and the overlay, when there is one, in layer 1.
    // With a player older than version 8 only the overlay is shown, in layer 0, and every command is refused.
    // `restricted` refuses the movie's magic movies and executions. The owner is kept with a reference.
    HRESULT LoadFlash(IGFElement* parent, LPCWSTR mainMovie, LPCWSTR overlayMovie, const RECT* rect,
                      const POINT* offset, DWORD restricted, IVezzoBusiness* owner);

    // Each command answers E_NOTIMPL without an engine or a usable player, and otherwise what the engine answers.
    HRESULT InitFlash(FlashInitParams params);
    HRESULT SetClientVersion();
    HRESULT AttachItem(LPCWSTR itemMovie, int item, int x, int y);
    HRESULT AttachEnv(LPCWSTR name, LPCWSTR value);
    // "ONLINE" status, "FACE" action or "INPUT" typing state, with the value as decimal text; any other name sends
    // nothing.
    HRESULT NotifyStatus(LPCWSTR name, LPCWSTR value);
    HRESULT NotifyDynaShowOn();
    HRESULT NotifyDynaShowOff();
    HRESULT NotifyMarketUrl(LPCWSTR url);
    // Tells the movie the new offset and moves the engine.
    HRESULT SetRect(const RECT* rect, const POINT* offset);

    HRESULT GetEngine(IFlashEngine** engine);
    // The engine goes to the delayed release; commands are refused from then on.
    HRESULT CloseEngine();
    HRESULT ReleaseOwner();

    // The installed player is version 8 or newer; set by LoadFlash.
    BOOL IsPlayerReady() const { return m_playerReady; }
    IVezzoBusiness* Owner() const { return m_owner.Get(); }

    // IFlashEventSink: the movie's calls.
    HRESULT OnEvent(DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                    EXCEPINFO* excepInfo, UINT* argErr) override;

    // CYKHttpDownloadSink: the end of a download that the movie asked for.
    void OnDownloadComplete(CYKHttpDownload* download, DWORD error) override;

private:
    using Arguments = std::vector<const TiXmlElement*>;

    template <class... Args>
    HRESULT Command(LPCWSTR function, LPCWSTR types, const Args&... args);

    void OnOverlayUnload();

    HRESULT AnalyseCmd_OpenMagicMovie(const Arguments& arguments);
    HRESULT AnalyseCmd_Notify(const Arguments& arguments);
    HRESULT AnalyseCmd_Execute(const Arguments& arguments);
    HRESULT AnalyseCmd_Download(const Arguments& arguments);
    HRESULT AnalyseCmd_ShowMinibar(const Arguments& arguments);
    HRESULT AnalyseCmd_OpenQuickPanel(const Arguments& arguments);
    HRESULT AnalyseCmd_CloseMagicMovie(const Arguments& arguments);
    HRESULT AnalyseCmd_RefreshMovie();
    HRESULT AnalyseCmd_ToggleWin(const Arguments& arguments);

    ComPtr<IFlashEngine> m_engine;
    ComPtr<IVezzoBusiness> m_owner;
    CGFMessageListenerHelper<CFlashAvatar> m_messages{this};
    BOOL m_playerReady = FALSE;
    BOOL m_unloadOverlay = FALSE;
    DWORD m_restricted = 0;
    int m_avatarWidth = 0;
    int m_avatarHeight = 0;
    int m_elementWidth = 0;
    int m_elementHeight = 0;
    int m_offsetX = 0;
    int m_offsetY = 0;
    // The servers that the movie's downloads name by number.
    std::map<int, CYKStringW> m_baseUrls;
    CYKStringW m_downloadFile;
    CYKStringW m_downloadUrl;
    CYKHttpDownload m_download;
    CYKStringW m_overlayMovie;
    BOOL m_downloading = FALSE;
    MovieCall::LifeToken m_life;
};
