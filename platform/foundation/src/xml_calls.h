// The calls of libxml2 the property-list reader makes, reached through the library opened on its
// first use: a program that reads no XML property list (a download, most tools) does not pay at
// its start for loading libxml2 and ICU, which it needs, about a millisecond.
#pragma once

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

namespace orvel::detail {

struct XmlCalls {
  decltype(&xmlInitParser) initParser;
  decltype(&xmlNewParserCtxt) newParserCtxt;
  decltype(&xmlFreeParserCtxt) freeParserCtxt;
  decltype(&xmlCtxtReadMemory) ctxtReadMemory;
  decltype(&xmlFreeDoc) freeDoc;
  decltype(&xmlDocGetRootElement) docGetRootElement;
  decltype(&xmlStopParser) stopParser;
  decltype(&xmlSAX2StartElementNs) sax2StartElementNs;
  decltype(&xmlSAX2EndElementNs) sax2EndElementNs;
};

// The calls with the parser set up, or nullptr where libxml2 cannot be loaded. Loaded once per
// process; thread-safe.
const XmlCalls* xmlCalls();

}  // namespace orvel::detail
