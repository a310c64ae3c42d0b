/*
 * Reads "-name value" options into a sorted map. Both Parse forms clear the map and end in
 * RunGrammar, which moves a Cursor over one text; the argument form first joins its arguments into
 * such a text. Pointers handed out by the lookups point into the map, so they last only until the
 * next Parse or Reset.
 */
#include "FNCmdLineParser.h"

#include <cstring>
#include <iterator>

namespace storage {

namespace {

bool IsNameChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// An argument is an option when, after blanks, a minus sign and a name character start it.
bool IsOption(const char* argument) {
    while (IsBlank(*argument)) ++argument;
    // Digits are name characters, so "-5" is an option, while a lone "-" is a value.
    return argument[0] == '-' && IsNameChar(argument[1]);
}

}  // namespace

class FNCmdLineParser::Cursor {
public:
    explicit Cursor(const std::string& text) : m_text(text) {}

    bool AtEnd() const { return m_pos >= m_text.size(); }
    char Peek() const { return AtEnd() ? '\0' : m_text[m_pos]; }
    bool SkipBlanks() {
        size_t start = m_pos;
        while (!AtEnd() && IsBlank(m_text[m_pos])) ++m_pos;
        return m_pos != start;
    }
    bool Match(const char* literal) {
        size_t n = std::strlen(literal);
        // compare clips at the end of the text, so a literal longer than the rest never matches.
        // m_pos stays at or below the size, which compare needs in order not to throw.
        if (m_text.compare(m_pos, n, literal) != 0) return false;
        m_pos += n;
        return true;
    }
    bool ReadName(std::string& name) {
        name.clear();
        while (!AtEnd() && IsNameChar(m_text[m_pos])) name += m_text[m_pos++];
        return !name.empty();
    }
    // Reads a value; false when a quoted or line-feed part is not closed.
    bool ReadValue(std::string& value) {
        value.clear();
        // A value may join several parts: ab"c d"e gives abc de. An unquoted blank or minus sign
        // ends it, so "-a x-b" holds two options, a and b.
        for (;;) {
            while (!AtEnd() && !std::strchr(" -\"\n", m_text[m_pos])) value += m_text[m_pos++];
            if (Match("\"")) {
                if (!ReadUntil('"', true, value)) return false;
            } else if (Match("\n")) {
                if (!ReadUntil('\n', false, value)) return false;
            } else {
                return true;
            }
        }
    }

private:
    // Takes characters up to `close`; "\-" gives a minus sign, and in a quoted
    // part "\"" gives a double quote.
    bool ReadUntil(char close, bool quoted, std::string& value) {
        while (!AtEnd()) {
            // Escapes are tried before the closing character; otherwise the quote in \" would end
            // the part.
            if (Match("\\-")) {
                value += '-';
            } else if (quoted && Match("\\\"")) {
                value += '"';
            } else if (m_text[m_pos] == close) {
                ++m_pos;
                return true;
            } else {
                value += m_text[m_pos++];
            }
        }
        return false;
    }

    const std::string& m_text;
    size_t m_pos = 0;
};

bool FNCmdLineParser::Parse(int argc, const char* const* argv) {
    std::string joined;
    for (int i = 1; i < argc; ++i) {
        if (IsOption(argv[i])) {
            joined += argv[i];
            joined += ' ';
        } else {
            // Line feeds keep blanks, quotes and minus signs inside the argument. "-name" and "my
            // cam" join to "-name", a blank, then "my cam" between line feeds, which RunGrammar
            // reads as one value.
            joined += '\n';
            joined += argv[i];
            joined += "\n ";
        }
    }
    Reset();
    return RunGrammar(joined);
}

bool FNCmdLineParser::Parse(const char* text) {
    Reset();
    // Null leaves an empty table and fails, while an empty text succeeds.
    if (!text) return false;
    return RunGrammar(text);
}

bool FNCmdLineParser::RunGrammar(const std::string& text) {
    Cursor cursor(text);
    cursor.SkipBlanks();
    std::string name;
    std::string value;
    if (cursor.Match("-")) {
        while (cursor.ReadName(name)) {
            value.clear();
            if (cursor.SkipBlanks()) cursor.ReadValue(value);  // a partial value still counts
            // A repeated name keeps its last value, and an option without a value is stored as an
            // empty text, so Lookup can tell it from a missing one.
            m_options[name] = value;
            cursor.SkipBlanks();
            if (!cursor.Match("-")) break;
        }
    }
    // Text left over means the grammar stopped early, but the options read before that point stay
    // in the table. An unclosed quote has consumed the rest, so it still gives true.
    return cursor.AtEnd();
}

const char* FNCmdLineParser::Lookup(const char* name) const {
    auto found = m_options.find(name);
    return found == m_options.end() ? nullptr : found->second.c_str();
}

const char* FNCmdLineParser::NameAt(int32_t index) const {
    if (index < 0 || index >= Count()) return nullptr;
    return std::next(m_options.begin(), index)->first.c_str();
}

const char* FNCmdLineParser::ValueAt(int32_t index) const {
    if (index < 0 || index >= Count()) return nullptr;
    return std::next(m_options.begin(), index)->second.c_str();
}

}  // namespace storage
