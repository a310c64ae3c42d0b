// Feeds arbitrary command lines to the parser, as joined text and as arguments.
#include "FNCmdLineParser.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    storage::FNCmdLineParser parser;
    parser.Parse(text.c_str());

    // Zero bytes split the input into arguments.
    std::vector<std::string> pieces{"OvPtpipStorage"};
    std::string piece;
    for (char ch : text) {
        if (ch == '\0') {
            pieces.push_back(piece);
            piece.clear();
        } else {
            piece += ch;
        }
    }
    pieces.push_back(piece);
    std::vector<const char*> argv;
    for (const std::string& p : pieces) argv.push_back(p.c_str());
    parser.Parse(int(argv.size()), argv.data());
    for (int32_t i = 0; i < parser.Count(); ++i) parser.Lookup(parser.NameAt(i));
    return 0;
}
