// Building and reading packets. Numbers are big-endian.
#pragma once

#include "Sdk/Data.h"

#include <concepts>

// A packet that is being built, or read from its start. A read past the end answers false and changes nothing.
class CYKCommPack {
public:
    CYKCommPack() = default;
    explicit CYKCommPack(std::span<const BYTE> bytes) { SetBufferIn(bytes); }

    CYKCommPack& AddByte(BYTE value) { return AddNumber(value); }
    CYKCommPack& AddWord(WORD value) { return AddNumber(value); }
    CYKCommPack& AddDWord(DWORD value) { return AddNumber(value); }

    template <std::unsigned_integral T>
    CYKCommPack& AddNumber(T value)
    {
        for (size_t left = sizeof(T); left-- > 0;)
            m_bytes.push_back(static_cast<BYTE>(value >> 8 * left));
        return *this;
    }

    CYKCommPack& AddBuf(std::span<const BYTE> bytes)
    {
        std::ranges::copy(bytes, std::back_inserter(m_bytes));
        return *this;
    }

    std::span<const BYTE> Bytes() const { return m_bytes; }
    ComPtr<IYKBuffer> GetBufferOut() const { return Util::Data::CreateYKBuffer(m_bytes); }

    void SetBufferIn(std::span<const BYTE> bytes)
    {
        m_bytes.assign(bytes.begin(), bytes.end());
        m_position = 0;
    }
    void SetBufferIn(IYKBuffer* buffer) { SetBufferIn(Bag::Bytes(buffer)); }

    bool GetByte(BYTE* value) { return GetNumber(value); }
    bool GetWord(WORD* value) { return GetNumber(value); }
    bool GetDWord(DWORD* value) { return GetNumber(value); }

    template <std::unsigned_integral T>
    bool GetNumber(T* value)
    {
        const auto bytes = Take(sizeof(T));
        if (!bytes)
            return false;
        *value = 0;
        for (const BYTE byte : *bytes)
            *value = static_cast<T>(*value << 8 | byte);
        return true;
    }

    bool GetBuf(BYTE* data, size_t length)
    {
        const auto bytes = Take(length);
        if (bytes)
            std::ranges::copy(*bytes, data);
        return bytes.has_value();
    }

    bool JumpByte() { return Take(sizeof(BYTE)).has_value(); }
    bool JumpDWord() { return Take(sizeof(DWORD)).has_value(); }

    // The next bytes, in place.
    std::optional<std::span<const BYTE>> Take(size_t length)
    {
        if (length > Unread().size())
            return std::nullopt;
        return Bytes().subspan(std::exchange(m_position, m_position + length), length);
    }

    std::span<const BYTE> Unread() const { return Bytes().subspan(m_position); }

private:
    std::vector<BYTE> m_bytes;
    size_t m_position = 0;
};

// Turns a property bag into the body of a packet, and a body into a bag.
struct IYKCmdCodec : IUnknown {
    // E_FAIL when the bag lacks a field, or an array is too long for its count head.
    STDMETHOD(CodeData)(IYKData* data, IYKBuffer** body) = 0;
    // E_FAIL and no bag when the body is too short. S_FALSE when a value check stopped the decoding: the bag then ends
    // with the value that was refused.
    STDMETHOD(DecodeBuffer)(IYKBuffer* body, IYKData** data) = 0;
};
COM_INTERFACE(IYKCmdCodec, IUnknown, "{7C5E2A90-3B61-4F08-A4D7-58E19C0B36F2}");

// A codec lists its fields in the two hooks. A number's type is its width on the wire and its kind in the bag; an
// array's type is that of its count head. After the first fault every further step does nothing, so a hook tests none.
//
//     void Decode() override
//     {
//         CheckValue(DecodeNumber<BYTE>(L"cResult") == 0);
//         DecodeArray<WORD>(L"arUsers", [this] { DecodeNumber<DWORD>(L"dwUin"); });
//     }
class CCmdCodecBase : public Com::Object<IYKCmdCodec> {
public:
    STDMETHODIMP CodeData(IYKData* data, IYKBuffer** body) final
    try {
        RETURN_IF_FAILED(Com::HandOut(ComPtr<IYKBuffer>(), body));
        Begin(data, {});
        Code();
        return m_result == S_OK ? Com::HandOut(m_pack.GetBufferOut(), body) : E_FAIL;
    }
    COM_CATCH_RETURN()

    STDMETHODIMP DecodeBuffer(IYKBuffer* body, IYKData** data) final
    try {
        RETURN_IF_FAILED(Com::HandOut(ComPtr<IYKData>(), data));
        if (!body)
            return E_INVALIDARG;
        ComPtr<IYKData> decoded = Util::Data::CreateYKData();
        Begin(decoded.Get(), Bag::Bytes(body));
        Decode();
        if (SUCCEEDED(m_result))
            *data = decoded.Detach();
        return m_result;
    }
    COM_CATCH_RETURN()

protected:
    // As a buffer's length: whatever is left of the body.
    static constexpr DWORD kToEnd = MAXDWORD;

    virtual void Code() {}
    virtual void Decode() {}

    // Answers the value, for fields that depend on it.
    template <std::unsigned_integral T>
    T CodeNumber(LPCWSTR key)
    {
        const std::optional<T> value = Bag::Find<T>(m_bag, key);
        if (Require(value.has_value()))
            m_pack.AddNumber(*value);
        return value.value_or(0);
    }

    // The bytes as they are, with no length before them.
    void CodeBuffer(LPCWSTR key)
    {
        const auto buffer = Bag::Find<ComPtr<IYKBuffer>>(m_bag, key);
        if (Require(buffer.has_value()))
            m_pack.AddBuf(Bag::Bytes(*buffer));
    }

    template <std::unsigned_integral Count, std::unsigned_integral T>
    void CodeNumberArray(LPCWSTR key)
    {
        for (const T number : CodeCountHead<Count, T>(key))
            m_pack.AddNumber(number);
    }

    // An array of bags. Inside codeItem the keys are those of the item.
    template <std::unsigned_integral Count>
    void CodeArray(LPCWSTR key, const std::invocable auto& codeItem)
    {
        for (const ComPtr<IYKData>& item : CodeCountHead<Count, ComPtr<IYKData>>(key))
            Within(item.Get(), codeItem);
    }

    // Answers the value, 0 after a fault.
    template <std::unsigned_integral T>
    T DecodeNumber(LPCWSTR key)
    {
        T value = 0;
        if (m_result == S_OK && Require(m_pack.GetNumber(&value)))
            m_bag->Set(key, value);
        return value;
    }

    void DecodeBuffer(LPCWSTR key, DWORD length)
    {
        const auto bytes = m_pack.Take(length == kToEnd ? m_pack.Unread().size() : length);
        if (Require(bytes.has_value()))
            m_bag->Set(key, Util::Data::CreateYKBuffer(*bytes));
    }

    template <std::unsigned_integral Count>
    void DecodeArray(LPCWSTR key, const std::invocable auto& decodeItem)
    {
        Count count = 0;
        Require(m_pack.GetNumber(&count));
        const ComPtr<IYKArray> items = Util::Data::CreateYKArray();
        for (; count > 0 && m_result == S_OK; --count) {
            const ComPtr<IYKData> item = Util::Data::CreateYKData();
            Within(item.Get(), decodeItem);
            items->Add(item);
        }
        if (m_result == S_OK)
            m_bag->Set(key, items);
    }

    // A value that is not acceptable marks the packet as broken, and decoding stops.
    void CheckValue(bool acceptable)
    {
        if (m_result == S_OK && !acceptable)
            m_result = S_FALSE;
    }

private:
    void Begin(IYKData* bag, std::span<const BYTE> body)
    {
        m_bag = bag;
        m_pack.SetBufferIn(body);
        m_result = S_OK;
    }

    // Whether to go on.
    bool Require(bool condition)
    {
        if (m_result == S_OK && !condition)
            m_result = E_FAIL;
        return m_result == S_OK;
    }

    template <class Count, class Item>
    std::vector<Item> CodeCountHead(LPCWSTR key)
    {
        const ComPtr<IYKArray> array = Bag::GetArray(m_bag, key);
        std::vector<Item> items = Bag::Items<Item>(array);
        const auto count = static_cast<Count>(items.size());
        if (!Require(array && array->GetCount() == count))
            return {};
        m_pack.AddNumber(count);
        return items;
    }

    void Within(IYKData* item, const auto& steps)
    {
        IYKData* const outer = std::exchange(m_bag, item);
        steps();
        m_bag = outer;
    }

    // Valid only inside a hook.
    IYKData* m_bag = nullptr;
    CYKCommPack m_pack;
    HRESULT m_result = S_OK;
};
