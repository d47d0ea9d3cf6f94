// The sandbox's player: a control that answers to the Flash player's identifiers and plays the movies' side of their
// protocol with pictures in place of movies. Each of its files differs from the others only in its version resource.
//
// ISandboxPlayer is an extra interface for tests and the tour; the plug-in never uses it.
#pragma once

#include "Com/Interface.h"

#include <array>
#include <string>

struct ISandboxPlayer : IUnknown {
    // Sends the call as the movie would, to every advised sink in turn; gives the last sink's answer, S_FALSE when
    // none is advised.
    STDMETHOD(SendCall)(BSTR request) = 0;
    STDMETHOD(SendCommand)(BSTR command, BSTR arguments) = 0;
    // Plays that many frames at once, as the frame timer would.
    STDMETHOD(Advance)(UINT frames) = 0;
    // What the movies hold, by name: "layer0" (the URL of a layer), "kind0" ("avatar", "snapshot", "picture" or
    // ""), "status", "typing", "face", "dynamic", "offset", "marketUrl", "clientVersion", "download" (the last 1007
    // notice), "items" (the drawn layers' files, one a line), "scale", "align", "variable:NAME" (SetVariable) and
    // "env:NAME" (attachEnv). E_INVALIDARG for an unknown name; an empty text when it is not set.
    STDMETHOD(GetValue)(BSTR name, BSTR* value) = 0;
};
COM_INTERFACE(ISandboxPlayer, IUnknown, "{6E0B7A52-3C1D-4F8E-9A26-5D41C8B7E903}");

namespace Sandbox::Player {

// The files beside the program, one for each version of the player.
struct Build {
    int major;
    const wchar_t* file;
    // The file version that its resource holds.
    DWORD versionMS;
    DWORD versionLS;
};

constexpr std::array<Build, 3> kBuilds{{
    {7, L"VezzoPlayer7.dll", 0x70000, 0x13'0000},
    {8, L"VezzoPlayer8.dll", 0x80000, 0x16'0000},
    {9, L"VezzoPlayer9.dll", 0x90000, 0x7C'0000},
}};

// The movie's frames per second when nothing advances it.
constexpr UINT kFramesPerSecond = 12;
// How many frames a picture that is played runs before it asks to be closed.
constexpr UINT kPlayFrames = 18;
// How many frames a face action shows.
constexpr UINT kFaceFrames = 24;

// The avatar's size on the stage and in a snapshot.
constexpr SIZE kAvatarSize{140, 226};

} // namespace Sandbox::Player
