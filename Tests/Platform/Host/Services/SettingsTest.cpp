/*
 * Checks two ways of keeping settings: items that the configuration centre passes to their owner,
 * and registry fields. The owner registers with the host's core; the centre then asks it for
 * values and hands it changes, and the owner puts the coded item into the collection to be
 * uploaded. Server data travels the other way, through UpdateValues into the same field. Registry
 * fields must outlast a restart and stay hidden from another user.
 */
#include "Support/HostTest.h"

namespace {

constexpr WORD kItem = ConfigItem::FaceAction;

// The owner of one item, as a plug-in's configuration extension would be.
class ItemOwner final : public Com::Object<IAdvConfigExt> {
public:
    STDMETHODIMP CollectValues(IYKData* collection) override
    {
        AdvConfig::API::PutItem(collection, kItem, AdvConfig::API::CodeServerData_BoolValue(kItem, value).Get());
        return S_OK;
    }
    STDMETHODIMP GetValue(WORD itemId, DWORD, BOOL* out) override
    {
        if (itemId != kItem)
            return E_FAIL;
        *out = value;
        return S_OK;
    }
    STDMETHODIMP SetValue(WORD itemId, DWORD, BOOL* in, IYKData* collection) override
    {
        if (itemId != kItem)
            return E_FAIL;
        value = *in;
        // Collecting comes after the assignment, so the collection receives the new value and not
        // the previous one.
        if (collection)
            CollectValues(collection);
        return S_OK;
    }
    STDMETHODIMP UpdateValues(IYKData* serverData) override
    {
        AdvConfig::API::DecodeServerData_BoolValue(kItem, AdvConfig::API::GetItem(serverData, kItem).Get(), &value);
        return S_OK;
    }
    STDMETHODIMP Reserved(DWORD, DWORD) override { return S_OK; }

    BOOL value = TRUE;
};

using SettingsTest = HostTest;

TEST_F(SettingsTest, TheCentreReadsAndWritesThroughTheItemsOwner)
{
    const auto centre = Com::Query<IHostConfigCenter>(host().core.FindService(__uuidof(IHostConfigCenter)));
    // 7 is neither TRUE nor FALSE, so a write by the failed call would show.
    BOOL value = 7;
    EXPECT_EQ(centre->GetValue(kItem, &value), E_FAIL) << "nobody owns the item yet";
    EXPECT_EQ(value, 7);

    const ComPtr<ItemOwner> owner = Com::Make<ItemOwner>();
    host().core.Advise(__uuidof(IAdvConfigExt), owner.Get());
    ASSERT_EQ(centre->SetValue(kItem, FALSE), S_OK);
    EXPECT_EQ(owner->value, FALSE);
    ASSERT_EQ(centre->GetValue(kItem, &value), S_OK);
    EXPECT_EQ(value, FALSE);
    EXPECT_EQ(centre->SetValue(kItem + 1, TRUE), E_FAIL);

    // Starts as the opposite of the expected FALSE, so a decode that leaves it untouched is
    // noticed.
    BOOL uploaded = TRUE;
    EXPECT_TRUE(AdvConfig::API::DecodeServerData_BoolValue(
        kItem, AdvConfig::API::GetItem(host().settings.uploaded.Get(), kItem).Get(), &uploaded));
    EXPECT_EQ(uploaded, FALSE);
    // The item is fetched under its own id but decoded as the next one. The id is part of the
    // coded value, so the decode must refuse it.
    EXPECT_FALSE(AdvConfig::API::DecodeServerData_BoolValue(
        kItem + 1, AdvConfig::API::GetItem(host().settings.uploaded.Get(), kItem).Get(), &uploaded))
        << "an item coded for another id";

    // Plays the server's part. The text key has to be the one GetItem looks up for kItem, or the
    // owner would stay at FALSE.
    host().settings.Update(
        Util::Data::CreateYKData({{L"33", AdvConfig::API::CodeServerData_BoolValue(kItem, TRUE)}}).Get());
    EXPECT_EQ(owner->value, TRUE);
    EXPECT_TRUE(AdvConfig::API::GetItem(host().settings.Collect().Get(), kItem));
}

TEST_F(SettingsTest, RegistryValuesStayWithTheUser)
{
    BOOL value = 5;
    EXPECT_FALSE(Registry::API::GetRegMainKeyBoolField(L"VezzoCharFaceXml", L"bEnable", &value));
    EXPECT_EQ(value, 5) << "an absent field leaves the value as it is";
    ASSERT_TRUE(Registry::API::SetRegMainKeyBoolField(L"VezzoCharFaceXml", L"bEnable", FALSE));

    Restart();
    EXPECT_TRUE(Registry::API::GetRegMainKeyBoolField(L"VezzoCharFaceXml", L"bEnable", &value));
    EXPECT_EQ(value, FALSE);
    // The restarted host runs for another account, where the field written above must be absent.
    options().uin = kSelfUin + 1;
    Restart();
    value = 5;
    EXPECT_FALSE(Registry::API::GetRegMainKeyBoolField(L"VezzoCharFaceXml", L"bEnable", &value));
}

} // namespace
