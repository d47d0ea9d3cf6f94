#include "Sandbox/Player/PlayerFixture.h"

#include <tinyxml.h>

#include <map>

using namespace PlayerTesting;

namespace {

struct OutfitLayer {
    DWORD order;
    std::wstring file;
};

// The layers of an avatar XML from the back to the front, read here with TinyXML on its own.
std::vector<OutfitLayer> ReadOutfit(const std::wstring& xml, const std::wstring& base)
{
    TiXmlDocument document;
    const std::string text = ReadBytes(xml);
    document.Parse(text.c_str());
    std::vector<OutfitLayer> layers;
    for (const TiXmlElement* item = document.RootElement()->FirstChildElement("item"); item;
         item = item->NextSiblingElement("item")) {
        const int layer = std::atoi(item->Attribute("flyr"));
        for (const TiXmlElement* file = item->FirstChildElement("file"); file;
             file = file->NextSiblingElement("file")) {
            const int id = std::atoi(file->Attribute("id"));
            layers.push_back({static_cast<DWORD>(std::atoi(item->Attribute("lyr"))),
                              base + std::to_wstring(id % 100) + L"\\" + std::to_wstring(id) + L"-" +
                                  std::to_wstring(layer) + L".swf"});
        }
    }
    std::ranges::stable_sort(layers, {}, &OutfitLayer::order);
    return layers;
}

bool Near(DWORD a, DWORD b, int tolerance = 2)
{
    for (int shift = 0; shift < 24; shift += 8) {
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance)
            return false;
    }
    return true;
}

// Where the topmost layer that covers a pixel is opaque, the avatar shows that layer's colour there.
void ExpectDrawnFromLayers(const Pixels& drawn, const std::vector<OutfitLayer>& layers)
{
    std::vector<Pixels> pictures;
    for (const OutfitLayer& layer : layers)
        pictures.push_back(ReadPng(layer.file));
    int checked = 0;
    for (int y = 0; y < drawn.size.cy; y += 3) {
        for (int x = 0; x < drawn.size.cx; x += 3) {
            for (auto picture = pictures.rbegin(); picture != pictures.rend(); ++picture) {
                const DWORD alpha = picture->At(x, y) >> 24;
                if (alpha == 0)
                    continue;
                if (alpha == 0xFF) {
                    ++checked;
                    ASSERT_TRUE(Near(drawn.Rgb(x, y), picture->Rgb(x, y)))
                        << "at " << x << "," << y << std::hex << ": drawn " << drawn.Rgb(x, y) << ", layer "
                        << picture->Rgb(x, y);
                }
                break;
            }
        }
    }
    EXPECT_GT(checked, 1000);
}

} // namespace

TEST_F(PlayerTest, DrawsTheAvatarThatItsXmlListsLayerOverLayer)
{
    for (const wchar_t* outfit : {L"amy.xml", L"ben_sport.xml"}) {
        SCOPED_TRACE(testing::Message() << outfit);
        const std::wstring xml = SandboxFile(L"Service\\outfits\\") + outfit;
        StartAvatar(xml);
        const std::vector<std::wstring> calls = TakeCalls();
        EXPECT_NE(std::ranges::find(calls, Notify(2004)), calls.end());
        ExpectDrawnFromLayers(Draw(), ReadOutfit(xml, cache.Folder()));
    }
}

TEST_F(PlayerTest, TellsItsHostWhenTheAvatarIsCompleteAfterTheCallReturned)
{
    ASSERT_HRESULT_SUCCEEDED(Load(0, SandboxFile(L"Vezzo\\misc\\vezzo2.0_clientV2.swf")));
    EXPECT_EQ(TakeCalls(), std::vector<std::wstring>{L"<invoke name=\"onReady\" returntype=\"xml\"><arguments>"
                                                     L"</arguments></invoke>"});

    StartAvatar(SandboxFile(L"Service\\outfits\\amy.xml"));
    EXPECT_TRUE(recorder->events.empty());
    const std::vector<std::wstring> calls = TakeCalls();
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[2], Notify(2003));
    EXPECT_EQ(calls[3], Notify(2004));
}

TEST_F(PlayerTest, ADefaultAvatarAttachedToABlankAvatarCompletesIt)
{
    StartAvatar(L"_blank");
    EXPECT_EQ(TakeCalls().size(), 1u);
    const std::wstring boy = SandboxFile(L"Vezzo\\misc\\default_av_boy.swf");
    ASSERT_HRESULT_SUCCEEDED(Call(L"<invoke name=\"attachItem\" returntype=\"xml\"><arguments><string>" + boy +
                                  L"</string><number>1</number><number>0</number><number>0</number></arguments>"
                                  L"</invoke>"));
    const std::vector<std::wstring> calls = TakeCalls();
    EXPECT_NE(std::ranges::find(calls, Notify(2004)), calls.end());
    EXPECT_EQ(std::ranges::count(calls, Notify(2003)), 0);

    const Pixels drawn = Draw();
    const Pixels picture = ReadPng(boy);
    EXPECT_EQ(drawn.Rgb(70, 62), picture.Rgb(70, 62));
}

TEST_F(PlayerTest, ShowsStatusTypingAndFaceNoticesWhereAPersonSeesThem)
{
    StartAvatar(SandboxFile(L"Service\\outfits\\amy.xml"));
    const Pixels plain = Draw();
    const struct {
        std::wstring notice;
        POINT spot;
        DWORD colour;
    } cases[] = {
        {Notify(1004, {4}), {126, 14}, 0xF0A020},  {Notify(1004, {3}), {126, 14}, 0xE03030},
        {Notify(1004, {7}), {126, 14}, 0x555555},  {Notify(1005, {1}), {16, 17}, 0x333333},
        {Notify(1003, {12}), {105, 58}, 0xFFD020},
    };
    for (const auto& [notice, spot, colour] : cases) {
        SCOPED_TRACE(testing::Message() << notice.c_str());
        ASSERT_HRESULT_SUCCEEDED(Call(notice));
        EXPECT_EQ(Draw().Rgb(spot.x, spot.y), colour);
    }

    // Typing ends, and a face action passes.
    ASSERT_HRESULT_SUCCEEDED(Call(Notify(1005, {0})));
    EXPECT_EQ(Draw().Rgb(16, 17), plain.Rgb(16, 17));
    ASSERT_HRESULT_SUCCEEDED(test->Advance(Sandbox::Player::kFaceFrames));
    EXPECT_EQ(Draw().Rgb(105, 58), plain.Rgb(105, 58));
    EXPECT_EQ(Value(L"status"), L"7");
}

TEST_F(PlayerTest, TheFigureMovesWhileTheDynamicShowIsOn)
{
    StartAvatar(SandboxFile(L"Service\\outfits\\amy.xml"));
    ASSERT_HRESULT_SUCCEEDED(Call(Notify(1001)));
    const Pixels before = Draw();
    ASSERT_HRESULT_SUCCEEDED(test->Advance(1));
    const Pixels raised = Draw();
    int moved = 0;
    for (int y = 40; y < 200; ++y) {
        for (int x = 30; x < 110; ++x) {
            ASSERT_EQ(raised.Rgb(x, y), before.Rgb(x, y + 2)) << x << "," << y;
            moved += before.Rgb(x, y) != before.Rgb(x, y + 2);
        }
    }
    EXPECT_GT(moved, 100);

    ASSERT_HRESULT_SUCCEEDED(Call(Notify(1002)));
    EXPECT_EQ(Draw().rows, before.rows);
}

TEST_F(PlayerTest, APictureInAHigherLayerLiesOverTheAvatarUntilItIsUnloaded)
{
    StartAvatar(SandboxFile(L"Service\\outfits\\amy.xml"));
    const Pixels avatar = Draw();
    const std::wstring overlay = SandboxFile(L"Vezzo\\misc\\vezzo2_girl.swf");
    ASSERT_HRESULT_SUCCEEDED(Load(1, overlay));
    const Pixels covered = Draw();
    const Pixels picture = ReadPng(overlay);
    EXPECT_EQ(covered.Rgb(70, 62), picture.Rgb(70, 62));
    EXPECT_NE(covered.rows, avatar.rows);

    ASSERT_HRESULT_SUCCEEDED(Load(1, L""));
    EXPECT_EQ(Draw().rows, avatar.rows);
}

TEST_F(PlayerTest, APlayedPictureGrowsAndThenAsksToBeClosed)
{
    ASSERT_HRESULT_SUCCEEDED(player->put_Movie(MakeYKBSTR(SandboxFile(L"Service\\items\\900-1.png"))));
    ASSERT_HRESULT_SUCCEEDED(player->Play());
    const Pixels first = Draw();
    ASSERT_HRESULT_SUCCEEDED(test->Advance(Sandbox::Player::kPlayFrames - 1));
    const Pixels almost = Draw();
    EXPECT_NE(first.rows, almost.rows);
    EXPECT_TRUE(TakeCalls().empty());

    ASSERT_HRESULT_SUCCEEDED(test->Advance(1));
    EXPECT_EQ(TakeCalls(),
              std::vector<std::wstring>{L"<invoke name=\"closeMagicMovie\" returntype=\"xml\"><arguments></arguments>"
                                        L"</invoke>"});
    ASSERT_HRESULT_SUCCEEDED(test->Advance(Sandbox::Player::kPlayFrames));
    EXPECT_TRUE(TakeCalls().empty());
}

TEST_F(PlayerTest, ShowsTheMagicItemOfItsFunctionsWhenAskedTo)
{
    StartAvatar(SandboxFile(L"Service\\outfits\\amy.xml"), SandboxFile(L"Service\\outfits\\functions.xml"));
    const Pixels before = Draw();
    ASSERT_HRESULT_SUCCEEDED(
        Call(L"<invoke name=\"showMagicItem\" returntype=\"xml\"><arguments></arguments></invoke>"));
    EXPECT_NE(Draw().rows, before.rows);
}

TEST_F(PlayerTest, ACallThatATestSendsReachesTheAdvisedSinkUnchanged)
{
    const std::wstring request = L"<invoke name=\"download\" returntype=\"xml\"><arguments><number>4</number><string>"
                                 L"a/b.swf</string><string>b.swf</string></arguments></invoke>";
    recorder->answer = S_FALSE;
    EXPECT_EQ(test->SendCall(MakeYKBSTR(request)), S_FALSE);
    EXPECT_HRESULT_SUCCEEDED(test->SendCommand(MakeYKBSTR(L"quit"), MakeYKBSTR(L"now")));
    ASSERT_EQ(recorder->events.size(), 2u);
    EXPECT_EQ(recorder->events[0].dispid, Flash::Event::FlashCall);
    EXPECT_EQ(recorder->events[0].arguments, std::vector<std::wstring>{request});
    EXPECT_EQ(recorder->events[1].dispid, Flash::Event::FSCommand);
    EXPECT_EQ(recorder->events[1].arguments, (std::vector<std::wstring>{L"quit", L"now"}));
}

TEST_F(PlayerTest, KeepsWhatTheAvatarMovieIsTold)
{
    StartAvatar(SandboxFile(L"Service\\outfits\\amy.xml"));
    const std::pair<std::wstring, std::wstring> cases[][2] = {
        {{L"<invoke name=\"attachEnv\" returntype=\"xml\"><arguments><string>isAIO</string><string>Y</string>"
          L"</arguments></invoke>",
          L""},
         {L"env:isAIO", L"Y"}},
        {{L"<invoke name=\"SetClientVersion\" returntype=\"xml\"><arguments><number>2</number></arguments></invoke>",
          L""},
         {L"clientVersion", L"2"}},
        {{Notify(1006, {-20, 20}), L""}, {L"offset", L"-20,20"}},
        {{L"<invoke name=\"notify\" returntype=\"xml\"><arguments><number>1011</number><string>http://shop/</string>"
          L"</arguments></invoke>",
          L""},
         {L"marketUrl", L"http://shop/"}},
        {{L"<invoke name=\"notify\" returntype=\"xml\"><arguments><number>1007</number><false/></arguments></invoke>",
          L""},
         {L"download", L"false"}},
    };
    for (const auto& [call, expected] : cases) {
        SCOPED_TRACE(testing::Message() << call.first.c_str());
        ASSERT_HRESULT_SUCCEEDED(Call(call.first));
        EXPECT_EQ(Value(expected.first), expected.second);
    }
}

TEST_F(PlayerTest, RefusesWhatNoMovieOfItsOwnAnswers)
{
    EXPECT_EQ(Call(Notify(1004, {1})), E_FAIL) << "no movie is loaded";
    EXPECT_EQ(Load(0, cache.Folder() + L"missing.swf"), E_FAIL);
    EXPECT_EQ(Load(0, cache.Write(L"broken.swf", "no picture")), E_FAIL);

    StartAvatar(SandboxFile(L"Service\\outfits\\amy.xml"));
    EXPECT_EQ(Call(L"<invoke name=\"notify\""), E_FAIL);
    EXPECT_EQ(Call(L"<invoke name=\"getSnapshot\" returntype=\"xml\"><arguments></arguments></invoke>"), E_FAIL);
}
