#include "Contact/YKCustomFaceProvider.h"

#include "Contact/ContactImagePlacement.h"
#include "Core/GFUtil.h"
#include "Core/HostAccess.h"
#include "Services/IYKVezzoActionMgr.h"

namespace {

constexpr wchar_t kLinkLayout[] = L"VezzoPanel.xml|CusttomFaceVezzoLink";
constexpr DWORD kNoFace = 0xFFFFFFFF;

} // namespace

STDMETHODIMP CYKCustomFaceProvider::GetExtension(REFIID point, DWORD, DWORD, IUnknown** extension)
{
    // Any other place gets nothing, and no error.
    if (point != ExtPtFacePickerLink)
        return S_OK;
    return Com::HandOut(m_link.Get(), extension);
}

HRESULT CYKCustomFaceProvider::GetControl(IYKData* occurrence, IGFElement* parent, IGFElement** control)
{
    if (!occurrence || !parent || !control)
        return E_INVALIDARG;
    const auto face = static_cast<BYTE>(ReadOccurrence<DWORD>(occurrence, L"dwFaceID", kNoFace) & 0xFF);
    // The action faces are numbered from the first system face's code.
    const int action = Util::Msg::GetSysFaceCodeFromIndex(face) - Util::Msg::kFirstSysFaceCode;
    const auto actions = Util::Core::GetService<IYKVezzoActionMgr>();
    if (!actions)
        return E_FAIL;
    BOOL has = FALSE;
    actions->HasUserActionFace(action, Util::Contact::GetSelfUin(), &has);
    if (!has)
        return S_OK;
    if (const auto link = Util::GF::CreateGFElementByXtml<IGFPictureItem>(Util::GF::PluginLayout(kLinkLayout), parent))
        return Com::HandOut(ComPtr<IGFElement>(link), control);
    return S_OK;
}
