// The library as Windows sees it: registered by Wine's regsvr32 and by its own entry points, and every class of its
// object map created through COM with no host running. A class joins these tests by its row in the map.
#include "ObjectMap.h"

#include "Com/Unique.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace Com {

// Names a class in the test's output.
void PrintTo(const ClassEntry& entry, std::ostream* out)
{
    *out << std::string(entry.name, entry.name + wcslen(entry.name));
}

} // namespace Com

namespace {

// The library is expected in the folder of the module that ModulePath(nullptr) names, so it must
// be placed there before these tests run.
std::wstring LibraryPath()
{
    return (std::filesystem::path(Com::ModulePath(nullptr)).parent_path() / L"Vezzo.dll").wstring();
}

// The default value, or the named one, of a key of HKEY_CLASSES_ROOT; nothing when it is missing.
std::optional<std::wstring> ReadClassesValue(const std::wstring& key, const wchar_t* name = nullptr)
{
    wchar_t text[MAX_PATH * 2];
    // The size is in bytes, not characters. RegGetValueW ends the text with a null itself, and a
    // value too long for the buffer fails and so reads as missing.
    DWORD size = sizeof(text);
    if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), name, RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return text;
}

bool EqualsPath(const std::wstring& a, const std::wstring& b)
{
    // Case is ignored because the registered path may be spelled in other capitals than the one
    // built here.
    return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// The command line is taken by value because CreateProcessW may write into its buffer. If the
// start fails, the error code is returned in place of an exit code, so a caller that compares with
// 0 notices both kinds of failure.
DWORD RunAndWait(std::wstring commandLine)
{
    STARTUPINFOW startup{.cb = sizeof(STARTUPINFOW)};
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return GetLastError();
    const Com::UniqueHandle processHandle(process.hProcess), threadHandle(process.hThread);
    // There is no time limit: a child that hangs, for instance on a message box, holds up the
    // whole run. The callers pass /s to keep regsvr32 silent.
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    return exitCode;
}

// An outer object that counts what its inner object delegates to it.
class Outer final : public IUnknown {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        ++queries;
        *out = iid == __uuidof(IUnknown) ? this : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++references; }
    // Reaching zero deletes nothing, since the object lives on the test's stack. The count starts
    // at 1 for the test itself.
    STDMETHODIMP_(ULONG) Release() override { return --references; }

    ULONG references = 1;
    int queries = 0;
};

// Runs each test once per row of the object map. Registration is done once for the suite, as the
// keys stay in the registry between tests, and is undone after the last one.
class Registration : public testing::TestWithParam<Com::ClassEntry> {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(RunAndWait(L"regsvr32.exe /s \"" + LibraryPath() + L"\""), 0u); }
    static void TearDownTestSuite() { RunAndWait(L"regsvr32.exe /s /u \"" + LibraryPath() + L"\""); }

    void SetUp() override { ASSERT_HRESULT_SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)); }
    void TearDown() override
    {
        // A delay of 0 asks COM to unload idle libraries now rather than after its usual wait. It
        // has to come before CoUninitialize, while this apartment still exists.
        CoFreeUnusedLibrariesEx(0, 0);
        CoUninitialize();
    }
};

TEST_P(Registration, WritesTheValuesOfTheClass)
{
    const Com::ClassEntry& entry = GetParam();
    const std::wstring clsid = Com::ToString(entry.clsid);
    const std::wstring name = std::wstring(entry.name) + L" Object";
    const std::wstring progId = entry.ProgId();

    // COM limits a ProgID to 39 characters.
    EXPECT_LE(progId.size(), 39u);
    EXPECT_EQ(ReadClassesValue(L"CLSID\\" + clsid), name);
    EXPECT_EQ(ReadClassesValue(L"CLSID\\" + clsid + L"\\ProgID"), progId);
    EXPECT_EQ(ReadClassesValue(L"CLSID\\" + clsid + L"\\VersionIndependentProgID"), entry.VersionIndependentProgId());
    EXPECT_TRUE(EqualsPath(ReadClassesValue(L"CLSID\\" + clsid + L"\\InprocServer32").value_or(L""), LibraryPath()));
    // The tests enter a single-threaded apartment, so with this model COM creates the objects in
    // it directly, without a proxy.
    EXPECT_EQ(ReadClassesValue(L"CLSID\\" + clsid + L"\\InprocServer32", L"ThreadingModel"), L"Apartment");
    EXPECT_EQ(ReadClassesValue(progId + L"\\CLSID"), clsid);
    EXPECT_EQ(ReadClassesValue(entry.VersionIndependentProgId() + L"\\CurVer"), progId);

    // Asks COM itself for the way back from ProgID to class, beyond reading the single keys.
    CLSID found{};
    EXPECT_HRESULT_SUCCEEDED(CLSIDFromProgID(progId.c_str(), &found));
    EXPECT_EQ(found, entry.clsid);
}

TEST_P(Registration, CreatesAndReleasesWithoutAHost)
{
    const Com::ClassEntry& entry = GetParam();
    ComPtr<IUnknown> object;
    ASSERT_HRESULT_SUCCEEDED(
        CoCreateInstance(entry.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(object.GetAddressOf())));

    // Every interface answers the one identity, and an unknown one nothing.
    const auto classInfo = Com::Query<IProvideClassInfo>(object);
    ASSERT_TRUE(classInfo);
    // COM's identity rule: asking any interface for IUnknown must give the same pointer.
    EXPECT_EQ(Com::Query<IUnknown>(classInfo).Get(), object.Get());
    ComPtr<ITypeInfo> typeInfo;
    EXPECT_EQ(classInfo->GetClassInfo(&typeInfo), E_NOTIMPL);
    EXPECT_EQ(typeInfo, nullptr);
    // Starts as a non-null value, so that the check sees the failing call write null.
    void* nothing = reinterpret_cast<void*>(1);
    EXPECT_EQ(object->QueryInterface(Com::Guid("{00000000-1111-2222-3333-444444444444}"), &nothing), E_NOINTERFACE);
    EXPECT_EQ(nothing, nullptr);
    EXPECT_EQ(object->QueryInterface(__uuidof(IUnknown), nullptr), E_POINTER);

    // IDispatch is optional, and a class without it skips this part. The count starts at 1 to show
    // that the call really sets it to 0.
    if (const auto dispatch = Com::Query<IDispatch>(object)) {
        UINT count = 1;
        EXPECT_EQ(dispatch->GetTypeInfoCount(&count), S_OK);
        EXPECT_EQ(count, 0u);
    }
    // The last reference must go before the library may be unloaded, as a later Release would run
    // code that is gone.
    object.Reset();
    CoFreeUnusedLibrariesEx(0, 0);
}

TEST_P(Registration, FollowsTheAggregationRules)
{
    const Com::ClassEntry& entry = GetParam();
    // Declared before the inner object so that it is destroyed after it; the inner object calls
    // back into it until its end.
    Outer outer;
    ComPtr<IUnknown> inner;
    const HRESULT created = CoCreateInstance(entry.clsid, &outer, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&inner));
    if (!entry.options.aggregatable) {
        EXPECT_EQ(created, CLASS_E_NOAGGREGATION);
        EXPECT_EQ(inner, nullptr);
        return;
    }
    ASSERT_HRESULT_SUCCEEDED(created);

    // The inner identity is its own; every other interface counts for the outer object and asks it.
    const auto classInfo = Com::Query<IProvideClassInfo>(inner);
    ASSERT_TRUE(classInfo);
    // One reference is the test's own and one is held by classInfo. Creating the inner object has
    // left none behind, as that would form a cycle.
    EXPECT_EQ(outer.references, 2u);
    EXPECT_EQ(Com::Query<IUnknown>(classInfo).Get(), static_cast<IUnknown*>(&outer));
    EXPECT_GT(outer.queries, 0);
    EXPECT_NE(Com::Query<IUnknown>(inner).Get(), static_cast<IUnknown*>(&outer));

    // Only the inner identity may be asked for.
    ComPtr<IProvideClassInfo> refused;
    EXPECT_EQ(CoCreateInstance(entry.clsid, &outer, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&refused)),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(refused, nullptr);
}

INSTANTIATE_TEST_SUITE_P(EveryClass, Registration,
                         testing::ValuesIn(Vezzo::ObjectMap().begin(), Vezzo::ObjectMap().end()), [](const auto& info) {
                             // GoogleTest accepts only unique names of ASCII letters, digits and
                             // underscores here, so the class names in the map have to keep to
                             // that. Each wide character is simply narrowed.
                             return std::string(info.param.name, info.param.name + wcslen(info.param.name));
                         });

// The exports themselves, called on the loaded library.
class EntryPoints : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_HRESULT_SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
        m_library = LoadLibraryW(LibraryPath().c_str());
        ASSERT_NE(m_library, nullptr);
    }
    void TearDown() override
    {
        FreeLibrary(m_library);
        CoUninitialize();
    }

    template <class Function>
    Function* Export(const char* name)
    {
        // The step through void* avoids compiler warnings about casting between unlike function
        // types. A missing export comes back as null.
        return reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(m_library, name)));
    }

    HMODULE m_library = nullptr;
};

TEST_F(EntryPoints, AreExportedUnderTheirPlainNames)
{
    // GetProcAddress matches names exactly, so a decorated export would not be found, neither here
    // nor by COM.
    for (const char* name :
         {"DllCanUnloadNow", "DllGetClassObject", "DllMain", "DllRegisterServer", "DllUnregisterServer"})
        EXPECT_NE(GetProcAddress(m_library, name), nullptr) << name;
}

TEST_F(EntryPoints, AnswerBadRequestsWithTheStandardErrors)
{
    const auto getClassObject = Export<HRESULT STDAPICALLTYPE(REFCLSID, REFIID, void**)>("DllGetClassObject");
    const auto canUnloadNow = Export<HRESULT STDAPICALLTYPE()>("DllCanUnloadNow");
    ASSERT_TRUE(getClassObject && canUnloadNow);

    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(getClassObject(Com::Guid("{00000000-1111-2222-3333-444444444444}"), IID_IClassFactory, &out),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);

    // The first row stands for all classes, since these checks concern the entry points and the
    // factory.
    const CLSID known = Vezzo::ObjectMap().front().clsid;
    EXPECT_EQ(getClassObject(known, IID_IClassFactory, nullptr), E_POINTER);

    ComPtr<IClassFactory> factory;
    ASSERT_HRESULT_SUCCEEDED(getClassObject(known, IID_PPV_ARGS(&factory)));
    // The factory alone keeps the library in use.
    EXPECT_EQ(canUnloadNow(), S_FALSE);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, nullptr), E_POINTER);
    out = reinterpret_cast<void*>(1);
    // No reference may be left over from this failed creation, or the last check of this test
    // could not get S_OK.
    EXPECT_EQ(factory->CreateInstance(nullptr, Com::Guid("{00000000-1111-2222-3333-444444444444}"), &out),
              E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);

    // A locked server stays loaded without objects.
    factory->LockServer(TRUE);
    factory.Reset();
    EXPECT_EQ(canUnloadNow(), S_FALSE);
    // The lock belongs to the server and not to the factory that set it, so a second factory can
    // release it.
    ASSERT_HRESULT_SUCCEEDED(getClassObject(known, IID_PPV_ARGS(&factory)));
    factory->LockServer(FALSE);
    factory.Reset();
    EXPECT_EQ(canUnloadNow(), S_OK);
}

TEST_F(EntryPoints, UnregisteringRemovesEveryKey)
{
    // Registers first, so that there are keys to remove whatever the tests before this one left.
    ASSERT_EQ(RunAndWait(L"regsvr32.exe /s \"" + LibraryPath() + L"\""), 0u);
    ASSERT_EQ(RunAndWait(L"regsvr32.exe /s /u \"" + LibraryPath() + L"\""), 0u);
    for (const Com::ClassEntry& entry : Vezzo::ObjectMap()) {
        EXPECT_FALSE(ReadClassesValue(L"CLSID\\" + Com::ToString(entry.clsid))) << entry.ProgId().c_str();
        EXPECT_FALSE(ReadClassesValue(entry.ProgId())) << entry.ProgId().c_str();
        EXPECT_FALSE(ReadClassesValue(entry.VersionIndependentProgId()));
    }
}

} // namespace
