// The text form of a store file: one value to a line, in UTF-8, so that a file can be read and mended by hand.
//
//     VezzoStore 1
//     bag Numbered
//       bag 10001
//         dword dwUserTimeStamp 1325376000
//         buffer bufUserFileHash 9E107D9D372BB6826BD81D3542A419D6
//         bool bUserItemCookie true
//       end
//     end
//     array aryTimeStamp
//       word 7
//       string Hello%20world
//     end
//     end
//
// A line is a kind, then the key (not inside an array), then the value. The kinds are bool (true or false), byte,
// word, dword and int (decimal), guid ({...}), string, buffer (upper-case hexadecimal), and bag and array, whose
// values follow on their own lines up to "end". The last "end" closes the file itself, so that a file cut short is
// known as such. Keys and strings escape the percent sign, the blank and control characters as %XX, and a lone half
// of a surrogate pair as %uXXXX; "%-" is the empty text. Leading blanks and empty lines mean nothing.
//
// Objects (IUnknown) and values whose key starts with "@" are left out; so is a bag or array inside itself.
#pragma once

#include "Sdk/Data.h"

namespace Host::StoreText {

std::string Write(IYKData* root);

// Null when the text is not a whole store file.
ComPtr<IYKData> Read(std::string_view text);

} // namespace Host::StoreText
