/*
 * Writes small XML documents under the "GlobalDataMisc:" key and reads them back in two ways: as a
 * DOM document and as a tree of IYKData. The tests fix how elements and attributes map to keys,
 * which documents both readers refuse, and that nesting has a limit for the conversion.
 */
#include "Support/HostTest.h"

#include "Sdk/Xml.h"

namespace {

class XmlTest : public HostTest {
protected:
    // Gives back the keyed path, which the readers take as it is. A failed write is reported but
    // does not stop the test. The content goes out with its explicit size, so the zero bytes of
    // UTF-16 text are kept.
    static CYKStringW Put(const std::string& name, const std::string& content)
    {
        const CYKStringW path = L"GlobalDataMisc:" + Util::Convert::Utf8ToUnicode(name);
        EXPECT_TRUE(Util::FS::WriteWholeFile(path, {reinterpret_cast<const BYTE*>(content.data()), content.size()}));
        return path;
    }

    // Widens ASCII by pairing each character with a zero byte after a byte order mark: "r" becomes
    // 72 00 in little endian and 00 72 in big endian. Other characters would come out wrong.
    static std::string Utf16(const std::string& ascii, bool bigEndian)
    {
        std::string wide = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        for (const char c : ascii)
            wide += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
        return wide;
    }
};

TEST_F(XmlTest, AttributesBecomeStringsAndChildrenArraysUnderTheirName)
{
    // The comment and the loose text are there to be ignored. The three escaped bytes are one
    // character in UTF-8.
    const CYKStringW path =
        Put("avatar.xml", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                          "<avatar version=\"2\">\n"
                          "  <!-- a comment --> text between\n"
                          "  <user style=\"1\" sex=\"\xE5\xA5\xB3\"/>\n"
                          "  <item lyr=\"10\"><file id=\"101\" ts=\"100\"/><file id=\"102\"/></item>\n"
                          "  <item lyr=\"20\" url=\"a&amp;b\"/>\n"
                          "</avatar>\n");

    const ComPtr<IYKData> root = Util::Convert::ConvertXMLToYKData(path);
    ASSERT_TRUE(root);
    EXPECT_EQ(Bag::GetString(root, L"version"), L"2");
    EXPECT_EQ(Bag::GetString(Bag::Children(root, L"user").at(0), L"sex"), L"女");

    const auto items = Bag::Children(root, L"item");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(Bag::GetString(items[0], L"lyr"), L"10");
    EXPECT_EQ(Bag::GetString(items[1], L"url"), L"a&b");
    // A name without children gives an empty list, not an error.
    EXPECT_EQ(Bag::Children(items[1], L"file").size(), 0u);
    const auto files = Bag::Children(items[0], L"file");
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(Bag::GetString(files[0], L"id"), L"101");
    EXPECT_EQ(Bag::GetString(files[1], L"id"), L"102");

    // Both items share one key, and neither the comment nor the text leaves one. The order
    // expected is item, user, version, although version comes first in the document.
    std::vector<CYKStringW> keys;
    root->GetKeys(&keys);
    EXPECT_EQ(keys, (std::vector<CYKStringW>{L"item", L"user", L"version"}));
}

TEST_F(XmlTest, DocumentsAreSearchedWithXPath)
{
    const CYKStringW path = Put("news.xml", "<root><a id=\"1\">one</a><a id=\"2\">two</a></root>");
    const ComPtr<IXMLDOMDocument> document = Util::FS::LoadXmlByName(path);
    ASSERT_TRUE(document);
    ComPtr<IXMLDOMNode> node;
    // S_OK is asked for exactly, since a search without a match returns S_FALSE, which also counts
    // as success.
    ASSERT_EQ(document->selectSingleNode(CYKBSTR(L"/root/a[@id='2']"), &node), S_OK);
    CYKBSTR text;
    ASSERT_EQ(node->get_text(text.Put()), S_OK);
    EXPECT_EQ(text.Text(), L"two");
}

TEST_F(XmlTest, ADocumentTypeOrAnExternalEntityIsRefused)
{
    const CYKStringW secret = Put("secret.txt", "password");
    // The entity points to a file that exists, so a refusal cannot come from a missing target.
    const std::string secretUrl = "file:///" + Util::Convert::UnicodeToUtf8(FS::ConvertToPureFile(secret));
    // The entity b would expand to only 10 x 10 = 100 characters, so it is the declaration that is
    // refused, not the size. The last three have no document type and fail as XML.
    const std::pair<std::string, std::string> refused[] = {
        {"external.xml",
         "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY s SYSTEM \"" + secretUrl + "\">]><r a=\"&s;\">&s;</r>"},
        {"internal.xml", "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
                         "<r>&b;</r>"},
        {"dtd.xml", "<!DOCTYPE r SYSTEM \"" + secretUrl + "\"><r/>"},
        {"utf16le.xml", Utf16("<!DOCTYPE r [<!ENTITY a \"x\">]><r>&a;</r>", false)},
        {"utf16be.xml", Utf16("<!DOCTYPE r [<!ENTITY a \"x\">]><r>&a;</r>", true)},
        {"malformed.xml", "<r><a></r>"},
        {"undefined.xml", "<r>&undefined;</r>"},
        {"empty.xml", ""},
    };
    for (const auto& [name, content] : refused) {
        const CYKStringW path = Put(name, content);
        EXPECT_FALSE(Util::FS::LoadXmlByName(path)) << name;
        EXPECT_FALSE(Util::Convert::ConvertXMLToYKData(path)) << name;
    }
    EXPECT_FALSE(Util::Convert::ConvertXMLToYKData(L"GlobalDataMisc:missing.xml"));
    EXPECT_FALSE(Util::Convert::ConvertXMLToYKData(L"GlobalDataMisc:..\\escaped.xml"));

    // The same texts in UTF-16 are read when they hold no document type.
    const ComPtr<IYKData> wide = Util::Convert::ConvertXMLToYKData(Put("wide.xml", Utf16("<r a=\"1\"/>", false)));
    ASSERT_TRUE(wide);
    EXPECT_EQ(Bag::GetString(wide, L"a"), L"1");
}

TEST_F(XmlTest, ADocumentTooDeepToConvertIsRefused)
{
    // For a depth of 2 this gives "<a><a></a></a>".
    const auto nested = [](int depth) {
        std::string text;
        for (int i = 0; i < depth; ++i)
            text += "<a>";
        for (int i = 0; i < depth; ++i)
            text += "</a>";
        return text;
    };
    // Together the two calls place the limit between 200 and 1000 levels without fixing its value.
    EXPECT_TRUE(Util::Convert::ConvertXMLToYKData(Put("deep.xml", nested(200))));
    EXPECT_FALSE(Util::Convert::ConvertXMLToYKData(Put("deeper.xml", nested(1000))));
}

} // namespace
