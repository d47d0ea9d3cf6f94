// Byte buffers, property bags and arrays: plain containers that belong to the thread that uses them.
#include "Sdk/Data.h"

namespace {

class Buffer final : public Com::Object<IYKBuffer> {
public:
    // The pointer reads straight from the vector, so it holds only until the next SetData or the
    // end of the buffer. It may be null when the length is zero.
    STDMETHODIMP_(const BYTE*) GetData() override { return m_bytes.data(); }
    STDMETHODIMP_(DWORD) GetLength() override { return static_cast<DWORD>(m_bytes.size()); }

    STDMETHODIMP SetData(const BYTE* data, DWORD length) override
    try {
        // Null data passes only with a length of zero, which empties the buffer.
        if (!data && length)
            return E_POINTER;
        m_bytes.assign(data, data + length);
        return S_OK;
    }
    COM_CATCH_RETURN()

private:
    std::vector<BYTE> m_bytes;
};

class PropertyBag final : public Com::Object<IYKData> {
public:
    STDMETHODIMP_(const YKValue*) Find(LPCWSTR key) override
    {
        if (!key)
            return nullptr;
        const auto found = m_values.find(key);
        // Points into the map: a later Set of the same key shows through it, and Remove of that
        // key leaves it dangling.
        return found == m_values.end() ? nullptr : &found->second;
    }

    STDMETHODIMP Set(LPCWSTR key, const YKValue& value) override
    try {
        if (!key)
            return E_POINTER;
        m_values.insert_or_assign(key, value);
        return S_OK;
    }
    COM_CATCH_RETURN()

    STDMETHODIMP Remove(LPCWSTR key) override
    try {
        if (!key)
            return E_POINTER;
        // S_FALSE reports that the key was absent, and still passes SUCCEEDED.
        return m_values.erase(key) ? S_OK : S_FALSE;
    }
    COM_CATCH_RETURN()

    STDMETHODIMP GetKeys(std::vector<CYKStringW>* keys) override
    try {
        if (!keys)
            return E_POINTER;
        // What the caller had in the list is dropped; the new keys come in the map's ascending
        // order.
        keys->clear();
        for (const auto& [key, value] : m_values)
            keys->push_back(key);
        return S_OK;
    }
    COM_CATCH_RETURN()

private:
    // A map, so that a value stays where it is while other keys come and go.
    std::map<CYKStringW, YKValue> m_values;
};

class ValueArray final : public Com::Object<IYKArray> {
public:
    STDMETHODIMP_(UINT) GetCount() override { return static_cast<UINT>(m_values.size()); }
    STDMETHODIMP_(const YKValue*) At(UINT index) override
    {
        // Points into the vector, whose elements can move on Add, Insert and RemoveAt, so fetch it
        // again after a change. Null past the end is what stops the loop in ConvertArray.
        return index < m_values.size() ? &m_values[index] : nullptr;
    }

    STDMETHODIMP Add(const YKValue& value) override
    try {
        m_values.push_back(value);
        return S_OK;
    }
    COM_CATCH_RETURN()

    STDMETHODIMP Insert(UINT index, const YKValue& value) override
    try {
        // An index equal to the count is allowed and appends. RemoveAt refuses that index, as no
        // element stands there.
        if (index > m_values.size())
            return E_INVALIDARG;
        m_values.insert(m_values.begin() + index, value);
        return S_OK;
    }
    COM_CATCH_RETURN()

    STDMETHODIMP RemoveAt(UINT index) override
    {
        if (index >= m_values.size())
            return E_INVALIDARG;
        m_values.erase(m_values.begin() + index);
        return S_OK;
    }

private:
    std::vector<YKValue> m_values;
};

// The text that a "@owner:id" string stands for, or nothing.
std::optional<CYKStringW> BundleText(const YKValue& value)
{
    const CYKStringW* text = std::get_if<CYKStringW>(&value);
    if (!text || text->size() < 2 || (*text)[0] != L'@' || text->find(L':') == CYKStringW::npos)
        return std::nullopt;
    // The bundle is asked without the leading "@": "@app:title" looks up "app:title". An empty
    // text counts as not found, so the caller keeps the reference.
    const LPCWSTR found = YKStringBundle::LoadStringW(text->substr(1));
    return found && *found ? std::optional<CYKStringW>(found) : std::nullopt;
}

// Declared ahead because ConvertValue and ConvertArray call each other to reach nested containers.
void ConvertArray(IYKArray* array);

void ConvertValue(const YKValue& value)
{
    // The value itself stays as it is; the bag or array it points to is converted in place, so
    // other holders of that container see the change.
    if (const auto* bag = std::get_if<ComPtr<IYKData>>(&value))
        Util::Convert::ConvertYKDataStringBundle(bag->Get());
    else if (const auto* array = std::get_if<ComPtr<IYKArray>>(&value))
        ConvertArray(array->Get());
}

void ConvertArray(IYKArray* array)
{
    if (!array)
        return;
    for (UINT i = 0; const YKValue* value = array->At(i); ++i) {
        if (auto text = BundleText(*value)) {
            // RemoveAt destroys the element that value points to, but text holds its own copy.
            // Inserting at the same index keeps the order, and the loop goes on behind the new
            // text.
            array->RemoveAt(i);
            array->Insert(i, std::move(*text));
        } else {
            ConvertValue(*value);
        }
    }
}

} // namespace

namespace Util::Data {

ComPtr<IYKBuffer> CreateYKBuffer(std::span<const BYTE> bytes)
{
    auto buffer = Com::Make<Buffer>();
    if (FAILED(buffer->SetData(bytes.data(), static_cast<DWORD>(bytes.size()))))
        throw std::bad_alloc();
    return buffer;
}

ComPtr<IYKData> CreateYKData(std::initializer_list<std::pair<LPCWSTR, YKValue>> values)
{
    auto bag = Com::Make<PropertyBag>();
    // With a repeated key the later value wins, since Set overwrites. A null key fails Set and so
    // ends in the exception too.
    for (const auto& [key, value] : values) {
        if (FAILED(bag->Set(key, value)))
            throw std::bad_alloc();
    }
    return bag;
}

ComPtr<IYKArray> CreateYKArray(std::initializer_list<YKValue> values)
{
    auto array = Com::Make<ValueArray>();
    for (const YKValue& value : values) {
        if (FAILED(array->Add(value)))
            throw std::bad_alloc();
    }
    return array;
}

} // namespace Util::Data

namespace Util::Convert {

// Nested bags and arrays are converted too. A reference that the bundle does not know stays as it is.
void ConvertYKDataStringBundle(IYKData* data)
{
    std::vector<CYKStringW> keys;
    if (!data || FAILED(data->GetKeys(&keys)))
        return;
    // The walk goes over a copied key list, so replacing values cannot disturb it. Each key is
    // looked up afresh, and skipped if it has gone meanwhile.
    for (const CYKStringW& key : keys) {
        const YKValue* value = data->Find(key.c_str());
        if (!value)
            continue;
        if (auto text = BundleText(*value))
            data->Set(key.c_str(), std::move(*text));
        else
            ConvertValue(*value);
    }
}

} // namespace Util::Convert
