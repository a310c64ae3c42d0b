// Turns "-name value" command-line options into a table of names and values.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace storage {

class FNCmdLineParser {
public:
    void Reset() { m_options.clear(); }
    // The program's arguments; element 0 (the program) is skipped.
    bool Parse(int argc, const char* const* argv);
    // Text in the joined form.
    bool Parse(const char* text);

    const char* Lookup(const char* name) const;
    int32_t Count() const { return int32_t(m_options.size()); }
    const char* NameAt(int32_t index) const;
    const char* ValueAt(int32_t index) const;

private:
    class Cursor;
    bool RunGrammar(const std::string& text);

    std::map<std::string, std::string> m_options;  // byte order of names
};

}  // namespace storage
