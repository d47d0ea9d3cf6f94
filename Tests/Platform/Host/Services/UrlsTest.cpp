/*
 * Checks how web addresses are built, opened and logged. Templates are filled by CFmtString, which
 * encodes the values; OpenUrlInIM passes on the well-formed http and https addresses and drops the
 * rest. An opened address keeps its signature, while the log gets the form made by
 * WithoutSignature.
 */
#include "Support/HostTest.h"

namespace {

using UrlsTest = HostTest;

TEST_F(UrlsTest, OnlyWellFormedWebAddressesAreOpened)
{
    // The scheme may be in either case, and the host may be a name or an IPv4 or IPv6 address with
    // a port. Refused are other schemes, a missing host, blanks and line breaks, a user name
    // before the host, an empty port and one above 65535.
    const std::pair<LPCWSTR, bool> cases[] = {
        {L"https://www.vezzo.invalid/market", true},
        {L"HTTP://www.vezzo.invalid", true},
        {L"http://127.0.0.1:8080/help?x=1#top", true},
        {L"https://[::1]:8443/", true},
        {L"ftp://www.vezzo.invalid/", false},
        {L"file:///C:/Windows/win.ini", false},
        {L"javascript:alert(1)", false},
        {L"C:\\Windows\\notepad.exe", false},
        {L"http://", false},
        {L"http:///path", false},
        {L"https://www.vezzo.invalid/a b", false},
        {L"https://www.vezzo.invalid/\r\nHost: other", false},
        {L"https://user@www.vezzo.invalid/", false},
        {L"https://www.vezzo.invalid:99999/", false},
        {L"https://www.vezzo.invalid:/", false},
        {L"", false},
    };
    for (const auto& [url, opened] : cases) {
        // Cleared for each case, so the size tells about this address alone.
        host().urls.opened.clear();
        Util::URL::OpenUrlInIM(url, UrlModifyLevel::Medium, L"vezzo");
        EXPECT_EQ(host().urls.opened.size(), opened ? 1u : 0u) << url;
    }
    host().urls.opened.clear();
    Util::URL::OpenUrlInIM(L"https://www.vezzo.invalid/market", UrlModifyLevel::Low, L"vezzo");
    EXPECT_EQ(host().urls.opened,
              (std::vector<Host::OpenedUrl>{{L"https://www.vezzo.invalid/market", UrlModifyLevel::Low, L"vezzo"}}));
}

TEST_F(UrlsTest, ASignedTemplateEncodesItsValuesAndTheLogHidesTheSignature)
{
    // The blank, &, = and @ would each break or change the query if they were not encoded.
    host().contacts.Self().accountName = L"a b&c=d@vezzo.invalid";
    std::vector<std::wstring> logged;
    host().journal.onLog = [&](const Host::LogLine& line) { logged.push_back(line.text); };
    const CYKStringW signature = Util::Misc::Get32ByteValueAddedSign();

    // The format already knows UIN, KEY and VER; EMAIL is added here. NONE is given by nobody, so
    // its placeholder stays in the address.
    CFmtString format = Util::URL::GetSignFmt();
    format.PropertyStr(L"EMAIL", Util::Account::GetAccountName(kSelfUin));
    const CYKStringW url =
        format.DoFormat(L"https://www.vezzo.invalid/quick?uin=$UIN$&key=$KEY$&email=$EMAIL$&ver=$VER$&x=$NONE$");
    EXPECT_EQ(url, L"https://www.vezzo.invalid/quick?uin=10001&key=" + signature +
                       L"&email=a%20b%26c%3Dd%40vezzo.invalid&ver=125&x=$NONE$");

    Util::URL::OpenUrlInIM(url, UrlModifyLevel::Full, L"");
    ASSERT_EQ(host().urls.opened.size(), 1u);
    EXPECT_EQ(host().urls.opened[0].url, url) << "the page needs the signature";
    // Without a logged line the loop below would pass without checking anything.
    ASSERT_FALSE(logged.empty());
    for (const std::wstring& line : logged)
        EXPECT_EQ(line.find(signature), std::wstring::npos) << line;

    // The mask has a fixed length, so it does not tell how long the value was: 0123 also becomes
    // eight asterisks. The signature is found in the path in lower case too, and the parameter
    // name in either case, but key=2 after the # is no query parameter and stays.
    EXPECT_EQ(Host::Urls::WithoutSignature(url), L"https://www.vezzo.invalid/quick?uin=10001&key=********"
                                                 L"&email=a%20b%26c%3Dd%40vezzo.invalid&ver=125&x=$NONE$");
    // Wherever the signature stands, and whichever signature a parameter holds.
    EXPECT_EQ(Host::Urls::WithoutSignature(L"https://x.invalid/" + ToLower(signature) + L"?KEY=0123&a=1#key=2"),
              L"https://x.invalid/********?KEY=********&a=1#key=2");
}

TEST_F(UrlsTest, AReportTagGoesIntoTheQuery)
{
    // The tag joins with ? when there is no query, with & after a parameter, and with nothing
    // after a bare ?. It goes before the #, since what follows that is not sent to the server. An
    // empty address stays empty.
    const std::pair<LPCWSTR, LPCWSTR> cases[] = {
        {L"", L""},
        {L"https://x.invalid/card", L"https://x.invalid/card?adtag=Contact%20Info"},
        {L"https://x.invalid/card?uin=1", L"https://x.invalid/card?uin=1&adtag=Contact%20Info"},
        {L"https://x.invalid/card?", L"https://x.invalid/card?adtag=Contact%20Info"},
        {L"https://x.invalid/card?uin=1#top", L"https://x.invalid/card?uin=1&adtag=Contact%20Info#top"},
    };
    for (const auto& [url, reported] : cases)
        EXPECT_EQ(Util::URL::AddReport(url, L"Contact Info"), reported) << url;
}

} // namespace
