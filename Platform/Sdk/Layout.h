// Building elements from layout files.
//
// A layout reference is a file's path, "|" and the name of a child of its root: "Vezzoxtml:VezzoPanel.xml|VezzoFunc".
//
//     <Layouts>
//       <Style name="Heading" bold="true" margin="0,8,0,4"/>
//       <Frame name="Question" title="@IDS_TITLE" size="320,160" padding="16">
//         <Stack align="fill,top" gap="6">
//           <Text style="Heading" text="@IDS_HEADING"/>
//           <Image name="Preview" size="140,226" picture="Vezzores:Preview.png" border="#D5DAE1"/>
//         </Stack>
//         <Button name="Btn_OK" look="primary" text="@IDS_OK" align="right,bottom"/>
//       </Frame>
//     </Layouts>
//
// A value "@ID" is that text of the plug-in's string bundle, "@owner:ID" one of another owner's. Colours are "#RRGGBB"
// or "none", flags "true" or "false". An unknown tag, attribute or value fails the whole layout, and the log names it.
//
// Every element (see GFProperties)
//     name  hidden  enabled  tip  focusable  passesInput  z  cursor="hand|arrow"
//     align="left|center|right|fill,top|center|bottom|fill", or one word for both: "center", "fill"
//     pos="x,y"  size="w,h" (either may be "auto", the default)  minSize="w,h"
//     margin= and padding="all" or "left,top,right,bottom"
//     background=  hoverBackground=  border=  hoverBorder=  borderWidth=
//     style="Name": a <Style> of the same file, applied before the element's own attributes
//
// Tag            Interface          Further attributes
// Element        IGFElement         Its children lie over each other, each placed by its own alignment.
// Stack          IGFStackPanel      direction="vertical|horizontal"  gap=  wrap= (horizontal: start new rows)
//                                   Children that fill along the direction share the room that is left.
// Scroll         IGFScrollView      Scrolls its children up and down.
// Text           IGFStatic          text=  color=  fontSize= (pixels, 12)  bold=  underline=  wrap=
//                                   textAlign="left|center|right". Without wrap, what does not fit ends in "...".
// LinkText       IGFLinkText        As Text, wrapping.  link="the words that are a link"  linkValue=
// Edit           IGFEdit            As Text.  hint= (shown while it is empty)
// Image          IGFImage           picture=  scale="stretch|fit|none" (stretch; the others centre the picture)
// PictureItem    IGFPictureItem     As Image, and as Text: a text stands to the right of the picture.
// Button         IGFButton          As PictureItem.  look="normal|primary|flat"  check=  checked=  checkedPicture=
// Browser        IGFBrowser
// Flags          IGFFlagContainer
// Frame          IGFFrame           title=  resizable= (adds the minimise and maximise buttons)
//                                   The title bar takes 32 pixels of the height, the border 1 on each other side.
// Popup          IGFPopupFrame      transparent=
// Menu           IGFMenu            Holds <MenuItem name="" text=""/> (IGFMenuItem) and <Separator/>.
//
// The host's colours: text #1F2933, quiet text #66727F, accent #0A7CCA, light accent #E3F1FB, lines #D5DAE1,
// panels #F4F6F8, windows #FFFFFF.
#pragma once

#include "Sdk/Element.h"

namespace Util::GF {

// Creates the element and its children in the parent, which may be null. The plug-in's name says whose texts "@ID"
// means. A layout that fails leaves nothing behind.
YKHOST_API HRESULT RawCreateGFElementByXtml(const CYKStringW& layout, IGFElement** element, IGFElement* parent,
                                            const CYKStringW& pluginName);

// The same for an element that exists but is not created yet, and is of the layout's kind: an element class's is
// <Element>. It does not call the class's Create, so that Create can call it.
YKHOST_API HRESULT RawInitGFElementByXtml(const CYKStringW& layout, IGFElement* element, IGFElement* parent,
                                          const CYKStringW& pluginName);

} // namespace Util::GF
