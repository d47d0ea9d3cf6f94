// The DIY editor of the custom-head page: a modal frame in which the head editor lets the user make a head picture of
// his own. It closes as soon as the editor has written that picture to the head preview file, or has failed. The page
// makes one for each click. User-interface thread.
#pragma once

#include "Flash/FlashHead.h"

#include <memory>

class CDIYHeadEditor final : public Com::CoClass<IFlashHeadSink> {
public:
    ~CDIYHeadEditor() override;

    // Runs the editor over the parent's window; TRUE when it closed with a picture written. FALSE at once when it ran
    // before or its frame cannot be built.
    BOOL Show(IGFElement* parent);

    // IFlashHeadSink
    STDMETHODIMP OnImageData(long result) override;
    STDMETHODIMP OnSelectedBounds(long, long, long, long) override { return S_OK; }

private:
    std::unique_ptr<CFlashHead> m_flashHead;
    ComPtr<IGFFrame> m_frame;
    BOOL m_result = FALSE;
};
