// Owning types for the Windows resources in use, so that none is freed by hand.
#pragma once

#include "Com/Interface.h"

#include <memory>
#include <type_traits>

namespace Com {

template <auto Close>
struct Closer {
    template <class Handle>
    void operator()(Handle handle) const
    {
        Close(handle);
    }
};

template <class Handle, auto Close>
using Unique = std::unique_ptr<std::remove_pointer_t<Handle>, Closer<Close>>;

using UniqueHandle = Unique<HANDLE, CloseHandle>;
using UniqueKey = Unique<HKEY, RegCloseKey>;
using UniqueWindow = Unique<HWND, DestroyWindow>;
using UniqueMemoryDc = Unique<HDC, DeleteDC>;

template <class Handle>
using UniqueGdi = Unique<Handle, DeleteObject>;

// CreateFile fails with INVALID_HANDLE_VALUE rather than null; the holder is empty then, and closes nothing.
inline UniqueHandle FileHandle(HANDLE handle)
{
    return UniqueHandle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

// Runs a function when the scope ends, however it ends.
template <class Function>
class [[nodiscard]] ScopeExit {
public:
    explicit ScopeExit(Function function) : m_function(std::move(function)) {}
    ScopeExit(const ScopeExit&) = delete;
    ~ScopeExit() { m_function(); }

private:
    Function m_function;
};

// Keeps a pen, brush, font or bitmap selected until the scope ends.
inline auto SelectInto(HDC dc, HGDIOBJ object)
{
    return ScopeExit([dc, previous = SelectObject(dc, object)] { SelectObject(dc, previous); });
}

struct Variant : VARIANT {
    Variant() { VariantInit(this); }
    explicit Variant(std::wstring_view text) : Variant()
    {
        vt = VT_BSTR;
        bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    ~Variant() { VariantClear(this); }

    // Empty unless it holds a string.
    std::wstring Text() const { return vt == VT_BSTR && bstrVal ? bstrVal : L""; }
};

// The thread's single-threaded apartment.
class Apartment {
public:
    Apartment() : m_entered(SUCCEEDED(OleInitialize(nullptr))) {}
    Apartment(const Apartment&) = delete;
    ~Apartment()
    {
        if (m_entered)
            OleUninitialize();
    }

private:
    bool m_entered;
};

} // namespace Com
