#pragma once

#include "Host/Base/Core.h"
#include "Sdk/Settings.h"

namespace Host {

// The configuration centre. It stores nothing: every item is read and written through the extension that owns it. What
// it would send to its server it keeps in `uploaded`. User-interface thread.
class YKHOST_API Settings : public Facility<Settings> {
public:
    explicit Settings(Core& core);

    // Nothing, and false, when no extension owns the item.
    std::optional<bool> Get(WORD itemId);
    bool Set(WORD itemId, bool value);

    // The two directions of a synchronisation, as bags of coded items.
    ComPtr<IYKData> Collect();
    void Update(IYKData* serverData);

    // The coded items of the changes made through Set.
    const ComPtr<IYKData> uploaded = Util::Data::CreateYKData();

private:
    Core& m_core;
};

} // namespace Host
