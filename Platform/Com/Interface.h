// Declaring COM interfaces, and the few forms that every COM method is written with.
#pragma once

#include <windows.h>

#include <ocidl.h>
#include <ole2.h>
#include <wrl/client.h>

#include <cstring>
#include <new>
#include <string>
#include <string_view>

using Microsoft::WRL::ComPtr;

namespace Com {

// "{54950B77-B2F5-4D0A-A5D2-178B6DF2E660}" as a GUID. A malformed text does not compile.
consteval GUID Guid(const char (&text)[39])
{
    const auto hex = [&text](int start, int digits) {
        unsigned long value = 0;
        for (const char digit : std::string_view(text + start, digits)) {
            const size_t digitValue = std::string_view("0123456789ABCDEF").find(digit);
            value = value * 16 + (digitValue < 16 ? digitValue : throw "not an upper-case hexadecimal digit");
        }
        return value;
    };
    GUID guid{hex(1, 8), static_cast<WORD>(hex(10, 4)), static_cast<WORD>(hex(15, 4)), {}};
    for (int i = 0; i < 8; ++i)
        guid.Data4[i] = static_cast<BYTE>(hex(i < 2 ? 20 + 2 * i : 21 + 2 * i, 2));
    return guid;
}

inline std::wstring ToString(REFGUID guid)
{
    wchar_t text[39];
    StringFromGUID2(guid, text, ARRAYSIZE(text));
    return text;
}

struct GuidLess {
    bool operator()(REFGUID a, REFGUID b) const { return std::memcmp(&a, &b, sizeof(GUID)) < 0; }
};

// The interface that I extends. An object that lists I answers its bases too.
template <class I>
struct BaseOf {
    using Type = IUnknown;
};

// The object's interface I; null when the object is null or lacks it.
template <class I, class T>
ComPtr<I> Query(T* object)
{
    ComPtr<I> result;
    if (object)
        object->QueryInterface(__uuidof(I), reinterpret_cast<void**>(result.GetAddressOf()));
    return result;
}

template <class I, class T>
ComPtr<I> Query(const ComPtr<T>& object)
{
    return Query<I>(object.Get());
}

// Whether two interface pointers belong to one object.
template <class A, class B>
bool IsSameObject(const A& a, const B& b)
{
    return Query<IUnknown>(a).Get() == Query<IUnknown>(b).Get();
}

// Only inside a catch block.
inline HRESULT ResultFromException() noexcept
{
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

} // namespace Com

// Follows an interface's definition, at global scope, and gives it its identifier for __uuidof.
#define COM_INTERFACE(Interface, Base, id)                                                                             \
    __CRT_UUID_DECL(Interface, Com::Guid(id).Data1, Com::Guid(id).Data2, Com::Guid(id).Data3, Com::Guid(id).Data4[0],  \
                    Com::Guid(id).Data4[1], Com::Guid(id).Data4[2], Com::Guid(id).Data4[3], Com::Guid(id).Data4[4],    \
                    Com::Guid(id).Data4[5], Com::Guid(id).Data4[6], Com::Guid(id).Data4[7])                            \
    template <>                                                                                                        \
    struct Com::BaseOf<Interface> {                                                                                    \
        static_assert(std::is_base_of_v<Base, Interface>);                                                             \
        using Type = Base;                                                                                             \
    }

// Ends the function-try-block of a COM method that allocates, so that no exception leaves it.
#define COM_CATCH_RETURN()                                                                                             \
    catch (...)                                                                                                        \
    {                                                                                                                  \
        return Com::ResultFromException();                                                                             \
    }

#define RETURN_IF_FAILED(expression)                                                                                   \
    do {                                                                                                               \
        if (const HRESULT failure_ = (expression); FAILED(failure_))                                                   \
            return failure_;                                                                                           \
    } while (false)
