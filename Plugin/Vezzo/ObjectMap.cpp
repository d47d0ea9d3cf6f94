#include "ObjectMap.h"

#include "VezzoEntry.h"

namespace Vezzo {

namespace {

constexpr Com::ClassEntry kClasses[] = {
    Com::Class<CVezzoEntry>(L"CVezzoEntry", "{54950B77-B2F5-4D0A-A5D2-178B6DF2E660}"),
};

} // namespace

Com::ObjectMap ObjectMap()
{
    return kClasses;
}

} // namespace Vezzo
