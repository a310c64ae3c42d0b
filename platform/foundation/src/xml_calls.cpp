#include "xml_calls.h"

#include <dlfcn.h>

namespace orvel::detail {
namespace {

template <typename Call>
bool resolveXmlCall(void* library, const char* name, Call& call) {
  call = reinterpret_cast<Call>(dlsym(library, name));
  return call != nullptr;
}

const XmlCalls* loadLibxml() {
  // Never closed: the calls stay valid for the rest of the process.
  void* library = dlopen("libxml2.so.2", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return nullptr;
  static XmlCalls calls;
  const bool whole = resolveXmlCall(library, "xmlInitParser", calls.initParser) &&
                     resolveXmlCall(library, "xmlNewParserCtxt", calls.newParserCtxt) &&
                     resolveXmlCall(library, "xmlFreeParserCtxt", calls.freeParserCtxt) &&
                     resolveXmlCall(library, "xmlCtxtReadMemory", calls.ctxtReadMemory) &&
                     resolveXmlCall(library, "xmlFreeDoc", calls.freeDoc) &&
                     resolveXmlCall(library, "xmlDocGetRootElement", calls.docGetRootElement) &&
                     resolveXmlCall(library, "xmlStopParser", calls.stopParser) &&
                     resolveXmlCall(library, "xmlSAX2StartElementNs", calls.sax2StartElementNs) &&
                     resolveXmlCall(library, "xmlSAX2EndElementNs", calls.sax2EndElementNs);
  if (!whole) return nullptr;
  calls.initParser();
  return &calls;
}

}  // namespace

const XmlCalls* xmlCalls() {
  static const XmlCalls* const calls = loadLibxml();
  return calls;
}

}  // namespace orvel::detail
