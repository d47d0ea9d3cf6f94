// The client movie, which draws every avatar from its item movies: where the copy to load lies, and keeping it
// current with the server's version. A newer movie waits beside the one in use until the plug-in next starts.
#pragma once

#include "Sdk/Data.h"

struct IMainFilmMgr : IUnknown {
    // Downloads the movie when the server's time stamp differs from the stored one, or when the movie in use does not
    // match the server's digest. Always S_OK.
    STDMETHOD(UpdateMainFilm)(DWORD serverTimeStamp, IYKBuffer* serverHash) = 0;
    // The movie in use, else the copy shipped with the plug-in; E_FAIL when neither exists. The caller frees it.
    STDMETHOD(GetMainFilmPath)(BSTR* path) = 0;
    // The folder of the movie in use, with its closing backslash, whether or not the movie is there: the base of
    // movie-relative loads. Always S_OK.
    STDMETHOD(GetMainFilmDir)(BSTR* folder) = 0;
    // The time stamp (0 when none) and digest (left alone when none) of the last download that was kept. E_POINTER
    // for a null out, E_FAIL without the settings.
    STDMETHOD(GetLocalMainFilmInfo)(DWORD* timeStamp, IYKBuffer** hash) = 0;
};
COM_INTERFACE(IMainFilmMgr, IUnknown, "{1807BA66-FFC8-4156-B4D9-BE5B1D8D69F6}");
