/*
 * Turns the argument list into an Options value, or into nothing plus an error text.
 * parseCommandLine walks the arguments once, left to right: a flag sets a bool, and a valued
 * option also consumes the argument after it. The helpers that return bool judge one value and say
 * only whether it was good, so the loop words the message for them. Rules that tie options
 * together are checked after the loop, which leaves the user free to give options in any order.
 */
#include "CommandLine.h"

#include <charconv>
#include <set>

namespace camsim {

namespace {

// A DNS-SD instance name is one DNS label.
constexpr size_t kMaxNameBytes = 63;

// Takes one to eight hex digits, so the value fits 32 bits. The prefix is stripped first because
// from_chars does not accept it: "0x0A" gives 10, while "0x" alone leaves no digits and fails.
// "12G" fails too, since parsing stops before the end, but `out` then already holds 0x12, so
// callers must drop it on false.
bool parseHex32(const std::string& text, uint32_t& out) {
    std::string_view digits = text;
    if (digits.starts_with("0x") || digits.starts_with("0X")) digits.remove_prefix(2);
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), out, 16);
    return !digits.empty() && digits.size() <= 8 && ec == std::errc() && end == digits.data() + digits.size();
}

// The longest a camera may stay not ready: an hour is far beyond any test or demo.
constexpr uint32_t kMaxNotReadySeconds = 3600;

// Reads S or S:MODE. Without a colon, find gives npos and substr takes the whole text, so "30"
// means 30 seconds of silent. "30:close" splits into 30 and close, and "30:" fails because an
// empty mode matches no name. The seconds go straight into `o`, so `o` may be changed even when
// the result is false.
bool parseNotReady(const std::string& text, Options& o) {
    const size_t colon = text.find(':');
    const std::string seconds = text.substr(0, colon);
    const auto [end, ec] =
        std::from_chars(seconds.data(), seconds.data() + seconds.size(), o.notReadySeconds);
    // The end check refuses trailing text such as "30s". Zero is refused because it is the value
    // Options holds when the option was not given.
    if (seconds.empty() || ec != std::errc() || end != seconds.data() + seconds.size() ||
        o.notReadySeconds == 0 || o.notReadySeconds > kMaxNotReadySeconds)
        return false;
    const std::string mode = colon == std::string::npos ? "silent" : text.substr(colon + 1);
    if (mode == "silent")
        o.notReadyMode = NotReadyMode::Silent;
    else if (mode == "close")
        o.notReadyMode = NotReadyMode::Close;
    else if (mode == "init-fail")
        o.notReadyMode = NotReadyMode::InitFail;
    else
        return false;
    return true;
}

// Splits at the last colon, because an IPv6 address has colons of its own: "[::1]:15740" gives
// host "::1" and port 15740. `o` is written only after both halves have passed.
bool parseListen(const std::string& text, Options& o) {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    std::string host = text.substr(0, colon);
    if (host.front() == '[') {
        // Three characters is the least that leaves something between the brackets, so "[]" is
        // refused.
        if (host.size() < 3 || host.back() != ']') return false;
        host = host.substr(1, host.size() - 2);
    }
    const std::string port = text.substr(colon + 1);
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    // The port is parsed into a wider type so that 70000 is seen and refused here; the cast to
    // uint16_t below would otherwise wrap it to 4464.
    if (port.empty() || ec != std::errc() || end != port.data() + port.size() || value > 65535) return false;
    o.host = host;
    o.port = uint16_t(value);
    return true;
}

}  // namespace

// This text is kept in step by hand with the options parseCommandLine accepts.
const char* usageText() {
    return "usage: ptpip-camera-sim [options]\n"
           "  --listen ADDR:PORT   address to serve (default 127.0.0.1:15740; port 0: any free\n"
           "                       port, printed on stdout)\n"
           "  --name NAME          the camera's name\n"
           "  --guid {GUID}        the camera's identifier (braces may be left out)\n"
           "  --vendor HEX         vendor ID announced through DNS-SD (default 0A)\n"
           "  --product HEX        product ID announced through DNS-SD (default 0)\n"
           "  --objects DIR        the files under DIR are the camera's pictures\n"
           "  --paired {GUID}      accept this initiator (repeatable; default: every initiator)\n"
           "  --announce           publish the camera through DNS-SD (Avahi)\n"
           "  --once               exit after one session\n"
           "  --log FILE           append one line per operation received\n"
           "  --writable           the card may be changed: DeleteObject removes the file\n"
           "  --capture-sample FILE  InitiateCapture copies FILE into the objects folder\n"
           "  --capacity N         captures fail with \"store full\" once the folder holds N files\n"
           "  --property CODE=VALUE  list device property CODE with VALUE (repeatable): 0x5001, 0x5003,\n"
           "                       0x5005, 0x5006, 0x500A, 0x500B, 0x500C, 0x500E, 0x5011, 0x5013,\n"
           "                       0x5017, 0x501C; 0x5005 and 0x5011 may be set\n"
           "  --not-ready S[:MODE] for S seconds from the start, not ready: silent (accepts, never\n"
           "                       answers), close (accepts, closes at once) or init-fail\n"
           "  --one-initiator      two connections at most (one session): further connects are refused\n"
           "  --fault SPEC         inject a fault once (repeatable): cut-after=N, stall-after=N,\n"
           "                       stall-on=OP, hang-after=N, hang-on=OP, busy, respond=OP:CODE[:NTH],\n"
           "                       init-fail[=NTH], init-close[=NTH],\n"
           "                       job-undefined-kind, job-end-first, job-short, job-unterminated,\n"
           "                       job-huge-count, job-twin, drip=PIECE:MS,\n"
           "                       deviceinfo-short, deviceinfo-unterminated, deviceinfo-huge-count,\n"
           "                       chunk-empty, chunk-long, event-many-params, event-unknown-code,\n"
           "                       event-unannounced, property-short=CODE\n";
}

// Stops at the first argument it cannot take, so a bad option before --help is reported and one
// after it is not looked at. Repeating an option such as --name keeps the last value, while
// --paired and --fault add to their lists.
std::optional<Options> parseCommandLine(const std::vector<std::string>& args, std::string& error) {
    Options o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& option = args[i];
        if (option == "--help") {
            // The string belongs to the caller and may hold text already; left in place, it would
            // make a help request look like an error.
            error.clear();
            return std::nullopt;
        }
        if (option == "--announce") {
            o.announce = true;
            continue;
        }
        if (option == "--once") {
            o.once = true;
            continue;
        }
        if (option == "--writable") {
            o.writable = true;
            continue;
        }
        if (option == "--one-initiator") {
            o.oneInitiator = true;
            continue;
        }
        // A new valued option needs both an entry here and a branch below. Without the entry it is
        // reported as unknown; without the branch its value is swallowed silently, because `ok`
        // stays true.
        static const std::set<std::string> kValued = {
            "--listen", "--name",  "--guid",           "--paired",   "--vendor",   "--product",  "--objects",
            "--log",    "--fault", "--capture-sample", "--capacity", "--property", "--not-ready"};
        if (!kValued.contains(option)) {
            error = option.starts_with("-") ? "unknown option " + option + " (see --help)"
                                            : "unexpected argument " + option + " (options begin with --)";
            return std::nullopt;
        }
        if (i + 1 == args.size()) {
            error = option + " needs a value";
            return std::nullopt;
        }
        // Stepping `i` keeps the loop from reading the value as an option. The value is taken as
        // it stands, so "--name --once" names the camera "--once".
        const std::string& value = args[++i];
        bool ok = true;
        if (option == "--listen") {
            ok = parseListen(value, o);
        } else if (option == "--name") {
            // The limit counts bytes, not characters, so a name with multi-byte UTF-8 characters
            // reaches it sooner.
            ok = !value.empty() && value.size() <= kMaxNameBytes;
            o.name = value;
        } else if (option == "--guid" || option == "--paired") {
            // The braces are the usual way to write a GUID; one given without them is taken too.
            const bool braced = value.starts_with("{");
            const auto guid = ptpip::guidFromText(braced ? value : "{" + value + "}");
            if (!guid) {
                error = option + " takes a GUID such as {6B2C4A10-8E31-4F5B-9C2D-0A1B2C3D4E5F}, not '" +
                        value + "'";
                return std::nullopt;
            }
            if (option == "--guid") o.guid = *guid;
            // An empty list accepts every initiator, so the first --paired is what turns the list
            // into a restriction.
            if (option == "--paired") o.paired.push_back(*guid);
        } else if (option == "--vendor") {
            ok = parseHex32(value, o.vendor);
        } else if (option == "--product") {
            ok = parseHex32(value, o.product);
        } else if (option == "--objects") {
            o.objects = value;
        } else if (option == "--capture-sample") {
            ok = !value.empty();
            o.captureSample = value;
        } else if (option == "--capacity") {
            // Zero means no limit in Options, so an explicit 0 is refused instead of quietly
            // lifting the limit.
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), o.capacity);
            ok = !value.empty() && ec == std::errc() && end == value.data() + value.size() && o.capacity > 0;
        } else if (option == "--property") {
            // add() gets `error` to fill, so this returns at once; going on to the general message
            // below would overwrite the more exact one. --fault does the same.
            if (!o.properties.add(value, error)) return std::nullopt;
        } else if (option == "--not-ready") {
            ok = parseNotReady(value, o);
        } else if (option == "--log") {
            o.logFile = value;
        } else if (option == "--fault") {
            const auto fault = parseFault(value, error);
            if (!fault) return std::nullopt;
            o.faults.push_back(*fault);
        }
        if (!ok) {
            error = "bad value for " + option + ": '" + value + "'";
            return std::nullopt;
        }
    }
    if (o.captureSample && !o.objects) {
        error = "--capture-sample needs --objects (the folder captures go to)";
        return std::nullopt;
    }
    // A capacity other than 0 can only come from the option, as 0 was refused above. Through the
    // check before this one, --capacity also needs --objects.
    if (o.capacity != 0 && !o.captureSample) {
        error = "--capacity needs --capture-sample";
        return std::nullopt;
    }
    return o;
}

}  // namespace camsim
