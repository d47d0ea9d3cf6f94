// The own head picture: shown beside the own name in the contact list from the file that the custom-head service
// keeps, previewed in the head-image dialog while a plug-in's page makes one, and committed from that page when the
// user confirms the dialog. User-interface thread.
#pragma once

#include "Host/Runtime.h"
#include "Sdk/Element.h"

namespace Messenger {

// The preview's size in the dialog.
constexpr SIZE kHeadPreviewSize{48, 48};

// Shows the stored head in the contact list's "SelfHead", now and whenever the service stores another.
void ShowSelfHead(Host::Runtime& host, IGFFrame* contactList);
// Follows the plug-in pages that the dialog's tabs open in "HeadPages", and shows their head in "HeadPreview".
void FollowHeadPages(IGFFrame* dialog);
// Commits the head of the shown plug-in page, when one shows a head. False when the service refused it, so that the
// dialog stays open.
bool CommitHeadPages(IGFFrame* dialog);

} // namespace Messenger
