// The face actions: which animated faces a user's avatar can play, the map from message faces to them, and the
// setting that switches them.
#pragma once

#include "Sdk/Data.h"

#include <vector>

struct IYKVezzoActionMgr : IDispatch {
    // A newer face map from the server: E_INVALIDARG for a null digest.
    STDMETHOD(UpdateCharFaceMapXml)(DWORD timeStamp, IYKBuffer* digest) = 0;
    // The action face that a message of the user plays.
    STDMETHOD(GetActionFaceFromMsg)(IYKData* message, DWORD uin, int* face) = 0;
    // E_FAIL for a null out.
    STDMETHOD(HasUserActionFace)(int face, DWORD uin, BOOL* has) = 0;
    // Always S_OK; a forced reload reads the user's items again instead of the kept list.
    STDMETHOD(GetUserActionFace)(DWORD uin, std::vector<DWORD>* faces, BOOL forceReload) = 0;
    STDMETHOD(IsFaceActionEnabled)(BOOL* enabled) = 0;
    // The time stamp (0 when none) and digest of the face map on disk.
    STDMETHOD(GetLocalCharFaceInfo)(DWORD* timeStamp, IYKBuffer** digest) = 0;
};
COM_INTERFACE(IYKVezzoActionMgr, IDispatch, "{13B0E118-12E5-4076-B345-18583ED108EA}");
