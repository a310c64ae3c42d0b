// Keeps the library's parses from fetching or reading anything a document names: feeds name
// remote DTDs, and a downloaded file must make us fetch or read nothing.
#pragma once

#include <libxml/parser.h>

namespace Q7R3RSSLib {

// Marks `parser` as one of ours on this thread for as long as it lives: libxml2's external
// entity loader (one per process, installed when the library loads) refuses every DTD and
// external entity such a parser asks for, and hands other parsers of the process to the loader
// that was there before.
class RefusingExternalEntities {
public:
    explicit RefusingExternalEntities(xmlParserCtxtPtr parser);
    // For every parser of this thread while it lives: a text reader keeps its parser to itself.
    RefusingExternalEntities();
    ~RefusingExternalEntities();
    RefusingExternalEntities(const RefusingExternalEntities&) = delete;
    RefusingExternalEntities& operator=(const RefusingExternalEntities&) = delete;

    // How many loads were refused for the parser.
    int refused() const { return refused_; }

private:
    friend xmlParserInputPtr RefuseForOurParsers(const char* url, const char* id, xmlParserCtxtPtr parser);

    xmlParserCtxtPtr parser_;
    RefusingExternalEntities* outer_;
    int refused_ = 0;
};

}  // namespace Q7R3RSSLib
