// The profile export file: its exact bytes, a round trip through the controller, the reader's
// codes, and the faults of a tag search over unescaped values.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include "TestPlaces.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "Adapter/PrintProfileXML.h"
#include "Adapter/SessionModes.h"
#include "ControllerRig.h"
#include "FileText.h"
#include "TempFolder.h"
#include "orvel/text.h"

using orvel::test::fileText;

using namespace lumetra;
using orvel::test::TempFolder;
namespace fs = std::filesystem;

namespace {

const fs::path kGolden = fs::path(SESSION_FIXTURES) / "profile-export.xml";
const PrintProfileXML::Identity kIdentity{"Lumetra M", "2.1"};
// The five lowest bits set, which no hardware check of the reader refuses, so a case that passes
// this value fails only for another reason.
constexpr int kAllHardware = 0x1F;

// The golden file's document as UTF-8.
std::string goldenText() {
    // The file is UTF-16, low byte first. The first two bytes are its byte order mark and are
    // dropped, so the text starts at the XML declaration.
    const std::string bytes = fileText(kGolden).substr(2);
    const auto units = orvel::text::utf16UnitsFromBytes(
        {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, orvel::text::ByteOrder::Little);
    return *orvel::text::utf16ToUtf8(*units);
}

// Changes the first match only. When nothing matches, the test fails but the text comes back
// unchanged, so a case cannot quietly run on an unmodified document after the golden file changed.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The profile the golden file holds, with the two secrets the file must leave out.
void fillGoldenProfile(ConnectionProfile& p) {
    p.setProfileName("Studio");
    p.setProfileType(2);
    p.setCurrentMode(3);
    p.setTcpipFlags(0x03 | 0x40 | 0x80);
    p.setIpAddress("192.168.0.10");
    p.setSubnetMask("255.255.255.0");
    p.setDefaultGateway("192.168.0.1");
    p.setDnsServer("192.168.0.2");
    p.setFtpServer("ftp.example.org");
    p.setFtpPort("21");
    p.setFtpPath("/upload");
    p.setFtpFlags(0x08 | 0x01);
    p.setUserID("camera");
    p.setPassword("ftp-secret");
    p.setInterfaceType(3);
    p.setSsid("OrvelNet");
    p.setLanMode(1);
    p.setChannel(6);
    p.setAuthenticationType(2);
    p.setEncriptionMode(3);
    p.setEncriptionKey("wireless-secret");
    p.setKeyIndex(1);
}

// A controller beside an application folder that holds the staged transport (for pairing).
class ExportFile : public ::testing::Test {
protected:
    ExportFile() {
        fs::create_directory_symlink(fs::path(orvel::test::stageFolder()) / "lib/orvel/Ptpsock.framework",
                                     app.path() / "Ptpsock.framework");
        // The link to the transport has to be in place before the controller is used: an import
        // looks beside the application for it to get this computer's identifier, and without it
        // ends in kReadNotPaired.
        rig = std::make_unique<test::ControllerRig>(0, 0, app.path());
        setModes(2, 2);
    }
    // The modes are set through free functions and outlive the fixture, so they are put back to 0
    // for the tests that follow.
    ~ExportFile() override { setModes(0, 0); }

    void setModes(int settingMode, int capability) {
        sessionModes::setSettingMode(settingMode);
        sessionModes::setCapabilityLevel(capability);
    }
    AdapterController& controller() { return *rig->controller; }
    PrintProfileXML xml(const fs::path& path) {
        return PrintProfileXML(controller(), path.string(), kIdentity);
    }
    // Writes `text` as an export file would be written and reads it back with `flags`.
    int read(const std::string& text, int flags = kAllHardware) {
        // PrintXML writes the text as it is given, without building it from a profile, so
        // documents that writeDocument would never produce can reach the reader.
        PrintXML writer(file.string());
        EXPECT_TRUE(writer.saveFile(text));
        return xml(file).readDocument(flags);
    }

    TempFolder app;
    TempFolder folder;
    fs::path file = folder.path() / "profile.xml";
    // Declared last and so destroyed first: the controller is gone before the folders it works
    // beside are removed.
    std::unique_ptr<test::ControllerRig> rig;
};

}  // namespace

TEST_F(ExportFile, IsWrittenByteForByteAsTheGoldenFileWithMode0600AndNoTemporaryLeft) {
    ConnectionProfile profile;
    fillGoldenProfile(profile);
    // Neither "made" nor "here" exists yet, so the writer has to create both folders.
    const fs::path nested = folder.path() / "made" / "here" / "profile.xml";
    ASSERT_TRUE(xml(nested).writeDocument(profile));
    EXPECT_EQ(fileText(nested), fileText(kGolden));
    struct stat st {};
    ASSERT_EQ(::stat(nested.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // One entry in the folder means that the export is there and that any temporary file used on
    // the way is gone.
    EXPECT_EQ(std::distance(fs::directory_iterator(nested.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(ExportFile, GoldenFileIsWellFormedXml) {
    // Needs xmllint on the path; its exit status 0 means that the document parsed. The quotes keep
    // a path with spaces in one piece.
    const std::string command = "xmllint --noout '" + kGolden.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST_F(ExportFile, RoundTripKeepsTheSettingsButNeitherSecretNorTheStoredProfilesSecrets) {
    // A stored profile with secrets is the current one, as when the user edited it before.
    controller().setEditMode(AdapterController::kEditAdd);
    ConnectionProfile* stored = controller().newEditProfile();
    stored->setPassword("stored-ftp-password");
    stored->setEncriptionKey("stored-key");
    controller().commitAddedProfile();
    controller().setEditMode(AdapterController::kEditCurrent);
    // The commit put the stored profile at index 0. Were an import to start from a copy of the
    // current profile, its secrets would show up in the checks below.
    controller().setCurrentProfileIndex(0);

    for (const int settingMode : {1, 2, 3}) {
        SCOPED_TRACE(settingMode);
        setModes(settingMode, 2);
        ConnectionProfile profile;
        fillGoldenProfile(profile);
        if (settingMode == 1) profile.setCurrentMode(0);  // a first-model import keeps a new profile's mode
        ASSERT_TRUE(xml(file).writeDocument(profile));
        // Cleared before reading, so that the mode found afterwards can only have come from the
        // file.
        sessionModes::setSettingMode(0);
        ASSERT_EQ(xml(file).readDocument(kAllHardware), PrintProfileXML::kReadOk);
        EXPECT_EQ(controller().settingMode(), settingMode);
        ConnectionProfile* read = controller().editProfile();
        ASSERT_NE(read, nullptr);
        // Comparing the two export documents covers every setting that is written in one step. The
        // secrets are not part of that document, so they are checked separately.
        EXPECT_EQ(profileExportDocument(*read, settingMode, 2, kIdentity),
                  profileExportDocument(profile, settingMode, 2, kIdentity));
        EXPECT_EQ(read->password(), "");
        EXPECT_EQ(read->encriptionKey(), "");
        // An import is paired with this computer and nobody else: the single host carries the
        // identifier that hostGuid finds through the application folder.
        ASSERT_EQ(read->pairedHosts().size(), 1u);
        Guid guid{};
        ASSERT_TRUE(hostGuid(guid, app.path()));
        EXPECT_EQ(read->pairedHosts()[0].identifier, guid);
    }
}

TEST_F(ExportFile, ReaderCodesForVersionsHardwareAndFields) {
    const std::string golden = goldenText();
    // The leading space and the line break belong to the match, so removing it takes out the whole
    // line. Version 1.0 reads without this element, version 1.1 does not.
    const std::string facultyLine = " <facultyMode>2</facultyMode>\n";
    const std::string creatorLine = "  <creator>Orvel Corp.</creator>\n";
    struct Case {
        const char* what;
        std::string text;
        // The hardware the import is checked against. 0x04 is too little for profileMode 0 and 1,
        // and 0x1A, which lacks 0x01 and 0x04, is too little for profileMode 2.
        int flags;
        int capability;
        // 2 stands for a refused version, structure or field. Missing hardware gives 4, 5 or 6 for
        // profileMode 0, 1 or 2, and 7 is a currentMode that the capability level does not allow:
        // mode 7 fails on level 2 and passes on level 4.
        int code;
    } cases[] = {
        {"golden", golden, kAllHardware, 2, 0},
        {"version 1.0", replaced(golden, ">1.1<", ">1.0<"), kAllHardware, 2, 0},
        {"version 1.2", replaced(golden, ">1.1<", ">1.2<"), kAllHardware, 2, 2},
        {"version 2.0", replaced(golden, ">1.1<", ">2.0<"), kAllHardware, 2, 2},
        {"1.0 without facultyMode", replaced(replaced(golden, ">1.1<", ">1.0<"), facultyLine, ""),
         kAllHardware, 2, 0},
        {"1.1 without facultyMode", replaced(golden, facultyLine, ""), kAllHardware, 2, 2},
        {"creator after the header",
         replaced(replaced(golden, creatorLine, ""), " </header>\n", " </header>\n" + creatorLine),
         kAllHardware, 2, 2},
        {"empty application version", replaced(golden, ">2.1<", "><"), kAllHardware, 2, 2},
        {"anonymous with no user",
         replaced(replaced(golden, ">camera<", "><"), "<anonymous>0", "<anonymous>1"), kAllHardware, 2, 0},
        {"no user, not anonymous", replaced(golden, ">camera<", "><"), kAllHardware, 2, 2},
        {"wireless without SSID", replaced(golden, ">OrvelNet<", "><"), kAllHardware, 2, 2},
        {"no profile name", replaced(golden, ">Studio<", "><"), kAllHardware, 2, 2},
        {"second model, hardware lacks it", golden, 0x04, 2, 5},
        {"first model, hardware lacks it", replaced(golden, "<profileMode>1", "<profileMode>2"), 0x1A, 2, 6},
        {"camera Ethernet, hardware lacks it", replaced(golden, "<profileMode>1", "<profileMode>0"), 0x04, 2,
         4},
        {"mode 7 on capability level 2", replaced(golden, "<currentMode>3", "<currentMode>7"), kAllHardware,
         2, 7},
        {"mode 7 on capability level 4", replaced(golden, "<currentMode>3", "<currentMode>7"), kAllHardware,
         4, 0},
        {"profile type out of range", replaced(golden, "<profileType>2", "<profileType>300"), kAllHardware, 2,
         2},
        {"channel out of range", replaced(golden, "<channel>6", "<channel>-1"), kAllHardware, 2, 2},
        {"port out of range", replaced(golden, ">21<", ">70000<"), kAllHardware, 2, 2},
        {"no password element", replaced(golden, " <password></password>\n", ""), kAllHardware, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // No document here carries setting mode 9, so finding it again after code 6 shows that the
        // refused import left the mode alone.
        setModes(9, c.capability);
        EXPECT_EQ(read(c.text, c.flags), c.code);
        if (c.code == 6) {
            EXPECT_EQ(controller().settingMode(), 9);
        }
    }
}

TEST_F(ExportFile, UnreadableFilesAnswerCode1) {
    const std::string golden = fileText(kGolden);
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"odd byte count", golden + "x"},
        {"unpaired surrogate", golden + std::string("\x00\xD8", 2)},
        {"over 1 MiB", golden + std::string(PrintXML::kMaxFileSize, ' ')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Written as raw bytes, since PrintXML would encode the text properly. The temporary
        // stream closes at the end of the statement, so the file is complete before it is read.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes;
        EXPECT_EQ(xml(file).readDocument(kAllHardware), PrintProfileXML::kReadUnreadable);
    }
    EXPECT_EQ(xml(folder.path() / "missing.xml").readDocument(kAllHardware),
              PrintProfileXML::kReadUnreadable);
}

TEST_F(ExportFile, ClosingTagsAreSearchedAfterTheirOpeningTag) {
    // Values are not escaped, so a closing tag may stand in an earlier value.
    const std::string golden = goldenText();
    // The profile name now holds closing tags for ssid and creator, and a comment ahead of the
    // document holds one for header. A search from the start of the text would find these before
    // the real opening tags.
    const std::string text =
        replaced(replaced(golden, ">Studio<", ">a</ssid></creator><"), "<?xml", "<!-- </header> -->\n<?xml");
    PrintXML writer(file.string());
    ASSERT_TRUE(writer.saveFile(text));
    PrintProfileXML reader = xml(file);
    // Loads without readDocument, so that the element search and the header check can be tried on
    // their own.
    ASSERT_TRUE(reader.loadFile(file.string()));
    std::string value;
    ASSERT_TRUE(reader.findElement("ssid", value));
    EXPECT_EQ(value, "OrvelNet");
    // The two version numbers below are taken from the header, so this check has to run before
    // they are read.
    EXPECT_TRUE(reader.checkHeader());
    EXPECT_EQ(reader.majorVersion(), 1);
    EXPECT_EQ(reader.minorVersion(), 1);
}

TEST_F(ExportFile, TextsAreWrittenUnescapedAndATextThatWouldReadBackAsAnotherProfileIsRefused) {
    ConnectionProfile profile;
    fillGoldenProfile(profile);
    // "<B" is no tag of the document, so the reader's search passes over it and the name comes
    // back unchanged. That is why this text is accepted and the one further down is not.
    profile.setProfileName("A<B & C");
    ASSERT_TRUE(xml(file).writeDocument(profile));
    PrintXML written;
    ASSERT_TRUE(written.loadFile(file.string()));
    EXPECT_NE(written.document().find("<profileName>A<B & C</profileName>"), std::string::npos);

    // A name holding a tag of the document would import as another SSID: refused, and the file
    // already there stays as it was.
    const std::string before = fileText(file);
    profile.setProfileName("x<ssid>Other</ssid>");
    EXPECT_FALSE(xml(file).writeDocument(profile));
    EXPECT_EQ(fileText(file), before);
}

TEST_F(ExportFile, APathThatCannotBeWrittenFailsAndLeavesNothing) {
    ConnectionProfile profile;
    fillGoldenProfile(profile);
    // A regular file stands where the folder would have to be, so the parent folder cannot be
    // created. The single entry counted below is this file itself.
    const fs::path blocked = folder.path() / "file-not-folder";
    std::ofstream(blocked) << "x";
    EXPECT_FALSE(xml(blocked / "profile.xml").writeDocument(profile));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

TEST_F(ExportFile, SecretsAFileCarriesAreKept) {
    // A file of another version may carry them; the writer here never does.
    const std::string text =
        replaced(replaced(goldenText(), "<password></password>", "<password>ftp-secret</password>"),
                 "<encriptionKey></encriptionKey>", "<encriptionKey>wireless-secret</encriptionKey>");
    ASSERT_EQ(read(text), PrintProfileXML::kReadOk);
    // The round trip above ends with empty secrets because the file has none. Here the file has
    // them, and they must reach the edit profile.
    EXPECT_EQ(controller().editProfile()->password(), "ftp-secret");
    EXPECT_EQ(controller().editProfile()->encriptionKey(), "wireless-secret");
}

TEST_F(ExportFile, AnImportThatCannotBePairedWithThisComputerIsReported) {
    // Without the transport beside the application this computer's identifier cannot be had.
    TempFolder bare;
    test::ControllerRig unpaired(0, 0, bare.path());
    PrintXML writer(file.string());
    ASSERT_TRUE(writer.saveFile(goldenText()));
    // The same document reads without error in the fixture's own controller, so the missing
    // transport is the only cause left for this code.
    EXPECT_EQ(PrintProfileXML(*unpaired.controller, file.string(), kIdentity).readDocument(kAllHardware),
              PrintProfileXML::kReadNotPaired);
}

TEST_F(ExportFile, AFifoChosenAsTheFileIsRefusedWithoutBlocking) {
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    // A writer that would hand the reader a valid document through the FIFO.
    const std::string bytes = fileText(kGolden);
    // Opening a FIFO for writing blocks until a reader opens it, so this has to happen on a thread
    // of its own.
    std::thread writer([&] {
        // A reader that has gone leaves the write an error, not a signal that ends the program.
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        // SIGPIPE from a write goes to the writing thread, so blocking it in this thread is enough
        // and the rest of the program keeps its signal handling.
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return;
        // Accepts a short write and the -1 of a failed one, because how far the writer gets
        // depends on when its reader goes away.
        EXPECT_LE(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::close(fd);
    });
    EXPECT_EQ(xml(file).readDocument(kAllHardware), PrintProfileXML::kReadUnreadable);
    // The writer waits for a reader to open the FIFO: this one lets it go.
    const int release = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // The descriptor opened above stays open until the thread has ended. Closed earlier, it could
    // be gone before the writer reached its open, and the join would never return.
    writer.join();
    if (release >= 0) ::close(release);
}
