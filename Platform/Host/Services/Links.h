#pragma once

#include "Host/Base/Core.h"
#include "Sdk/Chat.h"

#include <deque>

namespace Host {

// Takes a click on a link in a chat through the plug-ins' route filters to the link's own action. User-interface
// thread.
class YKHOST_API Links : public Facility<Links> {
public:
    explicit Links(Core& core);

    // The link is a copy, since its action may close the session that holds it.
    HRESULT Click(DWORD partner, MsgLink link);

    // IHostDataRouter::RouteToNext.
    HRESULT RouteToNext(IYKData* data, IYKData* result);

private:
    struct Route {
        MsgLink link;
        // Those still to be asked.
        std::deque<std::shared_ptr<const Core::Extension>> filters;
        bool ended = false;
    };

    HRESULT Follow(const MsgLink& link);

    Core& m_core;
    // The innermost click under way.
    Route* m_route = nullptr;
};

} // namespace Host
