#include "ObjectMap.h"

#include "Core/ReportHelper.h"
#include "VezzoEntry.h"

namespace Vezzo {

namespace {

constexpr Com::ClassEntry kClasses[] = {
    Com::Class<CVezzoEntry>(L"CVezzoEntry", "{54950B77-B2F5-4D0A-A5D2-178B6DF2E660}"),
    Com::Class<CReportHelper>(L"CReportHelper", "{929DF184-3AF9-48F7-B4F3-74312FF17AB8}"),
};

} // namespace

Com::ObjectMap ObjectMap()
{
    return kClasses;
}

} // namespace Vezzo
