/*
 * Runs the picture control in a simulated host: the plug-in is started over fake file, chooser
 * and, by default, picture services, and the control is created in a slot of a shown frame. A test
 * first puts a user's record into the fake picture service and sets his image type through the
 * plug-in's own contact-image service, since the control picks its picture from both. MakeControl
 * then builds the control, and the result is read from its first child, the picture. Cursor,
 * clicks and clock are driven from the test, while journal hooks count idle calls and collect log
 * lines.
 */
#include "Contact/PelmoShowControl.h"

#include "ContactFakes.h"
#include "Host/Ui/Automation.h"
#include "Sdk/Files.h"
#include "Services/IContactImageControl.h"
#include "Services/ISelfImageMgr.h"
#include "Support/HostTest.h"
#include "Support/InstalledPlugin.h"

#include <gmock/gmock.h>

#include <map>

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

using namespace ContactFakes;

// The second client's picture service as far as the control reads it: what each user's record holds.
class PelmoPictures final : public Com::Object<IPelmoShow> {
public:
    struct Picture {
        BYTE index = 0;
        std::wstring file;
    };
    // Keyed by the user's number. Tests write to it directly, before they make the control; a user
    // without an entry makes GetPelmoShowInfo fail.
    std::map<DWORD, Picture> pictures;

    // Puts both the index and the file into a new bag whatever type the contact shows, so choosing
    // between them is left to the control, which is what the tests check. Detach passes the bag's
    // reference to the caller. For an unknown user info is left untouched.
    STDMETHODIMP GetPelmoShowInfo(DWORD uin, IYKData** info) override
    {
        const auto found = pictures.find(uin);
        if (found == pictures.end())
            return E_FAIL;
        *info = Util::Data::CreateYKData({{PelmoShowInfo::SystemIndex, found->second.index},
                                          {PelmoShowInfo::CustomFile, found->second.file}})
                    .Detach();
        return S_OK;
    }
    // The remaining methods are there to complete the interface. They fail rather than return
    // S_OK, so a caller is not told that something was stored or sent.
    STDMETHODIMP SetSelfInfo(IYKData*) override { return E_NOTIMPL; }
    STDMETHODIMP SendContactImage(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP ReceivePelmoShow(DWORD, IYKData*) override { return E_NOTIMPL; }
    STDMETHODIMP SetCustomPelmoShow(DWORD, BSTR) override { return E_NOTIMPL; }
};

class SizeListener final : public Com::Object<IGFEventListener> {
public:
    // One entry per size event, in order of arrival: 1 when the control changes to the short
    // picture, 0 when it goes back to the whole one.
    std::vector<int> smallSizes;

    STDMETHODIMP OnGFEvent(UINT event, IGFElement*, IYKData* data) override
    {
        // The default of -1 keeps an event that lacks the value apart from a real 0, which means
        // the whole picture.
        if (event == kAvatarSizeEvent)
            smallSizes.push_back(Bag::Get<int>(data, kAvatarSmallSize, -1));
        return S_OK;
    }
};

class SelfImages final : public Com::Object<ISelfImageMgr> {
public:
    // Counts the requests for the chooser. No window is opened, so a test can click on without
    // having one to close.
    int windowsShown = 0;

    STDMETHODIMP ShowPersonalImageWnd(DWORD, IGFElement*, DWORD) override
    {
        ++windowsShown;
        return S_OK;
    }
    STDMETHODIMP GetImageList(DWORD, IYKArray**) override { return E_NOTIMPL; }
    STDMETHODIMP AddCustomImage(BSTR, BSTR*, BSTR*, int*) override { return E_NOTIMPL; }
    STDMETHODIMP Reserved(DWORD, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP DeleteCustomImage(LPCWSTR, int*) override { return E_NOTIMPL; }
};

// The control as the host makes it from the installed manifest, beside the real contact-image service, in a shown
// frame that the automation works.
class PelmoShowControlTest : public HostTest {
protected:
    // Tests that need several contacts count up from this number, so that each contact starts with
    // a record of his own.
    static constexpr DWORD kFriend = 20001;

    void SetUp() override
    {
        HostTest::SetUp();
        // The restart with the other clock comes before the hooks and services below, so that none
        // of them is put on a host that is then restarted.
        if (realClock) {
            options().clock = Host::Clock::Real;
            Restart();
        }
        host().journal.onLog = [this](const Host::LogLine& line) { logs.push_back(line.text); };
        // Keeps the marks of the control's OnIdle alone. A call is counted at its Begin mark,
        // because counting every mark would count it more than once; the elapsed time is added
        // from whichever mark carries it.
        host().journal.onPerfMark = [this](const Host::PerfMark& mark) {
            if (mark.function.find(L"CPelmoShowControl>::OnIdle") == std::wstring::npos)
                return;
            idleCalls += mark.name.ends_with(L".Begin");
            idleMs += mark.elapsedMs;
        };
        files = Com::Make<Files>();
        pelmo = Com::Make<PelmoPictures>();
        selfImages = Com::Make<SelfImages>();
        // The fakes are registered before the plug-in starts, so that they are in place for
        // whatever it looks up from then on.
        host().core.SetService(__uuidof(IVezzoFileMgr), files.Get());
        // With fakePictures off, nothing is registered for IPelmoShow here, and the plug-in's own
        // service answers for it.
        if (fakePictures)
            host().core.SetService(__uuidof(IPelmoShow), pelmo.Get());
        host().core.SetService(__uuidof(ISelfImageMgr), selfImages.Get());
        automation = std::make_unique<Host::Automation>(host().loop, host().ui);
        ASSERT_EQ(StartInstalledPlugin(host(), false), S_OK);
        images = Com::Query<IContactImageMgr>(host().core.FindService(__uuidof(IContactImageMgr)));
        ASSERT_TRUE(images);
        frame = Util::GF::CreateObject<IGFFrame>();
        frame->SetName(L"Pictures");
        frame->SetBounds({200, 100, 700, 500});
        frame->Create(nullptr);
        frame->Show(SW_SHOW);
        host().loop.Pump();
    }

    // Goes backwards through SetUp: the frame with its controls is destroyed, delayed releases are
    // drained and the service reference dropped before the plug-in stops, so that no object of the
    // plug-in outlives it. The hooks capture the fixture and are therefore cleared before it goes.
    // GoogleTest calls TearDown even after a failed assertion in SetUp, hence the check for a
    // frame that was never made.
    void TearDown() override
    {
        if (frame)
            frame->Destroy();
        frame.Reset();
        DrainDelayedRelease();
        images.Reset();
        host().core.StopPlugin();
        automation.reset();
        host().journal.onLog = nullptr;
        host().journal.onPerfMark = nullptr;
        files.Reset();
        pelmo.Reset();
        selfImages.Reset();
        HostTest::TearDown();
    }

    // Both sides run the second client, so that the contact shows the type he chose.
    void BothRunPelmo(DWORD uin, BYTE type)
    {
        host().contacts.Self().product = IMProduct::Pelmo;
        host().contacts.Add(uin).product = IMProduct::Pelmo;
        ASSERT_EQ(images->SetImageType(uin, type), S_OK);
    }

    // The defaults are a control just large enough for the whole picture, 140 by 226, in layout 1.
    // A test names the fields it cares about and leaves the rest.
    struct Options {
        BOOL refresh = TRUE;
        BOOL funcPanel = TRUE;
        int layout = 1;
        SIZE size{140, 226};
    };

    // Set up as the contact-image control sets up its child, then created in a slot of the frame.
    ComPtr<IGFElement> MakeControl(DWORD uin, const Options& options)
    {
        // The settings go in before Create, which builds the children from them. The outcome of
        // Create is kept in created, and the control is returned even when it failed, so a caller
        // that relies on a working control has to check created as well. Null comes back when the
        // object lacks one of the two interfaces.
        const ComPtr<IUnknown> object = host().core.Create(kPelmoShowControl);
        const auto wrapper = Com::Query<IVezzoUIWrapper>(object);
        const auto element = Com::Query<IGFElement>(object);
        EXPECT_TRUE(wrapper && element);
        if (!wrapper || !element)
            return nullptr;
        wrapper->SetUin(uin);
        wrapper->EnableRefreshButton(options.refresh);
        wrapper->EnableFuncPanel(options.funcPanel);
        wrapper->SetSizeState(options.layout, FALSE);
        element->SetSize(options.size);
        // Each call adds a new slot at the same place in the frame. Controls from successive calls
        // therefore overlap, which matters when a test moves the cursor from one to the next.
        const ComPtr<IGFElement> slot = Util::GF::CreateObject<IGFElement>();
        slot->SetPosition({20, 20});
        slot->SetSize({300, 300});
        slot->Create(frame.Get());
        created = element->Create(slot.Get());
        return element;
    }

    // Relies on the picture being the control's first child. A null control, or one whose Create
    // left no children, gives null.
    static ComPtr<IGFImage> PictureOf(IGFElement* control)
    {
        const auto children = control ? control->GetChildren() : std::vector<ComPtr<IGFElement>>{};
        return children.empty() ? nullptr : Com::Query<IGFImage>(children.front());
    }

    // The marker keeps a missing picture apart from a picture whose path is empty.
    static std::wstring FileOf(IGFElement* control)
    {
        const auto picture = PictureOf(control);
        return picture ? picture->GetPicture() : L"(none)";
    }

    // Spells the path out instead of asking GetSysPersonalImagePath, so that the function is
    // checked against something other than itself. Index 5 gives the name default_PelmoShow_5.bmp.
    static std::wstring SystemPicture(int index)
    {
        return L"Vezzodata:SysPersonalImage\\default_PelmoShow_" + std::to_wstring(index) + L".bmp";
    }

    // Rests the cursor on the element long enough for the polling and the host's tip.
    void Rest(IGFElement* element)
    {
        // A failed assertion here returns from this helper and not from the test that called it;
        // the test goes on and fails at its next check.
        ASSERT_TRUE(automation->Hover(element));
        host().loop.Advance(Host::Ui::kToolTipDelayMs + 100);
    }

    // Searches the lines logged since SetUp. The number and the flag have to stand side by side in
    // one line, so an update that was not forced does not count.
    bool RefreshLogged(DWORD uin)
    {
        const std::wstring wanted = L"UIN=" + std::to_wstring(uin) + L", ForceUpdate=1";
        return std::any_of(logs.begin(), logs.end(),
                           [&](const std::wstring& text) { return text.find(wanted) != std::wstring::npos; });
    }

    // Whether the second client's picture service is played by the test.
    bool fakePictures = true;
    // Whether the host's clock is the real one, for what only real time shows.
    bool realClock = false;
    // Holds E_PENDING until MakeControl first reaches Create, so that a check made too early
    // cannot pass for success.
    HRESULT created = E_PENDING;
    // Counts from SetUp on. A test sets it to zero at the start of the stretch it wants to
    // measure.
    int idleCalls = 0;
    // The real time that those calls took.
    double idleMs = 0;
    std::vector<std::wstring> logs;
    ComPtr<Files> files;
    ComPtr<PelmoPictures> pelmo;
    ComPtr<SelfImages> selfImages;
    std::unique_ptr<Host::Automation> automation;
    ComPtr<IContactImageMgr> images;
    ComPtr<IGFFrame> frame;
};

// Index 11 still has a picture of its own, while 12 and 255, the greatest value a BYTE holds, give
// the picture of index 0. The files are looked up too, because a well-formed path does not show
// that the plug-in was installed with its pictures.
TEST_F(PelmoShowControlTest, EverySystemPictureIsThereAndAnIndexPastTheLastStandsForTheFirst)
{
    for (int index = 0; index < kSysPersonalImageCount; ++index) {
        EXPECT_EQ(GetSysPersonalImagePath(static_cast<BYTE>(index)), SystemPicture(index));
        EXPECT_TRUE(FS::IsFileExist(SystemPicture(index))) << index;
    }
    EXPECT_EQ(GetSysPersonalImagePath(12), SystemPicture(0));
    EXPECT_EQ(GetSysPersonalImagePath(255), SystemPicture(0));
}

TEST_F(PelmoShowControlTest, ThePictureIsTheSystemOrCustomOneThatTheContactShows)
{
    // A real picture is copied here because the test later captures what is drawn. The FALSE lets
    // the copy replace a file left under that name.
    const std::wstring custom = dataFolder() + L"custom.bmp";
    ASSERT_TRUE(
        CopyFileW((Host::ProgramFolder() + L"Sandbox\\Vezzo\\data\\SysPersonalImage\\default_PelmoShow_3.bmp").c_str(),
                  custom.c_str(), FALSE));
    // Each record holds an index and a file at once. The custom case has index 4, so a control
    // that read the wrong field would show system picture 4 and fail.
    const struct {
        const char* name;
        BYTE type;
        BYTE index;
        std::wstring expected;
    } cases[] = {
        {"system picture 11", ImageType::System, 11, SystemPicture(11)},
        {"an index past the last", ImageType::System, 12, SystemPicture(0)},
        {"the custom picture", ImageType::Custom, 4, custom},
    };
    DWORD uin = kFriend;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // The number is raised first, so the cases use contacts 20002, 20003 and 20004, and none
        // inherits the type or the picture of the case before.
        BothRunPelmo(++uin, test.type);
        pelmo->pictures[uin] = {test.index, custom};
        const auto control = MakeControl(uin, {});
        EXPECT_EQ(created, S_OK);
        EXPECT_EQ(FileOf(control.Get()), test.expected);
        EXPECT_EQ(automation->Capture(PictureOf(control.Get()).Get()).size.cx, 140);
    }
}

// First a control for user 0, then one for a contact whose record is complete but whose host
// cannot supply the image class. The complete record makes sure that the second failure comes from
// the missing class and not from missing data.
TEST_F(PelmoShowControlTest, CreateFailsWithoutAContactOrWithoutItsPicture)
{
    BothRunPelmo(kFriend, ImageType::System);
    pelmo->pictures[kFriend] = {2, {}};
    EXPECT_TRUE(MakeControl(0, {}));
    EXPECT_EQ(created, E_FAIL);

    // From here on the host has no class for the image element, so the control cannot make its
    // first child.
    host().core.SetClass(__uuidof(IGFImage), nullptr);
    const auto control = MakeControl(kFriend, {});
    EXPECT_EQ(created, E_FAIL);
    EXPECT_FALSE(PictureOf(control.Get()));
}

TEST_F(PelmoShowControlTest, ThePictureFollowsOnlyTheEventsOfItsContactAndOfTheTypeItShows)
{
    BothRunPelmo(kFriend, ImageType::System);
    const std::wstring custom = dataFolder() + L"custom.gif";
    pelmo->pictures[kFriend] = {5, custom};
    const auto control = MakeControl(kFriend, {});
    ASSERT_EQ(FileOf(control.Get()), SystemPicture(5));

    // The two helpers fire events without changing the stored record. A picture that follows one
    // of them must therefore have taken its value from the event, since the record still holds
    // index 5 and the first file.
    const auto index = [&](DWORD uin, BYTE value) {
        host().core.Fire<IPelmoShowEvt>([&](IPelmoShowEvt* sink) { sink->OnSystemIndexUpdate(uin, value); });
    };
    const auto file = [&](DWORD uin, const std::wstring& path) {
        const CYKBSTR text(path);
        host().core.Fire<IPelmoShowEvt>([&](IPelmoShowEvt* sink) { sink->OnCustomFileUpdate(uin, text); });
    };

    // None of these may move the picture: an index for contact 20002, a file while the system type
    // is shown, and a change of type to the avatar, for which this control keeps what it has.
    index(kFriend + 1, 7);
    file(kFriend, custom);
    ASSERT_EQ(images->SetImageType(kFriend, ImageType::Avatar), S_OK);
    EXPECT_EQ(FileOf(control.Get()), SystemPicture(5)) << "another contact, the other type, or the avatar";

    // The type was left at the avatar above, and an index is taken up while the system type is the
    // one shown, so the type is set back first.
    ASSERT_EQ(images->SetImageType(kFriend, ImageType::System), S_OK);
    index(kFriend, 9);
    EXPECT_EQ(FileOf(control.Get()), SystemPicture(9));

    ASSERT_EQ(images->SetImageType(kFriend, ImageType::Custom), S_OK);
    EXPECT_EQ(FileOf(control.Get()), custom);
    index(kFriend, 1);
    EXPECT_EQ(FileOf(control.Get()), custom);
    // No file of this name has been written. The control shows the path as the event gives it.
    file(kFriend, dataFolder() + L"newer.gif");
    EXPECT_EQ(FileOf(control.Get()), dataFolder() + L"newer.gif");

    // Torn down, it hears nothing more.
    control->Destroy();
    // The test still holds a reference to the control, so a sink left registered would be called
    // on an element already destroyed. The calls have to get through without that.
    index(kFriend, 3);
    ASSERT_EQ(images->SetImageType(kFriend, ImageType::System), S_OK);
}

// In layout 1 the picture keeps its 140 by 226 and is centred by width. For a control 129 wide,
// (129 - 140) / 2 is -5.5, cut to -5, which puts the right edge at 135. For one 100 wide it is
// -20, with the right edge at 120. In the lower control the picture also moves up by 24, so its
// bottom lies at 226 - 24 = 202. Layout 0 gives the picture the control's own bounds.
TEST_F(PelmoShowControlTest, ThePictureIsPlacedByTheLayoutAndTheControlsWidth)
{
    const struct {
        const char* name;
        int layout;
        SIZE control;
        RECT expected;
    } cases[] = {
        {"layout 0 fills", 0, {100, 140}, {0, 0, 100, 140}},
        {"full size in a wide control", 1, {140, 226}, {0, 0, 140, 226}},
        {"centred in one 129 wide", 1, {129, 226}, {-5, 0, 135, 226}},
        {"centred with the head in sight", 1, {100, 140}, {-20, -24, 120, 202}},
    };
    BothRunPelmo(kFriend, ImageType::System);
    pelmo->pictures[kFriend] = {1, {}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const auto control = MakeControl(kFriend, {.layout = test.layout, .size = test.control});
        const RECT bounds = PictureOf(control.Get())->GetBounds();
        // RECT has no comparison operator, so the edges are compared as tuples.
        EXPECT_EQ(std::make_tuple(bounds.left, bounds.top, bounds.right, bounds.bottom),
                  std::make_tuple(test.expected.left, test.expected.top, test.expected.right, test.expected.bottom));
    }
}

TEST_F(PelmoShowControlTest, TheOwnPictureOpensTheChooserAndNeverOffersARefresh)
{
    BothRunPelmo(kFriend, ImageType::System);
    ASSERT_EQ(images->SetImageType(kSelfUin, ImageType::System), S_OK);
    pelmo->pictures[kSelfUin] = {2, {}};
    pelmo->pictures[kFriend] = {3, {}};
    // The refresh button is asked for on purpose: for the user's own picture the control has to
    // leave it out all the same.
    const auto own = MakeControl(kSelfUin, {.refresh = TRUE});
    ASSERT_EQ(created, S_OK);
    // Checked before the friend's control is made, because that one does have a button of this
    // name and the search would find it.
    EXPECT_FALSE(automation->Find(L"PelmoShowRefreshButton"));
    const auto picture = PictureOf(own.Get());
    EXPECT_EQ(picture->GetToolTip(), L"Click to change your picture");
    EXPECT_EQ(picture->GetProperties().cursor, IDC_HAND);

    // The buttons and the tip appear under a resting cursor, so the rest has to come before the
    // checks and clicks.
    Rest(own.Get());
    const auto change = Util::GF::GetChildElement(own.Get(), L"ChangeImage");
    ASSERT_TRUE(change);
    EXPECT_TRUE(Host::Automation::IsShown(change.Get()));
    EXPECT_EQ(automation->ToolTip(), L"Click to change your picture");
    ASSERT_TRUE(automation->Click(change.Get()));
    ASSERT_TRUE(automation->Click(picture.Get()));
    // One window for the change button and one for the picture itself. The count must still be 2
    // after the click on the friend's picture below.
    EXPECT_EQ(selfImages->windowsShown, 2);

    // Another contact's picture: a refresh button, no change button, and a click that does nothing.
    const auto other = MakeControl(kFriend, {.refresh = TRUE});
    Rest(other.Get());
    // For a friend the change button exists and is hidden, unlike the refresh button of the own
    // picture, which is not there at all.
    EXPECT_TRUE(Util::GF::GetChildElement(other.Get(), L"ChangeImage")->IsHidden());
    const auto refresh = Util::GF::GetChildElement(other.Get(), L"PelmoShowRefreshButton");
    ASSERT_TRUE(refresh);
    EXPECT_TRUE(Host::Automation::IsShown(refresh.Get()));
    // The button ends at (140, 226), the control's own size, so it sits in the bottom right
    // corner.
    const RECT corner = refresh->GetBounds();
    EXPECT_EQ(std::make_pair(corner.right, corner.bottom), std::make_pair(140L, 226L));
    ASSERT_TRUE(automation->Click(PictureOf(other.Get()).Get()));
    EXPECT_EQ(selfImages->windowsShown, 2);
    // This user runs the second client already, so a click on a friend's picture does not send him
    // to its site either.
    EXPECT_THAT(host().urls.opened, IsEmpty());

    ASSERT_TRUE(automation->Click(refresh.Get()));
    EXPECT_TRUE(RefreshLogged(kFriend));
}

// Here the user's own product is left as the host sets it, and the contacts alone run the second
// client. The contacts differ in status: 20001 is online and gets the tip, 20002 is offline and
// gets none.
TEST_F(PelmoShowControlTest, AUserWithoutTheSecondClientGetsATipOverOnlineContactsAndIsSentToItsSite)
{
    host().contacts.Add(kFriend).product = IMProduct::Pelmo;
    host().contacts.Add(kFriend + 1).product = IMProduct::Pelmo;
    host().contacts.Find(kFriend + 1)->status = ContactStatus::Offline;
    for (const DWORD uin : {kFriend, kFriend + 1}) {
        ASSERT_EQ(images->SetImageType(uin, ImageType::Custom), S_OK);
        pelmo->pictures[uin] = {6, {}};
    }
    const auto online = MakeControl(kFriend, {});
    // Custom pictures are shown to him as system pictures.
    EXPECT_EQ(FileOf(online.Get()), SystemPicture(6));
    Rest(online.Get());
    EXPECT_EQ(automation->ToolTip(), L"Personal picture from Pelmo");
    ASSERT_TRUE(automation->Click(PictureOf(online.Get()).Get()));
    ASSERT_EQ(host().urls.opened.size(), 1u);
    EXPECT_EQ(host().urls.opened[0].url, L"https://pelmo.vezzo.invalid/");
    EXPECT_EQ(host().urls.opened[0].tag, L"PelmoShow");

    // Both controls lie at the same place in the frame. The cursor leaves first, so that the tip
    // of the online contact is gone before the offline one is tried.
    automation->MoveAway();
    host().loop.Advance(100);
    const auto offline = MakeControl(kFriend + 1, {});
    Rest(offline.Get());
    EXPECT_EQ(automation->ToolTip(), L"");
}

// The button is checked while the whole picture is shown, and its tip names what the next click
// will do. The first click shrinks the picture and sends 1, the second stretches it again and
// sends 0.
TEST_F(PelmoShowControlTest, StretchingAndShrinkingTellTheCreatorAndSwapTheButtonsTip)
{
    BothRunPelmo(kFriend, ImageType::System);
    pelmo->pictures[kFriend] = {1, {}};
    const auto control = MakeControl(kFriend, {});
    const auto listener = Com::Make<SizeListener>();
    Com::Query<IGFEventSource>(control)->AddEventListener(kAvatarSizeEvent, listener.Get());

    Rest(control.Get());
    const auto button = Util::GF::GetChildElement<IGFButton>(control.Get(), L"ChangeSize");
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->IsChecked());
    EXPECT_EQ(button->GetToolTip(), L"Show the short picture");
    ASSERT_TRUE(automation->Click(button.Get()));
    EXPECT_FALSE(button->IsChecked());
    EXPECT_EQ(button->GetToolTip(), L"Show the whole picture");
    ASSERT_TRUE(automation->Click(button.Get()));
    EXPECT_TRUE(button->IsChecked());
    EXPECT_EQ(button->GetToolTip(), L"Show the short picture");
    EXPECT_THAT(listener->smallSizes, ElementsAre(1, 0));
}

TEST_F(PelmoShowControlTest, TheButtonsShowOnlyWhileTheCursorIsOverItAndTheRestingCursorIsPolledAtTheIdlePace)
{
    BothRunPelmo(kFriend, ImageType::System);
    pelmo->pictures[kFriend] = {1, {}};
    const auto control = MakeControl(kFriend, {});
    const auto toolbar = Util::GF::GetChildElement(control.Get(), L"PelmoShowToolbar");
    const auto refresh = Util::GF::GetChildElement(control.Get(), L"PelmoShowRefreshButton");
    ASSERT_TRUE(toolbar && refresh);
    EXPECT_FALSE(Host::Automation::IsShown(toolbar.Get()));

    ASSERT_TRUE(automation->Hover(control.Get()));
    // One idle pace is enough for the control to notice the cursor and show its buttons.
    host().loop.Advance(Host::Timers::kIdlePaceMs);
    EXPECT_TRUE(Host::Automation::IsShown(toolbar.Get()));
    EXPECT_TRUE(Host::Automation::IsShown(refresh.Get()));

    // A second of rest costs one short look at the cursor per idle pace, and no more.
    idleCalls = 0;
    idleMs = 0;
    host().loop.Advance(1000);
    EXPECT_LT(idleMs, 50);
    // The second may begin anywhere between two polls, so one call more or less is allowed. With a
    // pace of 100 ms, for example, 9 to 11 calls would pass.
    EXPECT_GE(idleCalls, 1000 / static_cast<int>(Host::Timers::kIdlePaceMs) - 1);
    EXPECT_LE(idleCalls, 1000 / static_cast<int>(Host::Timers::kIdlePaceMs) + 1);

    automation->MoveAway();
    // Leaving is noticed by a poll as well, so it takes up to one pace. After that the polling
    // stops entirely, and a control without the cursor costs nothing.
    host().loop.Advance(Host::Timers::kIdlePaceMs);
    EXPECT_FALSE(Host::Automation::IsShown(toolbar.Get()));
    EXPECT_FALSE(Host::Automation::IsShown(refresh.Get()));
    idleCalls = 0;
    host().loop.Advance(1000);
    EXPECT_EQ(idleCalls, 0);

    // Torn down while the cursor rests on it, it is polled no more.
    ASSERT_TRUE(automation->Hover(control.Get()));
    // The slot is fetched while the control still has a parent, because the same control is
    // created in it again further down.
    const ComPtr<IGFElement> slot = control->GetParent();
    control->Destroy();
    idleCalls = 0;
    host().loop.Advance(1000);
    EXPECT_EQ(idleCalls, 0);

    // Created again, it builds its buttons anew and polls again.
    automation->MoveAway();
    // The cursor was moved away first, so that the hover after this counts as a new arrival on the
    // control.
    ASSERT_EQ(control->Create(slot.Get()), S_OK);
    ASSERT_TRUE(automation->Hover(control.Get()));
    host().loop.Advance(Host::Timers::kIdlePaceMs);
    const auto again = Util::GF::GetChildElement(control.Get(), L"PelmoShowToolbar");
    ASSERT_TRUE(again);
    // The old toolbar is still referenced here, so its address cannot have been given to the new
    // one; different pointers do mean different elements.
    EXPECT_NE(again.Get(), toolbar.Get());
    EXPECT_TRUE(Host::Automation::IsShown(again.Get()));
}

// On the real clock: the idle polling is paced by real time, and the processor it costs is the process's own.
class PelmoShowControlRealTimeTest : public PelmoShowControlTest {
protected:
    // Set in the constructor because SetUp, which runs after it, reads the flag to choose the
    // clock.
    PelmoShowControlRealTimeTest() { realClock = true; }

    // Processor time of the whole process so far.
    static double ProcessorMs()
    {
        // FILETIME counts in units of 100 ns, so dividing by 10000 gives milliseconds: 30,000,000
        // units are 3000 ms. Kernel and user time cover all threads of the process and can add up
        // to more than the time that passed.
        FILETIME created, exited, kernel, user;
        GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
        const auto ms = [](FILETIME time) {
            return static_cast<double>(ULARGE_INTEGER{{time.dwLowDateTime, time.dwHighDateTime}}.QuadPart) / 10000;
        };
        return ms(kernel) + ms(user);
    }
};

TEST_F(PelmoShowControlRealTimeTest, ACursorRestingOnTheControlKeepsNoCoreBusy)
{
    // Both limits follow from this length. The polls may fall to half the ideal number, as real
    // timers run late, and the processor may be used for less than a fifth of the time, which is
    // 600 ms for a rest of exactly 3000.
    constexpr DWORD kRestMs = 3000;
    BothRunPelmo(kFriend, ImageType::System);
    pelmo->pictures[kFriend] = {1, {}};
    const auto control = MakeControl(kFriend, {});
    const auto toolbar = Util::GF::GetChildElement(control.Get(), L"PelmoShowToolbar");
    ASSERT_TRUE(toolbar);
    ASSERT_TRUE(automation->Hover(control.Get()));
    // Lets the buttons and the tip appear before measuring starts, so that their one-time cost is
    // not counted.
    host().loop.Advance(Host::Ui::kToolTipDelayMs + 100);
    ASSERT_TRUE(Host::Automation::IsShown(toolbar.Get()));

    idleCalls = 0;
    const double before = ProcessorMs();
    const ULONGLONG start = GetTickCount64();
    // Rest as the messenger's own message loop does, asleep until a message or a timer is due: the test's own
    // waiting must not count as the control's.
    const UINT_PTR rested = SetTimer(nullptr, 0, kRestMs, nullptr);
    MSG message;
    // GetMessageW returns 0 for WM_QUIT and -1 for an error, and either ends the loop. Other
    // messages are dispatched, among them the timers that the control's polling depends on.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message == WM_TIMER && !message.hwnd && message.wParam == rested)
            break;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // A timer set by SetTimer keeps firing until it is killed.
    KillTimer(nullptr, rested);
    const double used = ProcessorMs() - before;
    const auto elapsed = static_cast<double>(GetTickCount64() - start);
    // Still polled all along, each look short.
    EXPECT_GE(idleCalls, static_cast<int>(kRestMs / Host::Timers::kIdlePaceMs / 2));
    EXPECT_TRUE(Host::Automation::IsShown(toolbar.Get()));
    EXPECT_LT(used, elapsed / 5) << used << " ms of processor time in " << elapsed << " ms";
}

// Uses the contact-image control, which swaps its child as the contact's type changes, to show
// that the avatar survives being put aside and is not left without its toolbar.
TEST_F(PelmoShowControlTest, AContactWhoLeavesTheAvatarForAPictureAndComesBackHasAWorkingAvatarAgain)
{
    host().contacts.Add(kFriend).product = IMProduct::Pelmo;
    ASSERT_EQ(images->SetImageType(kFriend, ImageType::Avatar), S_OK);
    pelmo->pictures[kFriend] = {4, {}};
    const auto control = Com::Query<IContactImageControl>(host().core.Create(__uuidof(IContactImageControl)));
    ASSERT_TRUE(control);
    control->SetUin(kFriend);
    control->SetLayout(ImageLayout::SideBar, FALSE);
    control->SetRefreshButton(TRUE);
    control->SetFuncPanel(TRUE);
    control->SetScene(AvatarScene::ChatWindow);
    const ComPtr<IGFElement> slot = Util::GF::CreateObject<IGFElement>();
    slot->SetPosition({20, 20});
    slot->Create(frame.Get());
    ASSERT_EQ(control->Create(slot.Get()), S_OK);
    // Asked for anew each time, since a change of type replaces the child.
    const auto child = [&] {
        const auto children = control->GetChildren();
        return children.empty() ? nullptr : children.front();
    };
    // Moves the cursor away before the hover, so that each call tests a new arrival and not a
    // toolbar still showing from the last one.
    const auto avatarToolbarShows = [&] {
        automation->MoveAway();
        host().loop.Advance(100);
        EXPECT_TRUE(automation->Hover(child().Get()));
        host().loop.Advance(Host::Timers::kIdlePaceMs);
        const auto toolbar = Util::GF::GetChildElement(child().Get(), L"VezzoFunc");
        return toolbar && Host::Automation::IsShown(toolbar.Get());
    };
    const ComPtr<IGFElement> avatar = child();
    ASSERT_TRUE(avatar);
    EXPECT_TRUE(avatarToolbarShows());

    ASSERT_EQ(images->SetImageType(kFriend, ImageType::System), S_OK);
    ASSERT_NE(child().Get(), avatar.Get());
    EXPECT_EQ(FileOf(child().Get()), SystemPicture(4));
    automation->MoveAway();
    ASSERT_TRUE(automation->Hover(child().Get()));
    host().loop.Advance(Host::Timers::kIdlePaceMs);
    EXPECT_TRUE(Host::Automation::IsShown(Util::GF::GetChildElement(child().Get(), L"PelmoShowToolbar").Get()));

    ASSERT_EQ(images->SetImageType(kFriend, ImageType::Avatar), S_OK);
    // The very same avatar element comes back, so its toolbar has to work after a second Create or
    // showing and not just on a new object.
    EXPECT_EQ(child().Get(), avatar.Get());
    EXPECT_TRUE(avatarToolbarShows());
    EXPECT_EQ(automation->Capture(avatar.Get()).size.cx, 140);
}

// With both sides in the second client the contact's choice counts. If just this side runs it, a
// system picture is shown even for an avatar; if just he does, his avatar stays and a custom
// picture becomes a system one. With neither, the avatar is shown whatever was chosen. For the own
// picture this side's client alone decides.
TEST_F(PelmoShowControlTest, TheSlotShowsWhatTheDisplayRuleGivesForWhichClientEachSideRuns)
{
    const std::wstring custom = dataFolder() + L"custom.gif";
    // A marker and not a path: it stands for a child that is not a picture control.
    const std::wstring avatar = L"the avatar";
    const struct {
        const char* name;
        bool selfPelmo;
        bool own;
        bool contactPelmo;
        BYTE chosen;
        std::wstring shown;
    } cases[] = {
        {"both in the second client: his custom picture", true, false, true, ImageType::Custom, custom},
        {"both in the second client: his avatar", true, false, true, ImageType::Avatar, avatar},
        {"both in the second client: his system picture", true, false, true, ImageType::System, SystemPicture(8)},
        {"only this side in it", true, false, false, ImageType::Avatar, SystemPicture(8)},
        {"only he in it: a custom picture is shown as his system one", false, false, true, ImageType::Custom,
         SystemPicture(8)},
        {"only he in it: his avatar", false, false, true, ImageType::Avatar, avatar},
        {"neither", false, false, false, ImageType::System, avatar},
        {"the own picture in the second client", true, true, false, ImageType::Custom, custom},
        {"the own picture in the main client", false, true, false, ImageType::Custom, avatar},
    };
    DWORD uin = kFriend;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Cases about a contact each take a new number, while the own cases share the user's.
        const DWORD contact = test.own ? kSelfUin : ++uin;
        host().contacts.Self().product = test.selfPelmo ? IMProduct::Pelmo : IMProduct::Main;
        if (!test.own)
            host().contacts.Add(contact).product = test.contactPelmo ? IMProduct::Pelmo : IMProduct::Main;
        pelmo->pictures[contact] = {8, custom};
        ASSERT_EQ(images->SetImageType(contact, test.chosen), S_OK);

        const auto control = Com::Query<IContactImageControl>(host().core.Create(__uuidof(IContactImageControl)));
        ASSERT_TRUE(control);
        control->SetUin(contact);
        control->SetLayout(ImageLayout::SideBar, FALSE);
        const ComPtr<IGFElement> slot = Util::GF::CreateObject<IGFElement>();
        slot->Create(frame.Get());
        ASSERT_EQ(control->Create(slot.Get()), S_OK);
        const auto children = control->GetChildren();
        ASSERT_EQ(children.size(), 1u);
        const bool picture = Com::Query<IPelmoShowControl>(children.front()) != nullptr;
        EXPECT_EQ(picture ? FileOf(children.front().Get()) : avatar, test.shown);
        // Takes the control out of the frame before the products change for the next case.
        slot->Destroy();
    }
}

// With the plug-in's own picture service, which fires the picture events.
class PelmoShowControlServiceTest : public PelmoShowControlTest {
protected:
    PelmoShowControlServiceTest() { fakePictures = false; }
};

// No index has been chosen at the start, so the service picks one and just the beginning of the
// path can be checked. After that the same control has to follow both choices through the
// service's events; mine.gif is never written, so the path is all that is compared.
TEST_F(PelmoShowControlServiceTest, TheOwnPictureFollowsTheUsersChoiceOfASystemAndThenACustomPicture)
{
    host().contacts.Self().product = IMProduct::Pelmo;
    ASSERT_EQ(images->SetImageType(kSelfUin, ImageType::System), S_OK);
    const auto control = MakeControl(kSelfUin, {});
    ASSERT_EQ(created, S_OK);
    EXPECT_THAT(FileOf(control.Get()), testing::StartsWith(L"Vezzodata:SysPersonalImage\\default_PelmoShow_"));

    ASSERT_EQ(images->SetSelfContactImage(ImageType::System,
                                          Util::Data::CreateYKData({{PelmoShowInfo::SystemIndex, BYTE{7}}}).Get()),
              S_OK);
    EXPECT_EQ(FileOf(control.Get()), SystemPicture(7));

    const std::wstring custom = dataFolder() + L"mine.gif";
    ASSERT_EQ(images->SetSelfContactImage(ImageType::Custom,
                                          Util::Data::CreateYKData({{PelmoShowInfo::CustomFile, custom}}).Get()),
              S_OK);
    EXPECT_EQ(FileOf(control.Get()), custom);
}

} // namespace
