/*
 * Checks CxYKFile, the file object that the image library reads and writes through, on the files
 * of a test host. The tests cover how a path becomes a host path, what the read and write calls
 * count, how a closed or failing file answers, and whether pictures survive a round trip through
 * CxImage. Log lines and performance marks are collected from the host's journal, since a failed
 * open is told apart from an empty path only there. Files are prepared and inspected with
 * Util::FS, independently of the class under test.
 */
#include "image/include/xykfile.h"

#include "Image/CxImage.h"
#include "Platform/Image/Data/Pictures.h"
#include "Support/HostTest.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The values are passed whole as the open flags. A failed open logs them as eight hex digits, so
// this one appears as flag=00000020.
constexpr DWORD kRead = 0x20;
constexpr DWORD kReadForDecoding = 0;
constexpr DWORD kWriteRendered = 0x1002;
constexpr DWORD kWriteHeadCrop = 0x9001;

class CxYKFileTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        host().journal.onLog = [this](const Host::LogLine& line) { logs.push_back(line); };
        host().journal.onPerfMark = [this](const Host::PerfMark& mark) { marks.push_back(mark); };
    }

    static void Put(const CYKStringW& path, std::vector<BYTE> bytes)
    {
        // A fatal assertion leaves only this helper and not the calling test, which runs on with
        // the failure recorded.
        ASSERT_TRUE(Util::FS::WriteWholeFile(path, bytes));
    }

    // Level, function and name must all match one mark. Neither the number of marks nor their
    // order is checked.
    bool Marked(int level, const CYKStringW& function, const CYKStringW& name) const
    {
        return std::ranges::any_of(marks, [&](const Host::PerfMark& mark) {
            return mark.level == level && mark.function == function && mark.name == name;
        });
    }

    std::vector<Host::LogLine> logs;
    std::vector<Host::PerfMark> marks;
};

TEST_F(CxYKFileTest, OpensKeyPathsAsTheyAreAndSystemPathsUnderTheSystemRoot)
{
    const CYKStringW system = dataFolder() + L"plain.bin";
    // A path with a key stays as it is, a plain system path gets OSRoot: in front, and one that
    // already has that prefix does not get it twice.
    const struct {
        CYKStringW path;
        CYKStringW hostPath;
    } cases[] = {
        {L"UserSysTemp:Vezzo\\key.bin", L"UserSysTemp:Vezzo\\key.bin"},
        {system, L"OSRoot:" + system},
        {L"OSRoot:" + system, L"OSRoot:" + system},
    };
    for (const auto& [path, hostPath] : cases) {
        Put(hostPath, {1, 2, 3});
        // Drops the marks of the case before and of preparing the file, so that only those of this
        // CxYKFile count.
        marks.clear();
        CxYKFile file(path.c_str(), kRead);
        EXPECT_EQ(file.Size(), 3) << path;
        BYTE bytes[3] = {};
        EXPECT_EQ(file.Read(bytes, 1, 3), 3u) << path;
        EXPECT_EQ(bytes[2], 3);
        // The marks name the path as it was given.
        EXPECT_TRUE(Marked(2, L"CxYKFile::CxYKFile", L"*.FS-YKFileInit<" + path + L">.Begin")) << path;
        EXPECT_TRUE(Marked(1, L"CxYKFile::Read", L"*.FS-xFileRead<" + path + L">.End")) << path;
    }
    EXPECT_TRUE(logs.empty());
}

TEST_F(CxYKFileTest, ReadsWholeItemsOnly)
{
    // Three items of four bytes are asked for. Ten bytes hold two whole items, yet the answer is
    // 0: a short read counts as none. Twenty bytes give 3, and the rest is left unread.
    const struct {
        BYTE length;
        size_t items;
    } cases[] = {{10, 0}, {12, 3}, {20, 3}};
    for (const auto& [length, items] : cases) {
        std::vector<BYTE> content(length);
        for (BYTE i = 0; i < length; ++i)
            content[i] = i;
        Put(L"UserSysTemp:items.bin", content);
        CxYKFile file(L"UserSysTemp:items.bin", kRead);
        BYTE buffer[12] = {};
        EXPECT_EQ(file.Read(buffer, 4, 3), items) << int{length};
        // The bytes do arrive even when the count is 0. For length 10 the last one is buffer[9]
        // with value 9; for 12 and 20 it is buffer[11] with value 11.
        EXPECT_EQ(buffer[length >= 12 ? 11 : length - 1], length >= 12 ? 11 : length - 1);
    }
}

TEST_F(CxYKFileTest, WritesCountingBytesAndReadsByteByByte)
{
    {
        // The block ends the object's life before the file is read back from outside.
        CxYKFile file(L"UserSysTemp:Vezzo\\out.bin", kWriteHeadCrop);
        const BYTE items[12] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l'};
        // Write answers in bytes, 4 * 3 = 12, whereas Read answers in items.
        EXPECT_EQ(file.Write(items, 4, 3), 12u);
        EXPECT_TRUE(file.PutC(0xFF));
        EXPECT_EQ(file.Tell(), 13);
    }
    EXPECT_EQ(Util::FS::ReadWholeFile(L"UserSysTemp:Vezzo\\out.bin").value_or(std::vector<BYTE>()).size(), 13u);

    CxYKFile file(L"UserSysTemp:Vezzo\\out.bin", kReadForDecoding);
    EXPECT_EQ(file.GetC(), 'a');
    EXPECT_TRUE(file.Seek(-1, SEEK_END));
    EXPECT_EQ(file.Tell(), 12);
    // The byte 0xFF comes back as 255, not sign-extended to -1, which the next call returns for
    // the end of the file.
    EXPECT_EQ(file.GetC(), 255);
    EXPECT_EQ(file.GetC(), -1);
    // Eof stays false even after reading past the end, so a caller has to recognise the end by the
    // -1 of GetC.
    EXPECT_FALSE(file.Eof());
    EXPECT_FALSE(file.Flush());
    EXPECT_EQ(file.Error(), 0);
    // 7 is none of the three seek origins, so the call is refused, and the file can still be used
    // afterwards.
    EXPECT_FALSE(file.Seek(0, 7));
    EXPECT_TRUE(file.Seek(2, SEEK_SET));
    EXPECT_EQ(file.GetC(), 'c');
}

// The answers of an object without an open file. Tell gives 0, as at the start of an open file,
// while Size gives -1 and so differs from an empty file.
void ExpectClosed(CxYKFile& file)
{
    BYTE byte = 1;
    EXPECT_EQ(file.Read(&byte, 1, 1), 0u);
    EXPECT_EQ(file.Write(&byte, 1, 1), 0u);
    EXPECT_FALSE(file.PutC(1));
    EXPECT_EQ(file.GetC(), -1);
    EXPECT_FALSE(file.Seek(0, SEEK_SET));
    EXPECT_EQ(file.Tell(), 0);
    EXPECT_EQ(file.Size(), -1);
}

TEST_F(CxYKFileTest, AnswersAsClosedWhenNothingIsOpen)
{
    // An empty or null path opens nothing and is not logged; only a path that cannot be opened is.
    CxYKFile empty(L"", kRead);
    ExpectClosed(empty);
    CxYKFile null(nullptr, kRead);
    ExpectClosed(null);
    EXPECT_TRUE(logs.empty());

    CxYKFile missing(L"UserSysTemp:missing.bin", kRead);
    ExpectClosed(missing);
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].level, 2);
    EXPECT_EQ(logs[0].module, L"Assert");
    EXPECT_EQ(logs[0].function, L"CxYKFile::Open");
    EXPECT_EQ(logs[0].text, L"里个文件打不开： UserSysTemp:missing.bin flag=00000020");

    Put(L"UserSysTemp:present.bin", {7});
    ASSERT_TRUE(missing.Open(L"UserSysTemp:present.bin", kRead));
    // A second Open on an open object is refused and leaves the first file in place, as the byte 7
    // read next shows.
    EXPECT_FALSE(missing.Open(L"UserSysTemp:present.bin", kRead));
    EXPECT_EQ(missing.GetC(), 7);
    EXPECT_TRUE(missing.Close());
    ExpectClosed(missing);
    // Closing twice is not an error.
    EXPECT_TRUE(missing.Close());
}

TEST_F(CxYKFileTest, GivesNothingWhenTheHostFails)
{
    Put(L"UserSysTemp:Vezzo\\corners.bmp", {std::begin(kCornersBmp), std::end(kCornersBmp)});
    CxYKFile file(L"UserSysTemp:Vezzo\\corners.bmp", kRead);
    // Set after the file is opened, so that the open succeeds and only the reads and writes are
    // refused.
    host().files.admit = [](Host::FileOperation operation, const std::wstring&) {
        return operation != Host::FileOperation::Read && operation != Host::FileOperation::Write;
    };
    BYTE byte = 0;
    EXPECT_EQ(file.Read(&byte, 1, 1), 0u);
    EXPECT_EQ(file.Write(&byte, 1, 1), 0u);
    CxImage image;
    EXPECT_FALSE(image.Decode(&file, CxImageFormat::Unknown));
    EXPECT_FALSE(image.IsValid());
}

TEST_F(CxYKFileTest, TakesATextNamedAsAPictureForNoPicture)
{
    const std::string text = "Not a picture, whatever its name says.";
    Put(L"UserSysTemp:note.jpg", {text.begin(), text.end()});
    CxYKFile file(L"UserSysTemp:note.jpg", kRead);
    // The format is judged by the bytes and not by the ending of the name. Naming the format
    // outright does not make the decoding succeed either.
    EXPECT_EQ(CxImageHelper::FindFormat(&file), CxImageFormat::Unknown);
    CxImage image;
    EXPECT_FALSE(image.Decode(&file, CxImageFormat::Jpg));
    EXPECT_FALSE(image.IsValid());
}

// The library's callers: a picture detected and decoded from one file, a head crop written as JPG, a rendered
// picture written as BMP under a name of its source, into a folder that does not exist yet.
TEST_F(CxYKFileTest, CarriesThePicturesOfTheImageLibrary)
{
    Put(L"UserSysTemp:Vezzo\\corners.bmp", {std::begin(kCornersBmp), std::end(kCornersBmp)});
    CxImage corners;
    {
        CxYKFile file(L"UserSysTemp:Vezzo\\corners.bmp", kReadForDecoding);
        const int format = CxImageHelper::FindFormat(&file);
        ASSERT_EQ(format, CxImageFormat::Bmp);
        // Detection and decoding use the same open file, with no seek by the caller in between.
        ASSERT_TRUE(corners.Decode(&file, format));
    }
    ASSERT_EQ(corners.GetWidth(), 4u);
    EXPECT_EQ(corners.GetPixelColor(0, 2).rgbRed, 255);

    {
        CxYKFile file(L"GlobalSysTemp:Vezzo\\VezzoHeadCrop.jpg", kWriteHeadCrop);
        ASSERT_TRUE(corners.Encode(&file, CxImageFormat::Jpg));
    }
    {
        CxYKFile file(L"GlobalSysTemp:Vezzo\\VezzoHeadCrop.jpg", kRead);
        CxImage read;
        ASSERT_TRUE(read.Decode(&file, CxImageFormat::Unknown));
        EXPECT_EQ(read.GetWidth(), 4u);
    }

    // Written again over a longer file, the picture replaces it whole.
    const CYKStringW rendered = L"UserSysTemp:Vezzo\\PersonalImage\\photo.jpg";
    // The first round has to create the folder. The second starts from 1000 bytes, and if the open
    // kept the old content, the file would stay that long.
    for (const bool again : {false, true}) {
        if (again)
            Put(rendered, std::vector<BYTE>(1000, 0));
        CxYKFile file(rendered.c_str(), kWriteRendered);
        ASSERT_TRUE(corners.Encode(&file, CxImageFormat::Bmp));
    }
    // A 54-byte header and three rows of 4 pixels * 3 bytes = 12 each, which needs no padding to a
    // multiple of four: 90 bytes in all.
    EXPECT_EQ(Util::FS::ReadWholeFile(rendered).value_or(std::vector<BYTE>()).size(), 54u + 3 * 12);
    CxYKFile file(rendered.c_str(), kRead);
    EXPECT_EQ(CxImageHelper::FindFormat(&file), CxImageFormat::Bmp);
}

} // namespace
