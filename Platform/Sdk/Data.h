// The host's byte buffers, property bags and arrays. Bags and arrays share the objects that are put into them.
#pragma once

#include "Sdk/Strings.h"

#include <algorithm>
#include <optional>
#include <variant>
#include <vector>

struct IYKBuffer : IUnknown {
    // Valid until the next SetData.
    STDMETHOD_(const BYTE*, GetData)() = 0;
    STDMETHOD_(DWORD, GetLength)() = 0;
    STDMETHOD(SetData)(const BYTE* data, DWORD length) = 0;
};
COM_INTERFACE(IYKBuffer, IUnknown, "{6B1D3F52-0C47-4E19-9A35-7D2E8C41F0A6}");

struct IYKData;
struct IYKArray;

// A value keeps its exact kind: what went in as a WORD is not found as a DWORD. A flag is a bool, never TRUE,
// which is an int.
using YKValue = std::variant<bool, BYTE, WORD, DWORD, int, GUID, CYKStringW, ComPtr<IYKBuffer>, ComPtr<IYKData>,
                             ComPtr<IYKArray>, ComPtr<IUnknown>>;

struct IYKData : IUnknown {
    // Null when the key is absent; valid until the key is set or removed.
    STDMETHOD_(const YKValue*, Find)(LPCWSTR key) = 0;
    STDMETHOD(Set)(LPCWSTR key, const YKValue& value) = 0;
    STDMETHOD(Remove)(LPCWSTR key) = 0;
    STDMETHOD(GetKeys)(std::vector<CYKStringW>* keys) = 0;
};
COM_INTERFACE(IYKData, IUnknown, "{2C3F29CA-F983-4897-A545-2221773BC5A6}");

struct IYKArray : IUnknown {
    STDMETHOD_(UINT, GetCount)() = 0;
    // Null past the end; valid until the array changes.
    STDMETHOD_(const YKValue*, At)(UINT index) = 0;
    STDMETHOD(Add)(const YKValue& value) = 0;
    STDMETHOD(Insert)(UINT index, const YKValue& value) = 0;
    STDMETHOD(RemoveAt)(UINT index) = 0;
};
COM_INTERFACE(IYKArray, IUnknown, "{9E40A7C1-58B3-4D6F-8C12-E5A3B6094D7F}");

namespace Util::Data {

YKHOST_API ComPtr<IYKBuffer> CreateYKBuffer(std::span<const BYTE> bytes = {});
YKHOST_API ComPtr<IYKData> CreateYKData(std::initializer_list<std::pair<LPCWSTR, YKValue>> values = {});
YKHOST_API ComPtr<IYKArray> CreateYKArray(std::initializer_list<YKValue> values = {});

} // namespace Util::Data

namespace Util::Convert {

// Replaces every string of the form "@owner:id" by that text of the string bundle.
YKHOST_API void ConvertYKDataStringBundle(IYKData* data);

} // namespace Util::Convert

// Reading bags and arrays. Each function takes a null one as an empty one.
namespace Bag {

// An argument that may be a plain pointer or a ComPtr.
template <class I>
struct Ref {
    Ref(I* pointer) : pointer(pointer) {}
    Ref(const ComPtr<I>& owner) : pointer(owner.Get()) {}
    I* pointer;
};

template <class T>
std::optional<T> Find(Ref<IYKData> bag, LPCWSTR key)
{
    const T* value = std::get_if<T>(bag.pointer ? bag.pointer->Find(key) : nullptr);
    return value ? std::optional<T>(*value) : std::nullopt;
}

template <class T>
T Get(Ref<IYKData> bag, LPCWSTR key, std::type_identity_t<T> fallback = {})
{
    return Find<T>(bag, key).value_or(std::move(fallback));
}

inline CYKStringW GetString(Ref<IYKData> bag, LPCWSTR key)
{
    return Get<CYKStringW>(bag, key);
}

inline ComPtr<IYKBuffer> GetBuffer(Ref<IYKData> bag, LPCWSTR key)
{
    return Get<ComPtr<IYKBuffer>>(bag, key);
}

inline ComPtr<IYKData> GetBag(Ref<IYKData> bag, LPCWSTR key)
{
    return Get<ComPtr<IYKData>>(bag, key);
}

inline ComPtr<IYKArray> GetArray(Ref<IYKData> bag, LPCWSTR key)
{
    return Get<ComPtr<IYKArray>>(bag, key);
}

// The array's values of that kind, in order.
template <class T>
std::vector<T> Items(Ref<IYKArray> array)
{
    std::vector<T> items;
    for (UINT i = 0; array.pointer && i < array.pointer->GetCount(); ++i) {
        if (const T* item = std::get_if<T>(array.pointer->At(i)))
            items.push_back(*item);
    }
    return items;
}

// The bags in the array under the key.
inline std::vector<ComPtr<IYKData>> Children(Ref<IYKData> bag, LPCWSTR key)
{
    return Items<ComPtr<IYKData>>(GetArray(bag, key));
}

inline std::span<const BYTE> Bytes(Ref<IYKBuffer> buffer)
{
    return buffer.pointer ? std::span(buffer.pointer->GetData(), buffer.pointer->GetLength()) : std::span<const BYTE>();
}

} // namespace Bag

// A byte buffer as a value: copies are separate, and it may hold no buffer at all.
class CYKBuffer {
public:
    CYKBuffer() = default;
    CYKBuffer(const BYTE* data, DWORD length) { SetData(data, length); }
    explicit CYKBuffer(IYKBuffer* other) { Assign(other); }
    CYKBuffer(const CYKBuffer& other) { Assign(other.m_buffer.Get()); }
    CYKBuffer& operator=(const CYKBuffer& other)
    {
        if (this != &other)
            Assign(other.m_buffer.Get());
        return *this;
    }

    void Assign(IYKBuffer* other)
    {
        if (!other)
            m_buffer.Reset();
        else if (other != m_buffer.Get())
            SetData(other->GetData(), other->GetLength());
    }

    // 0 when equal. No buffer at all sorts before every buffer.
    int Compare(IYKBuffer* other) const
    {
        if (other == m_buffer.Get())
            return 0;
        if (!other || !m_buffer.Get())
            return other ? -1 : 1;
        if (std::ranges::equal(Bytes(), Bag::Bytes(other)))
            return 0;
        return std::ranges::lexicographical_compare(Bytes(), Bag::Bytes(other)) ? -1 : 1;
    }

    bool operator==(const CYKBuffer& other) const { return Compare(other.m_buffer.Get()) == 0; }

    // The held buffer, created empty when there is none.
    IYKBuffer* GetBuffer()
    {
        if (!m_buffer.Get())
            m_buffer = Util::Data::CreateYKBuffer();
        return m_buffer.Get();
    }

    void SetData(const BYTE* data, DWORD length) { GetBuffer()->SetData(data, length); }
    const BYTE* GetData() const { return Bytes().data(); }
    DWORD GetLength() const { return static_cast<DWORD>(Bytes().size()); }
    std::span<const BYTE> Bytes() const { return Bag::Bytes(m_buffer); }

private:
    ComPtr<IYKBuffer> m_buffer;
};

namespace Util::Encode {

// The text form of a file hash.
inline CYKStringW EncodeHash(const CYKBuffer& hash)
{
    return Encode16(hash.Bytes());
}

} // namespace Util::Encode
