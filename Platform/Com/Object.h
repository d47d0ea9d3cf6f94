// Reference-counted COM objects. A class lists its interfaces and gets IUnknown, aggregation, and the
// answers of IDispatch and IProvideClassInfo for a library that has no type library:
//
//     class CMainFilmMgr final : public Com::CoClass<IMainFilmMgr, IPluginComponent> { ... };
//     ComPtr<CMainFilmMgr> manager = Com::Make<CMainFilmMgr>();
//
// Reference counts are atomic; everything else belongs to the object's apartment.
#pragma once

#include "Com/Interface.h"

#include <atomic>
#include <utility>

namespace Com {

// What keeps the module loaded. Every DLL and program has counts of its own.
class Module {
public:
    static long LiveObjects() { return s_objects; }
    static long Locks() { return s_locks; }
    static void Lock() { ++s_locks; }
    static void Unlock() { --s_locks; }
    static HRESULT CanUnloadNow() { return s_objects == 0 && s_locks == 0 ? S_OK : S_FALSE; }

private:
    friend class ObjectBase;

    static inline std::atomic<long> s_objects;
    static inline std::atomic<long> s_locks;
};

class ObjectBase {
public:
    ObjectBase(const ObjectBase&) = delete;
    ObjectBase& operator=(const ObjectBase&) = delete;

    // The object's identity, which never delegates: an aggregating outer object holds it by this pointer.
    IUnknown* InnerUnknown() { return &m_inner; }

    // From now on the object's interfaces count and answer for the outer object, which outlives it.
    void AggregateInto(IUnknown* outer) { m_controller = outer; }

protected:
    ObjectBase() { ++Module::s_objects; }
    virtual ~ObjectBase() { --Module::s_objects; }

    IUnknown* Controller() { return m_controller; }

    // The interface without a new reference, or null.
    virtual IUnknown* FindInterface(REFIID) { return nullptr; }

private:
    class Inner final : public IUnknown {
    public:
        explicit Inner(ObjectBase& object) : m_object(object) {}

        STDMETHODIMP QueryInterface(REFIID iid, void** out) override
        {
            if (!out)
                return E_POINTER;
            IUnknown* found = iid == __uuidof(IUnknown) ? this : m_object.FindInterface(iid);
            *out = found;
            if (!found)
                return E_NOINTERFACE;
            found->AddRef();
            return S_OK;
        }

        STDMETHODIMP_(ULONG) AddRef() override { return ++m_references; }

        // Not inlined: the compiler cannot see that a caller's other references keep the object alive.
        [[gnu::noinline]] STDMETHODIMP_(ULONG) Release() override
        {
            const ULONG left = --m_references;
            if (left == 0) {
                m_references = kDestructing;
                delete &m_object;
            }
            return left;
        }

    private:
        // A reference taken and dropped during the destructor must not delete the object again.
        static constexpr ULONG kDestructing = 0x40000000;

        ObjectBase& m_object;
        std::atomic<ULONG> m_references = 1;
    };

    Inner m_inner{*this};
    IUnknown* m_controller = &m_inner;
};

// Adds interfaces to a class that is a COM object already.
template <class Base, class... Interfaces>
class Extends : public Interfaces..., public Base {
public:
    using Base::Base;

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        return this->Controller()->QueryInterface(iid, out);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return this->Controller()->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return this->Controller()->Release(); }

    // These override only where IDispatch or IProvideClassInfo is among the interfaces.
    // NOLINTBEGIN(modernize-use-override)
    STDMETHODIMP GetTypeInfoCount(UINT* count) { return Clear(count, S_OK); }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) { return Clear(info, E_NOTIMPL); }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) { return E_NOTIMPL; }
    STDMETHODIMP GetClassInfo(ITypeInfo** info) { return Clear(info, E_NOTIMPL); }
    // NOLINTEND(modernize-use-override)

protected:
    IUnknown* FindInterface(REFIID iid) override
    {
        IUnknown* found = Base::FindInterface(iid);
        ((found = found ? found : Match<Interfaces>(this, iid)), ...);
        return found;
    }

private:
    template <class I>
    static IUnknown* Match(I* candidate, REFIID iid)
    {
        if constexpr (std::is_same_v<I, IUnknown>)
            return nullptr;
        else
            return iid == __uuidof(I) ? candidate : Match<typename BaseOf<I>::Type>(candidate, iid);
    }

    template <class T>
    static HRESULT Clear(T* out, HRESULT result)
    {
        if (!out)
            return E_POINTER;
        *out = {};
        return result;
    }
};

template <class... Interfaces>
using Object = Extends<ObjectBase, Interfaces...>;

// The base of a class that has a class identifier.
template <class... Interfaces>
using CoClass = Object<Interfaces..., IProvideClassInfo>;

template <class T, class... Args>
ComPtr<T> Make(Args&&... args)
{
    ComPtr<T> object;
    *object.GetAddressOf() = new T(std::forward<Args>(args)...);
    return object;
}

// Stores a new reference to the object, which may be null, in an out parameter.
template <class I, class T>
HRESULT HandOut(T* object, I** out)
{
    if (!out)
        return E_POINTER;
    if constexpr (std::is_convertible_v<T*, I*>)
        *out = ComPtr<I>(object).Detach();
    else
        *out = Query<I>(object).Detach();
    return S_OK;
}

template <class I, class T>
HRESULT HandOut(const ComPtr<T>& object, I** out)
{
    return HandOut(object.Get(), out);
}

// Holds a reference for the length of a call out, since the callee may drop the last one. For an object that is
// not reference-counted it does nothing.
template <class T>
[[nodiscard]] auto KeepAlive(T* object)
{
    if constexpr (requires { object->AddRef(); })
        return ComPtr<T>(object);
    else
        return object;
}

} // namespace Com
