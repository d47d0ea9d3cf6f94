#pragma once

#include "Host/Base/Core.h"
#include "Sdk/Client.h"

namespace Host {

// The user's own head picture, kept in his data folder. User-interface thread.
class YKHOST_API CustomHead : public Facility<CustomHead> {
public:
    static constexpr wchar_t kFile[] = L"UserDataMisc:CustomHead.jpg";

    explicit CustomHead(Core& core);

    // A CustomHeadResult. Unless the picture is accepted, the earlier one stays.
    int Set(const std::wstring& path);

    // The answer of a server that refuses every picture.
    std::optional<int> refusal;
    std::function<void()> onChanged;
};

} // namespace Host
