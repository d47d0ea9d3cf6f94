#include "VezzoEntry.h"

#include "Core/ExtensionList.h"
#include "Core/Log.h"
#include "Core/ReportHelper.h"
#include "Services/IMiscTSFetcher.h"
#include "Services/IVezzo2TSMgr.h"
#include "Services/IVezzoMsgChannelMgr.h"

namespace {

// The name in the plug-in's information, with the bundle's texts put in: empty when the information has none, and
// nothing when the core gives no information.
std::optional<CYKStringW> ReadPluginName(IHostCore* core)
{
    ComPtr<IHostPluginInfo> info;
    if (FAILED(core->GetPluginInfo(&info)) || !info)
        return std::nullopt;
    const ComPtr<IYKData> bag = Util::Data::CreateYKData();
    info->Fill(bag.Get());
    Util::Convert::ConvertYKDataStringBundle(bag.Get());
    return Bag::GetString(bag, L"name");
}

} // namespace

CVezzoEntry::~CVezzoEntry()
{
    Util::Core::SetCore(nullptr);
}

STDMETHODIMP CVezzoEntry::OnStartup(IHostCore* core, BOOL loggedIn)
{
    // Whatever fails here stays with the plug-in: the host is told of success in every case.
    try {
        [[maybe_unused]] const auto alive = Com::KeepAlive(this);
        Util::Core::SetCore(core);
        if (const std::optional<CYKStringW> name = core ? ReadPluginName(core) : std::nullopt) {
            const CYKBSTR strPluginName = MakeYKBSTR(*name);
            FireExtensions<IPluginEventExt>(
                VEZZO_HERE, L"OnPluginStartup(strPluginName.GetBSTR())",
                [&](IPluginEventExt* extension) { extension->OnPluginStartup(strPluginName); });
        }
        if (!loggedIn)
            return S_OK;

        // The managers are created by the host; the entry only starts their work.
        VEZZO_LOG(LogKey::Vezzo, L"Begin to fetch miscTS");
        if (const auto fetcher = Util::Core::GetService<IMiscTSFetcher>())
            fetcher->Start();
        VEZZO_LOG(LogKey::Vezzo, L"Begin to bulk fetch vezzo2TS");
        if (const auto timeStamps = Util::Core::GetService<IVezzo2TSMgr>())
            timeStamps->BulkFetchAtLogin();
        VEZZO_LOG(LogKey::Vezzo, L"Begin to UpdateMsgChannelInfo");
        if (const auto channel = Util::Core::GetService<IVezzoMsgChannelMgr>())
            channel->UpdateMsgChannelInfo();
    } catch (...) {
    }
    return S_OK;
}

STDMETHODIMP CVezzoEntry::OnShutdown()
{
    CReportHelper::ReleaseCodec();
    Util::Core::SetCore(nullptr);
    return S_OK;
}
