/*
 * Checks the text helpers: formatting, filling templates, escaping for XML and addresses, reading
 * numbers and converting encodings. The last two tests cover the string bundle, which loads texts
 * from XML files under a module name and then serves them by references such as Vezzo:IDS_A, also
 * inside nested bags. The plain tests need no host; those of the bundle run on the HostTest
 * fixture.
 */
#include "Support/HostTest.h"

#include "Sdk/Data.h"

#include <filesystem>
#include <fstream>

namespace {

struct Case {
    std::wstring input;
    std::wstring expected;
};

TEST(Strings, FormatReadsWideTextsAndGrowsAsNeeded)
{
    const CYKStringW name = L"主影片";
    // The name is passed as a string object and not as a pointer. 4000000000 is beyond a signed
    // 32-bit number and would come out negative if read as one.
    EXPECT_EQ(Format(L"%s:%d:%lu:%s", name, -3, DWORD{4000000000u}, L"x"), L"主影片:-3:4000000000:x");
    // Long enough to overflow a small fixed buffer, so the result has to grow without being cut.
    EXPECT_EQ(Format(L"%s", CYKStringW(5000, L'a')).size(), 5000u);
    EXPECT_EQ(Format(L"plain"), L"plain");
}

TEST(Strings, TemplateValuesAreUrlEncodedInAddressesOnly)
{
    CFmtString format;
    // The value of NAME contains $UIN$ itself. Values are inserted once and not searched again, so
    // it must not turn into 10001.
    format.PropertyDWord(L"UIN", 10001).PropertyStr(L"NAME", L"a b&c/é=$UIN$").PropertyDWord(L"HEX", 255, L"%X");
    const Case cases[] = {
        {L"http://h/?u=$UIN$&n=$NAME$", L"http://h/?u=10001&n=a%20b%26c%2F%C3%A9%3D%24UIN%24"},
        {L"HTTPS://h/$HEX$", L"HTTPS://h/FF"},
        {L"Hello $NAME$", L"Hello a b&c/é=$UIN$"},
        {L"$MISSING$ stays, $UIN$ goes", L"$MISSING$ stays, 10001 goes"},
        {L"costs $5 for $UIN$", L"costs $5 for 10001"},
        {L"$UIN$$UIN$", L"1000110001"},
        {L"an open $UIN", L"an open $UIN"},
        {L"", L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(format.DoFormat(c.input), c.expected) << c.input;
}

TEST(Strings, XmlTextsAreDecodedOnceAndEscapedWhole)
{
    // One pass only: &amp;lt; becomes &lt; and must not go on to <. References that name no
    // character stay as written: zero, a surrogate, a number above 0x10FFFF, an empty one, an
    // unknown name, and one without its semicolon.
    const Case decoded[] = {
        {L"&amp;lt;", L"&lt;"},
        {L"&lt;b&gt; &quot;&apos;", L"<b> \"'"},
        {L"&#65;&#x42;&#X43;", L"ABC"},
        {L"&#x1F600;", L"\U0001F600"},
        {L"&bogus; & &amp", L"&bogus; & &amp"},
        {L"&#0;&#xD800;&#x110000;&#;", L"&#0;&#xD800;&#x110000;&#;"},
        {L"a & b &amp; c", L"a & b & c"},
    };
    for (const Case& c : decoded)
        EXPECT_EQ(Util::Convert::XmlToString(c.input), c.expected) << c.input;

    const std::wstring markup = L"<a href=\"x\">'&'</a>";
    EXPECT_EQ(Util::Convert::StringToXml(markup), L"&lt;a href=&quot;x&quot;&gt;&apos;&amp;&apos;&lt;/a&gt;");
    // Escaping covers all five special characters, so decoding gives back the same text.
    EXPECT_EQ(Util::Convert::XmlToString(Util::Convert::StringToXml(markup)), markup);
}

TEST(Strings, NumbersAreReadFromTheStartAndWrapAround)
{
    // Leading blanks and a sign are accepted, and reading stops at the first character that is no
    // digit. Values wrap modulo 2^32: 4294967296 gives 0, 4294967297 gives 1, and -1 gives
    // MAXDWORD.
    const std::pair<std::wstring, DWORD> cases[] = {
        {L"123abc", 123},  {L"abc", 0}, {L"  42", 42},      {L"+7", 7},
        {L"-1", MAXDWORD}, {L"", 0},    {L"4294967296", 0}, {L"4294967297", 1},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(Util::Convert::StringToDWord(text), value) << text;
    EXPECT_EQ(Util::Convert::StringToInt(L"-5x"), -5);
}

TEST(Strings, EncodingsAndConversions)
{
    // 0x00 and 0x0F need their leading zeros; without them the digits could not be split back into
    // bytes.
    const BYTE bytes[] = {0x00, 0x0F, 0xAB, 0xFF};
    EXPECT_EQ(Util::Encode::Encode16(bytes), L"000FABFF");
    // The blank becomes %20 and not +, and a real + is encoded, so the two cannot be confused.
    EXPECT_EQ(Util::Encode::EncodeUrl(L"Az09-_.~ +"), L"Az09-_.~%20%2B");

    const std::wstring text = L"快照 snapshot \U0001F600";
    EXPECT_EQ(Util::Convert::UnicodeToUtf8(L"é"), "\xC3\xA9");
    EXPECT_EQ(Util::Convert::Utf8ToUnicode(Util::Convert::UnicodeToUtf8(text)), text);

    EXPECT_TRUE(EqualsNoCase(L"OSRoot:", L"osroot:"));
    EXPECT_FALSE(EqualsNoCase(L"OSRoot", L"OSRoot:"));
    // A default view has a null data pointer and must still equal the empty text.
    EXPECT_TRUE(EqualsNoCase(std::wstring_view(), L""));
    EXPECT_EQ(ToLower(L"Vezzo.SWF"), L"vezzo.swf");
}

class StringBundleTest : public HostTest {
protected:
    // Binary mode writes the bytes as given, which matters for the UTF-8 text. The name is joined
    // to the folder without a separator.
    void Write(const std::wstring& name, const std::string& content)
    {
        std::ofstream(std::filesystem::path(dataFolder() + name), std::ios::binary) << content;
    }
};

TEST_F(StringBundleTest, LoadsEveryXmlFileAndKeepsWhatIsSet)
{
    // The three raw bytes are the UTF-8 form of 文. The entry without an id has no name to be found
    // by and must not disturb the others.
    Write(L"strings.xml", "<?xml version=\"1.0\" encoding=\"utf-8\"?><strings>"
                          "<string id=\"IDS_A\" text=\"\xE6\x96\x87&amp;A\"/><string id=\"IDS_SET\" text=\"loaded\"/>"
                          "<string text=\"no id\"/></strings>");
    // The upper-case extension still counts as XML, while the .txt file below is passed over in
    // spite of its valid content.
    Write(L"settings.XML", "<strings><string id=\"URL\" text=\"http://h/$UIN$\"/></strings>");
    Write(L"notes.txt", "<strings><string id=\"IDS_TXT\" text=\"not xml by name\"/></strings>");
    // Breaks off in the middle of a tag; the other files must load all the same.
    Write(L"broken.xml", "<strings><string id=");

    // Set before loading, because loading must not replace a text that is already there.
    host().strings.Set(L"Vezzo:IDS_SET", L"set first");
    host().strings.Load(L"Vezzo", dataFolder());

    EXPECT_STREQ(YKStringBundle::LoadStringW(L"Vezzo:IDS_A"), L"文&A");
    EXPECT_STREQ(YKStringBundle::LoadStringW(L"Vezzo:URL"), L"http://h/$UIN$");
    EXPECT_STREQ(YKStringBundle::LoadStringW(L"Vezzo:IDS_SET"), L"set first");
    EXPECT_STREQ(YKStringBundle::LoadStringW(L"Vezzo:IDS_TXT"), L"");
    // A text belongs to the module it was loaded for, so another module's name finds nothing and
    // yields an empty string.
    EXPECT_STREQ(YKStringBundle::LoadStringW(L"Other:IDS_A"), L"");
}

// The conversion changes the bag and what it contains in place, which is why the results can be
// read through list and inner as well. A text becomes another only if it starts with @ and the
// bundle knows it; mail@host:25 and the unknown reference stay.
TEST_F(StringBundleTest, BagReferencesBecomeTextsAtEveryDepth)
{
    host().strings.Set(L"Vezzo:NAME", L"Vezzo");
    const auto inner = Util::Data::CreateYKData({{L"title", CYKStringW(L"@Vezzo:NAME")}});
    const auto list = Util::Data::CreateYKArray({CYKStringW(L"@Vezzo:NAME"), DWORD{5}, inner});
    const auto bag = Util::Data::CreateYKData({{L"name", CYKStringW(L"@Vezzo:NAME")},
                                               {L"unknown", CYKStringW(L"@Vezzo:MISSING")},
                                               {L"plain", CYKStringW(L"mail@host:25")},
                                               {L"list", list}});

    Util::Convert::ConvertYKDataStringBundle(bag.Get());

    EXPECT_EQ(Bag::GetString(bag, L"name"), L"Vezzo");
    EXPECT_EQ(Bag::GetString(bag, L"unknown"), L"@Vezzo:MISSING");
    EXPECT_EQ(Bag::GetString(bag, L"plain"), L"mail@host:25");
    // Items picks the elements of one kind, so the number and the inner bag do not show up here.
    EXPECT_EQ(Bag::Items<CYKStringW>(list), std::vector<CYKStringW>{L"Vezzo"});
    EXPECT_EQ(Bag::Items<DWORD>(list), std::vector<DWORD>{5});
    EXPECT_EQ(Bag::GetString(inner, L"title"), L"Vezzo");
    // A null bag must be accepted without a crash.
    Util::Convert::ConvertYKDataStringBundle(nullptr);
}

} // namespace
