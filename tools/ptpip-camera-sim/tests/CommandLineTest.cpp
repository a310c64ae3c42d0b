/*
 * Checks how command line arguments become Options, which values are refused and with what
 * message, and how a FaultPlan hands out the faults that parseFault() reads. No camera or socket
 * is involved. The parser returns nothing both for an error and for --help, and the error text
 * tells the two apart, which main() relies on.
 */
#include "CommandLine.h"

#include <gtest/gtest.h>

using namespace camsim;

namespace {
// Takes the arguments by value so that tests can pass a braced list. The program's own name isn't
// part of them.
std::optional<Options> parse(std::vector<std::string> args, std::string& error) {
    return parseCommandLine(args, error);
}
}  // namespace

// Covers the options in groups, each with the defaults that hold when they are absent. The paths
// are compared as text and need not exist; main() looks for the sample file later.
TEST(SimCommandLine, ReadsEveryOption) {
    std::string error;
    const auto o = parse({"--listen",   "0.0.0.0:0",
                          "--name",     "Cam",
                          "--guid",     "{00112233-4455-6677-8899-AABBCCDDEEFF}",
                          "--vendor",   "04B0",
                          "--product",  "0x427",
                          "--objects",  "/pics",
                          "--paired",   "{00000000-0000-0000-0000-000000000001}",
                          "--paired",   "{00000000-0000-0000-0000-000000000002}",
                          "--announce", "--once",
                          "--log",      "/tmp/l",
                          "--fault",    "cut-after=1000",
                          "--fault",    "busy"},
                         error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->host, "0.0.0.0");
    EXPECT_EQ(o->port, 0);
    EXPECT_EQ(o->name, "Cam");
    EXPECT_EQ(ptpip::guidToText(o->guid), "{00112233-4455-6677-8899-AABBCCDDEEFF}");
    EXPECT_EQ(o->vendor, 0x04B0u);
    // Vendor and product are read as hexadecimal with or without the prefix: "04B0" above and
    // "0x427" here.
    EXPECT_EQ(o->product, 0x427u);
    EXPECT_EQ(o->objects, "/pics");
    // A repeated option adds to the list instead of replacing the earlier value; the same goes for
    // faults, which keep their order.
    EXPECT_EQ(o->paired.size(), 2u);
    EXPECT_TRUE(o->announce);
    EXPECT_TRUE(o->once);
    EXPECT_EQ(o->logFile, "/tmp/l");
    ASSERT_EQ(o->faults.size(), 2u);
    EXPECT_EQ(o->faults[0].kind, FaultKind::CutAfter);
    // Byte counts are decimal unless they carry a 0x prefix, unlike the vendor and product
    // numbers.
    EXPECT_EQ(o->faults[0].bytes, 1000u);

    const auto defaults = parse({}, error);
    ASSERT_TRUE(defaults);
    EXPECT_EQ(defaults->host, "127.0.0.1");
    EXPECT_EQ(defaults->port, 15740);
    EXPECT_TRUE(defaults->paired.empty());

    const auto card =
        parse({"--objects", "/pics", "--writable", "--capture-sample", "/s.jpg", "--capacity", "12"}, error);
    ASSERT_TRUE(card) << error;
    EXPECT_TRUE(card->writable);
    EXPECT_EQ(card->captureSample, "/s.jpg");
    EXPECT_EQ(card->capacity, 12u);
    EXPECT_FALSE(defaults->writable);
    EXPECT_FALSE(defaults->captureSample);
    EXPECT_EQ(defaults->capacity, 0u);

    const auto properties = parse({"--property", "0x5005=4", "--property", "0x5011=20140302T090507",
                                   "--fault", "property-short=0x5005", "--fault", "event-many-params"},
                                  error);
    ASSERT_TRUE(properties) << error;
    EXPECT_EQ(properties->properties.codes(), (std::vector<uint16_t>{0x5005, 0x5011}));
    EXPECT_EQ(properties->faults[0].kind, FaultKind::PropertyShort);
    // The fault's op field holds the property code here, not an operation.
    EXPECT_EQ(properties->faults[0].op, 0x5005);
    EXPECT_EQ(properties->faults[1].kind, FaultKind::EventManyParams);
    EXPECT_TRUE(defaults->properties.empty());

    const auto late =
        parse({"--not-ready", "15:init-fail", "--one-initiator", "--fault", "init-close=2"}, error);
    ASSERT_TRUE(late) << error;
    EXPECT_EQ(late->notReadySeconds, 15u);
    EXPECT_EQ(late->notReadyMode, NotReadyMode::InitFail);
    EXPECT_TRUE(late->oneInitiator);
    EXPECT_EQ(late->faults[0].kind, FaultKind::InitClose);
    // The number after init-close selects which occasion the fault strikes, and is kept in nth.
    EXPECT_EQ(late->faults[0].nth, 2u);
    // The mode after the colon may be left out and is then Silent.
    EXPECT_EQ(parse({"--not-ready", "3"}, error)->notReadyMode, NotReadyMode::Silent);
    EXPECT_EQ(defaults->notReadySeconds, 0u);
    EXPECT_FALSE(defaults->oneInitiator);

    const auto v6 = parse({"--listen", "[::1]:15740"}, error);
    ASSERT_TRUE(v6);
    // The brackets keep the address's own colons apart from the one before the port, and are
    // removed from the host.
    EXPECT_EQ(v6->host, "::1");
}

// Many rows sit just past a limit: port 65536, a name of 64 characters, 3601 seconds, a pause of
// 60001, and 4294967296, which is one more than 32 bits can hold. Others lack a needed part or
// have one too many.
TEST(SimCommandLine, RefusesBadValues) {
    const std::vector<std::vector<std::string>> cases = {
        {"--listen", "127.0.0.1"},
        {"--listen", "127.0.0.1:65536"},
        {"--listen", ":15740"},
        {"--listen", "127.0.0.1:12x"},
        {"--guid", "00112233-4455-6677-8899-AABBCCDDEEF"},
        {"--guid", "{00112233-4455-6677-8899-AABBCCDDEEFF"},
        {"--paired", "{0011}"},
        {"--vendor", "xyz"},
        {"--vendor", "123456789"},
        {"--name", ""},
        {"--name", std::string(64, 'n')},
        {"--fault", "cut-after"},
        {"--fault", "cut-after=-1"},
        {"--fault", "busy=1"},
        {"--fault", "respond=0x101B"},
        {"--fault", "respond=0x101B:0x2007:0"},
        {"--fault", "respond=0x101B:0x2007:1:2"},
        {"--fault", "stall-on=0x10000"},
        {"--fault", "hang-on"},
        {"--fault", "hang-after=0x100000000"},
        {"--fault", "job-twin=1"},
        {"--fault", "drip=100"},
        {"--fault", "drip=0:10"},
        {"--fault", "drip=100:60001"},
        {"--fault", "explode"},
        {"--fault", "chunk-long=2"},
        {"--fault", "event-unannounced=1"},
        {"--fault", "property-short"},
        {"--fault", "property-short=0x10000"},
        {"--fault", "init-fail=0"},
        {"--fault", "init-close=x"},
        {"--not-ready", "0"},
        {"--not-ready", "3601"},
        {"--not-ready", "5:loud"},
        {"--not-ready", ":close"},
        {"--not-ready"},
        {"--property", "0x5002=1"},
        {"--property", "0x5005=70000"},
        {"--property"},
        {"--objects"},
        {"--objects", "/p", "--capture-sample", "/s.jpg", "--capacity", "0"},
        {"--objects", "/p", "--capture-sample", "/s.jpg", "--capacity", "-1"},
        {"--objects", "/p", "--capture-sample", "/s.jpg", "--capacity", "4294967296"},
        {"--objects", "/p", "--capture-sample", "/s.jpg", "--capacity", "3x"},
        {"--capture-sample"},
        {"--bogus", "1"},
        {"stray"},
    };
    for (const auto& args : cases) {
        // Some rows have a single argument, so the second is read only if it is there.
        SCOPED_TRACE(args[0] + " " + (args.size() > 1 ? args[1] : ""));
        std::string error;
        EXPECT_FALSE(parse(args, error));
        // A refusal without text would look like --help to main(), which would then exit with
        // success.
        EXPECT_FALSE(error.empty());
    }
    // Starts with text in it to show that the parser clears it for --help.
    std::string error = "x";
    EXPECT_FALSE(parse({"--help"}, error));
    EXPECT_TRUE(error.empty());
}

// Looks for a part of the message, so the wording around it may change. An unknown option is
// reported as such whether or not a value follows it.
TEST(SimCommandLine, MessagesSayWhatIsWrong) {
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"--bogus", "1"}, "unknown option --bogus"},
        {{"-x"}, "unknown option -x"},
        {{"stray"}, "unexpected argument stray"},
        {{"--objects"}, "--objects needs a value"},
        {{"--guid", "xyz"}, "--guid takes a GUID such as {"},
        {{"--capture-sample", "/s.jpg"}, "--capture-sample needs --objects"},
        {{"--objects", "/p", "--capacity", "3"}, "--capacity needs --capture-sample"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(parse(c.args, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    // A GUID without its braces, and a host name to listen on, are taken.
    std::string error;
    const auto o =
        parse({"--guid", "00112233-4455-6677-8899-aabbccddeeff", "--listen", "localhost:0"}, error);
    ASSERT_TRUE(o) << error;
    // The GUID was given in lower case without braces; its text form has capitals and braces.
    EXPECT_EQ(ptpip::guidToText(o->guid), "{00112233-4455-6677-8899-AABBCCDDEEFF}");
    EXPECT_EQ(o->host, "localhost");
}

// Takes faults straight from a plan, without a camera. A call that doesn't match leaves a fault
// armed, and one that fires it uses it up.
TEST(SimFaultPlan, FaultsFireOnceAtTheirChance) {
    std::string error;
    FaultPlan plan;
    for (const char* spec : {"respond=0x101B:0x2007:2", "cut-after=0x180000", "busy", "stall-on=0x9010"})
        plan.add(*parseFault(spec, error));

    // The fault is set for the second 0x101B. This call is the first; the 0x1009 that follows
    // isn't counted, so the next 0x101B gets the code.
    EXPECT_EQ(plan.takeResponse(0x101B), std::nullopt);
    EXPECT_EQ(plan.takeResponse(0x1009), std::nullopt);
    EXPECT_EQ(plan.takeResponse(0x101B), 0x2007);
    EXPECT_EQ(plan.takeResponse(0x101B), std::nullopt);

    // This read ends at 0x100000, before the mark at 0x180000. The next covers 0x100000 to
    // 0x200000 and is cut after 0x180000 - 0x100000 = 0x80000 bytes. The same read repeated is
    // whole.
    EXPECT_EQ(plan.takeDataFault(0, 0x100000), std::nullopt);
    const auto cut = plan.takeDataFault(0x100000, 0x100000);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->kind, FaultKind::CutAfter);
    EXPECT_EQ(cut->sendFirst, 0x80000u);
    EXPECT_EQ(plan.takeDataFault(0x100000, 0x100000), std::nullopt);

    EXPECT_TRUE(plan.take(FaultKind::Busy));
    EXPECT_FALSE(plan.take(FaultKind::Busy));
    // Asking about another operation doesn't use up the stall set for 0x9010.
    EXPECT_FALSE(plan.takeStallOn(0x1001));
    EXPECT_TRUE(plan.takeStallOn(0x9010));
    EXPECT_FALSE(plan.takeStallOn(0x9010));

    for (const char* spec : {"hang-on=0x101B", "hang-after=7", "job-twin", "drip=0x1000:250"})
        plan.add(*parseFault(spec, error));
    // The pair is the piece size, 0x1000 = 4096 bytes, and the pause in milliseconds.
    EXPECT_EQ(plan.takeDrip(), (std::pair<uint32_t, uint32_t>{4096, 250}));
    EXPECT_EQ(plan.takeDrip(), std::nullopt);
    EXPECT_FALSE(plan.takeFor(FaultKind::HangOn, 0x9010));
    EXPECT_TRUE(plan.takeFor(FaultKind::HangOn, 0x101B));
    // Eight bytes from 0 reach past the mark at 7, so seven are sent before the hang.
    const auto hang = plan.takeDataFault(0, 8);
    ASSERT_TRUE(hang);
    EXPECT_EQ(hang->kind, FaultKind::HangAfter);
    EXPECT_EQ(hang->sendFirst, 7u);
    EXPECT_TRUE(plan.take(FaultKind::JobTwin));
    EXPECT_FALSE(plan.take(FaultKind::JobTwin));
}
