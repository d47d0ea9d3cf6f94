/*
 * Builds one message pack from a text, a system face and an image, and reads it back through COM
 * interfaces. The kinds are checked first, then the elements, whose indexes follow the order given
 * at creation.
 */
#include "Sdk/Chat.h"
#include "Support/HostTest.h"

namespace {

using MsgPackTest = HostTest;

TEST_F(MsgPackTest, ElementsAreReadOneByOneAsObjectsOfTheirKind)
{
    const ComPtr<IYKMsgPack> pack =
        Util::Msg::CreateMsgPack({MsgText{L"hello", std::nullopt, nullptr}, MsgFace{7}, MsgImage{L"photo.jpg"}});
    UINT count = 0;
    ASSERT_EQ(pack->GetElementCount(&count), S_OK);
    ASSERT_EQ(count, 3u);

    int kinds[3] = {};
    for (UINT i = 0; i < count; ++i)
        EXPECT_EQ(pack->GetElementKind(i, &kinds[i]), S_OK);
    EXPECT_EQ(kinds[0], MsgElementKind::Text);
    EXPECT_EQ(kinds[1], MsgElementKind::SysFace);
    EXPECT_EQ(kinds[2], MsgElementKind::Image);
    int kind = 0;
    // Indexes run from 0 to count - 1, so 3 is the first one to be refused.
    EXPECT_EQ(pack->GetElementKind(count, &kind), E_INVALIDARG);

    ComPtr<IYKMsgTextElement> text;
    ASSERT_EQ(pack->GetElement(0, __uuidof(IYKMsgTextElement), reinterpret_cast<void**>(text.GetAddressOf())), S_OK);
    CYKBSTR said;
    EXPECT_EQ(text->GetText(said.Put()), S_OK);
    EXPECT_EQ(said.Text(), L"hello");
    ComPtr<IYKMsgSysFaceElement> face;
    ASSERT_EQ(pack->GetElement(1, __uuidof(IYKMsgSysFaceElement), reinterpret_cast<void**>(face.GetAddressOf())), S_OK);
    BYTE index = 0;
    EXPECT_EQ(face->GetFaceIndex(&index), S_OK);
    EXPECT_EQ(index, 7);

    // Starts as a non-null pointer, so the null check after the failed call shows that GetElement
    // itself clears the output.
    void* wrong = &index;
    EXPECT_EQ(pack->GetElement(0, __uuidof(IYKMsgSysFaceElement), &wrong), E_NOINTERFACE);
    EXPECT_EQ(wrong, nullptr);
    EXPECT_EQ(pack->GetElement(2, __uuidof(IYKMsgTextElement), &wrong), E_NOINTERFACE) << "a picture has neither";
    EXPECT_EQ(pack->GetElement(3, __uuidof(IYKMsgTextElement), &wrong), E_INVALIDARG);
}

} // namespace
