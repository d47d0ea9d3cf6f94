/*
 * Runs the head editor in a modal frame and turns its outcome into the return value of Show. Show
 * blocks in DoModal; meanwhile OnImageData stores the result in m_result and closes the frame,
 * after which Show reads it. The frame pointer is kept after closing, which is why one object
 * serves one run.
 */
#include "Head/DIYHeadEditor.h"

#include "Core/GFUtil.h"

namespace {

constexpr wchar_t kLayout[] = L"VezzoHead.xml|DIYHeadEditor";
constexpr wchar_t kContainer[] = L"DIYEditorContainer";

} // namespace

CDIYHeadEditor::~CDIYHeadEditor()
{
    m_flashHead.reset();
    if (const ComPtr<IGFFrame> frame = std::move(m_frame))
        frame->Destroy();
}

BOOL CDIYHeadEditor::Show(IGFElement* parent)
{
    if (m_frame)
        return FALSE;
    m_frame = Util::GF::CreateGFElementByXtml<IGFFrame>(Util::GF::PluginLayout(kLayout), parent);
    if (!m_frame)
        return FALSE;
    // Calls that arrive during the modal loop could drop the last outside reference, and members
    // are still used after it.
    [[maybe_unused]] const auto alive = Com::KeepAlive(this);

    if (!m_flashHead)
        m_flashHead = std::make_unique<CFlashHead>();
    const ComPtr<IGFElement> container = Util::GF::GetChildElement(m_frame.Get(), kContainer);
    const RECT rect = container ? container->GetWindowBounds() : RECT{};
    const POINT offset{};
    VezzoHelper::InitFlashHead(m_flashHead.get(), container.Get(), &rect, &offset, HeadEditorMode::Diy, this);

    m_result = FALSE;
    const ComPtr<IGFFrame> frame = m_frame;
    frame->DoModal(parent ? parent->GetWindowHandle() : nullptr);
    const BOOL result = m_result;
    m_flashHead->ReleaseSink();
    return result;
}

STDMETHODIMP CDIYHeadEditor::OnImageData(long result)
{
    m_result = result == HeadImageResult::Written;
    if (const ComPtr<IGFFrame> frame = m_frame)
        frame->Close(m_result);
    return S_OK;
}
