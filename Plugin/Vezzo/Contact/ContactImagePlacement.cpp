#include "Contact/ContactImagePlacement.h"

#include "Core/HostAccess.h"

HRESULT PlaceContactImage(const ContactImageSettings& settings, IGFElement* parent, IGFElement** control)
{
    const auto image = Util::Core::CreateInstance<IContactImageControl>();
    if (!image)
        return E_FAIL;
    image->SetUin(settings.uin);
    if (settings.chatFrame)
        image->SetChatFrameId(*settings.chatFrame);
    image->SetLayout(settings.layout, settings.smallSize);
    image->SetRefreshButton(settings.refreshButton);
    image->SetFuncPanel(settings.funcPanel);
    image->SetRightButtonMenu(settings.rightButtonMenu);
    if (settings.scene)
        image->SetScene(*settings.scene);
    if (settings.style)
        image->ApplyStyle(settings.style);
    image->Create(parent);
    return Com::HandOut(image, control);
}
