/*
 * Checks the value containers that host and plug-in exchange: bags, arrays and buffers. Bags and
 * arrays are shared by reference and keep the exact kind of each value, while copied CYKBuffer
 * objects are independent.
 */
#include "Support/HostTest.h"

#include "Sdk/Data.h"

namespace {

TEST(Data, AValueKeepsItsKind)
{
    const auto bag = Util::Data::CreateYKData(
        {{L"word", WORD{7}}, {L"flag", true}, {L"dword", DWORD{7}}, {L"text", CYKStringW(L"7")}});

    // Find wants the exact kind, so a WORD is not found as a DWORD. Get treats a wrong kind like
    // an absent key: the text 7 is not parsed and the default 9 comes back.
    EXPECT_EQ(Bag::Find<WORD>(bag, L"word"), WORD{7});
    EXPECT_EQ(Bag::Find<DWORD>(bag, L"word"), std::nullopt);
    EXPECT_EQ(Bag::Find<bool>(bag, L"flag"), true);
    EXPECT_EQ(Bag::Find<int>(bag, L"flag"), std::nullopt);
    EXPECT_EQ(Bag::Get<DWORD>(bag, L"text", 9), 9u);
    EXPECT_EQ(Bag::Get<DWORD>(bag, L"absent", 9), 9u);
    EXPECT_EQ(Bag::GetString(nullptr, L"text"), L"");
}

TEST(Data, BagsShareWhatIsPutIntoThem)
{
    const auto child = Util::Data::CreateYKData();
    const auto list = Util::Data::CreateYKArray();
    const auto bag = Util::Data::CreateYKData({{L"child", child}, {L"list", list}});

    child->Set(L"later", CYKStringW(L"seen"));
    list->Add(DWORD{1});

    EXPECT_EQ(Bag::GetString(Bag::GetBag(bag, L"child"), L"later"), L"seen");
    EXPECT_EQ(Bag::Items<DWORD>(Bag::GetArray(bag, L"list")), std::vector<DWORD>{1});
}

TEST(Data, AFoundValueStaysPutWhileOtherKeysChange)
{
    const auto bag = Util::Data::CreateYKData({{L"m", DWORD{1}}});
    // A bare pointer into the bag, which must survive a hundred insertions and a removal.
    const YKValue* kept = bag->Find(L"m");
    for (int i = 0; i < 100; ++i)
        bag->Set(std::to_wstring(i).c_str(), i);
    bag->Remove(L"50");

    EXPECT_EQ(bag->Find(L"m"), kept);
    EXPECT_EQ(bag->Find(L"50"), nullptr);
    EXPECT_EQ(bag->Remove(L"50"), S_FALSE);
    std::vector<CYKStringW> keys;
    ASSERT_EQ(bag->GetKeys(&keys), S_OK);
    // m and the keys 0 to 99 make 101, less the removed 50.
    EXPECT_EQ(keys.size(), 100u);
    EXPECT_EQ(bag->Set(nullptr, 1), E_POINTER);
    EXPECT_EQ(bag->Find(nullptr), nullptr);
}

TEST(Data, ArraysKeepOrderAndRefuseWhatIsPastTheEnd)
{
    const auto list = Util::Data::CreateYKArray({DWORD{1}, CYKStringW(L"two"), DWORD{3}});

    EXPECT_EQ(list->Insert(0, DWORD{0}), S_OK);
    // An index equal to the count appends: the array then holds four items, and 4 is its end. With
    // five items, 5 and 9 are refused.
    EXPECT_EQ(list->Insert(4, DWORD{4}), S_OK);
    EXPECT_EQ(list->Insert(9, DWORD{9}), E_INVALIDARG);
    EXPECT_EQ(list->RemoveAt(5), E_INVALIDARG);
    EXPECT_EQ(list->At(5), nullptr);
    // Items skips values of another kind, here the text at index 2, which is removed next.
    EXPECT_EQ(Bag::Items<DWORD>(list), (std::vector<DWORD>{0, 1, 3, 4}));
    EXPECT_EQ(list->RemoveAt(2), S_OK);
    EXPECT_EQ(Bag::Items<CYKStringW>(list), std::vector<CYKStringW>{});
    EXPECT_EQ(list->GetCount(), 4u);
}

TEST(Data, BuffersCopyAndCompare)
{
    const BYTE bytes[] = {1, 2, 3};
    const auto buffer = Util::Data::CreateYKBuffer(bytes);
    EXPECT_EQ(buffer->GetLength(), 3u);
    EXPECT_EQ(buffer->SetData(nullptr, 1), E_POINTER);
    EXPECT_EQ(buffer->SetData(nullptr, 0), S_OK);
    EXPECT_EQ(buffer->GetLength(), 0u);

    const CYKBuffer none;
    const CYKBuffer abc(bytes, 3);
    const CYKBuffer ab(bytes, 2);
    CYKBuffer copy = abc;
    copy.SetData(bytes, 1);
    EXPECT_EQ(abc.GetLength(), 3u) << "a copy holds a buffer of its own";

    CYKBuffer other;
    EXPECT_EQ(none.Compare(nullptr), 0);
    // No buffer sorts before an empty one, and a shorter buffer before a longer one that begins
    // with it.
    EXPECT_EQ(none.Compare(other.GetBuffer()), -1);
    EXPECT_EQ(abc.Compare(nullptr), 1);
    EXPECT_EQ(abc.Compare(CYKBuffer(bytes, 3).GetBuffer()), 0);
    EXPECT_EQ(ab.Compare(CYKBuffer(abc).GetBuffer()), -1);
    EXPECT_EQ(abc.Compare(CYKBuffer(ab).GetBuffer()), 1);
}

} // namespace
