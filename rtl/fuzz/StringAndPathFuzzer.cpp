// Texts from cameras and files reach the strings, the path functions and the time parser.
#include <OvbKestonRTL/COvvStringData.h>
#include <OvbKestonRTL/COvvTime.h>
#include <OvbKestonRTL/OvvPathFunctions.h>
#include <OvbKestonRTL/OvvStringFunctions.h>

#include "TextConversion.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Turns one fuzz input into two texts and runs them through the encoding conversions, string
// operations, path functions and time parser in turn. The first byte holds switches: bit 0 picks
// the encoding name, bit 1 how `a` is set. The results are dropped, so a run reports trouble only
// by crashing or tripping a sanitizer.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t cut = bytes.find('\x01');
    // The trip through c_str() ends each text at its first NUL, so size() agrees with what the
    // library reads. Bytes 02 61 62 01 63 give "ab" and "c".
    const std::string first = bytes.substr(0, cut).c_str();
    const std::string second = cut == std::string::npos ? std::string() : bytes.substr(cut + 1).c_str();

    // The conversions under another system encoding, then the library's strings under its own.
    const char* encoding = data[0] & 1 ? "MACINTOSH" : "UTF-8";
    ovv::SystemToUtf8(first.c_str(), encoding);
    ovv::Utf8ToSystem(first.c_str(), encoding);

    COvvStringData a, b;
    if (data[0] & 2) {
        a.InitWithSystemEncoding(first.c_str());
    } else {
        a.InitWithUtf8(first.c_str());
    }
    b.InitWithUtf8(second.c_str());
    // These calls build and keep the other encodings, so later operations meet a value holding
    // several forms.
    a.GetLengthChar();
    a.GetPtrUnicode();
    a.GetPtrSystemEncoding();
    a.IsEmpty();

    OvvStringDataCmpiIgnoreEncode(a, b);
    OvvStringDataCmpi(a, b);
    OvvStringDataCmpni(a, b, static_cast<unsigned int>(second.size()));
    OvvStringDataStrNoCase(a, b);
    OvvStringDataStrReverseIgnoreEncode(a, b);
    OvvStringDataReplace(a, b, a);
    OvvString::Trim(a, b, true, true);
    std::vector<COvvStringData> pieces;
    OvvStringDataSplit(a, b, &pieces);
    // The start follows the second text's byte length and may lie past the end: "abc" with "hello"
    // starts at 5.
    a.Mid(static_cast<unsigned int>(second.size()), 3);
    OvvStringDataUpper(a);

    OvvPathFindExtensionType(a, false);
    OvvPathFindFileName(a, true);
    OvvPathRenameExtension(a, b);
    OvvPathRenameFileName(a, b);
    OvvPathIsEqualOrRootActually(a, b, true);

    COvvTime time;
    time.Initialize(a);
    return 0;
}
