/*
 * Opens libxml2 at run time, fills one process-wide table with its calls and initialises the
 * parser before the table is first handed out.
 */
#include "xml_calls.h"

#include "orvel/library_calls.h"

namespace orvel::detail {
namespace {

const XmlCalls* loadLibxml() {
  void* library = openLibraryForGood("libxml2.so.2");
  if (library == nullptr) return nullptr;
  // Static, so the pointer returned below stays valid for the life of the process.
  static XmlCalls calls;
  const bool whole = resolveCall(library, "xmlInitParser", calls.initParser) &&
                     resolveCall(library, "xmlNewParserCtxt", calls.newParserCtxt) &&
                     resolveCall(library, "xmlFreeParserCtxt", calls.freeParserCtxt) &&
                     resolveCall(library, "xmlCtxtReadMemory", calls.ctxtReadMemory) &&
                     resolveCall(library, "xmlFreeDoc", calls.freeDoc) &&
                     resolveCall(library, "xmlDocGetRootElement", calls.docGetRootElement) &&
                     resolveCall(library, "xmlStopParser", calls.stopParser) &&
                     resolveCall(library, "xmlSAX2StartElementNs", calls.sax2StartElementNs) &&
                     resolveCall(library, "xmlSAX2EndElementNs", calls.sax2EndElementNs);
  // One missing symbol rejects the whole table, so callers test a single pointer rather than each
  // call.
  if (!whole) return nullptr;
  calls.initParser();
  return &calls;
}

}  // namespace

const XmlCalls* xmlCalls() {
  // The initialiser runs once, so a failed load is remembered too and later calls get the same
  // nullptr.
  static const XmlCalls* const calls = loadLibxml();
  return calls;
}

}  // namespace orvel::detail
