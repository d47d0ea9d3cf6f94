/*
 * Turns calls on the host's core into plain functions that answer TRUE or FALSE. One global
 * pointer is the shared state: the entry sets it, and each wrapper takes a counted copy of it,
 * makes its call and folds the HRESULT into a BOOL. The rest builds on these wrappers: strings and
 * folder keys begin from the plug-in's name, asked for anew each time, and the image queries look
 * their service up on every call.
 */
#include "Core/HostAccess.h"

#include "Include/IContactImageMgr.h"
#include "Sdk/Strings.h"
#include "Sdk/Timer.h"

namespace {

constexpr GUID kVezzoFileMgr = Com::Guid("{A43854E7-91D8-4299-874C-0B48CC58C241}");
constexpr GUID kBaseImageUpdateMgr = Com::Guid("{A99BA33F-4370-4631-BFEF-B8C653134CB8}");

IHostCore* g_core = nullptr;

// The core with a reference of its own, so that a call cannot lose it halfway.
ComPtr<IHostCore> Core()
{
    // The raw pointer becomes a ComPtr on return, which adds the reference; a null core gives an
    // empty one.
    return g_core;
}

} // namespace

namespace Util::Core {

void SetCore(IHostCore* core)
{
    g_core = core;
}

BOOL GetService(REFIID iid, void** out)
{
    // The leading :: is needed, because inside this namespace a bare Core means Util::Core itself
    // and not the function.
    const ComPtr<IHostCore> core = ::Core();
    return core && SUCCEEDED(core->GetService(iid, out));
}

BOOL GetExtensionPoint(REFGUID point, IHostExtensionPoint** out)
{
    const ComPtr<IHostCore> core = ::Core();
    return core && SUCCEEDED(core->GetExtensionPoint(point, out));
}

BOOL CreateInstance(REFGUID classKey, REFIID iid, void** out)
{
    const ComPtr<IHostCore> core = ::Core();
    return core && SUCCEEDED(core->CreateInstance(classKey, iid, out));
}

BOOL Advise(REFIID event, REFGUID source, IYKData* filter, IUnknown* sink)
{
    const ComPtr<IHostCore> core = ::Core();
    return core && SUCCEEDED(core->Advise(event, source, filter, sink));
}

BOOL Unadvise(REFIID event, IUnknown* sink)
{
    const ComPtr<IHostCore> core = ::Core();
    return core && SUCCEEDED(core->Unadvise(event, sink));
}

BOOL NotifyExtension(REFIID extension, REFGUID element, LPCWSTR key, IYKData* data)
{
    const ComPtr<IHostCore> core = ::Core();
    return core && SUCCEEDED(core->NotifyExtension(extension, element, key, data));
}

CYKStringW GetPluginName()
{
    CYKBSTR name;
    if (const ComPtr<IHostCore> core = ::Core())
        core->GetPluginName(name.Put());
    return name.Text();
}

} // namespace Util::Core

LPCWSTR LoadPluginString(LPCWSTR id)
{
    return YKStringBundle::LoadStringW(Util::Core::GetPluginName() + L":" + TextOf(id));
}

CYKStringW GetGlobalDataMiscDir()
{
    // For a plug-in named Vezzo this is "GlobalDataMisc:Vezzo\", whereas the keys further down put
    // the name first, as in "Vezzomisc:". Without a core the name drops out and "GlobalDataMisc:\"
    // remains.
    return L"GlobalDataMisc:" + Util::Core::GetPluginName() + L"\\";
}

CYKStringW GetGlobalSysTempDir()
{
    return L"GlobalSysTemp:" + Util::Core::GetPluginName() + L"\\";
}

CYKStringW GetUserSysWinTempDir()
{
    return L"UserSysWinTemp:" + Util::Core::GetPluginName() + L"\\";
}

CYKStringW GetPluginMiscKey()
{
    return Util::Core::GetPluginName() + L"misc:";
}

CYKStringW GetPluginResKey()
{
    return Util::Core::GetPluginName() + L"res:";
}

CYKStringW GetPluginLocaleKey()
{
    return Util::Core::GetPluginName() + L"locale:";
}

CYKStringW GetPluginXtmlKey()
{
    return Util::Core::GetPluginName() + L"xtml:";
}

CYKStringW GetOSRootKey()
{
    return L"OSRoot:";
}

BOOL GetVezzoFileMgr(IVezzoFileMgr** manager)
{
    return Util::Core::GetService(kVezzoFileMgr, reinterpret_cast<void**>(manager));
}

BOOL GetBaseImageUpdateMgr(IYKBaseImageUpdateMgr** manager)
{
    return Util::Core::GetService(kBaseImageUpdateMgr, reinterpret_cast<void**>(manager));
}

BOOL CheckPelmoUser(DWORD uin)
{
    BOOL pelmoUser = FALSE;
    // The HRESULT is not looked at; the FALSE set above stands unless the service writes another
    // value.
    if (const auto images = Util::Core::GetService<IContactImageMgr>())
        images->IsPelmoUser(uin, &pelmoUser);
    return pelmoUser;
}

BYTE GetContactDisplayImageType(DWORD uin)
{
    BYTE type = ImageType::Unknown;
    const auto images = Util::Core::GetService<IContactImageMgr>();
    // A failed call returns the constant, not the variable, which the service may have written to
    // before failing.
    if (!images || FAILED(images->GetDisplayImageType(uin, &type)))
        return ImageType::Unknown;
    return type;
}

DWORD GetRegulatedTime32()
{
    __time64_t now = 0;
    if (!Util::Time::GetRegulatedTime(&now))
        now = _time64(nullptr);
    // The value runs up to 4294967295, reached in 2106, and then starts again at 0.
    return static_cast<DWORD>(now);
}
