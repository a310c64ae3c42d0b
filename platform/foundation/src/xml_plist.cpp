// XML property lists on libxml2. The documents name a remote DTD in their
// DOCTYPE; the parser never fetches it (no network, no DTD loading) and entity
// references other than the predefined ones are refused, so reading a file
// never reaches outside it.
#include <charconv>
#include <cstring>
#include <memory>

#include "base64.h"
#include "date_text.h"
#include "orvel/plist.h"
#include "orvel/text.h"
#include "orvel/xml_error.h"
#include "real_text.h"
#include "xml_calls.h"

namespace orvel {
namespace {

std::string_view nameOf(const xmlNode* node) { return reinterpret_cast<const char*>(node->name); }

std::string_view trim(std::string_view s) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

std::string xmlNestingTooDeep() { return "nesting deeper than " + std::to_string(plist_max_depth); }

// A node without any content pointer counts as not blank.
bool isBlank(const xmlNode* node) {
  return node->content && trim(reinterpret_cast<const char*>(node->content)).empty();
}

// Walks the parsed tree by recursion and builds the Value. The first failure puts its text in
// error, and an empty optional then travels up through every caller. Nothing clears error, so one
// reader serves one document.
class XmlReader {
 public:
  std::optional<Value> readDocument(xmlDoc* doc) {
    const xmlNode* root = detail::xmlCalls()->docGetRootElement(doc);
    if (!root) return failure("document has no root element");
    if (nameOf(root) != "plist")
      return failure("root element is <" + std::string(nameOf(root)) + ">, not <plist>");
    const xmlNode* only = nullptr;
    for (const xmlNode* c = root->children; c; c = c->next) {
      // structural has already recorded the reason when it returns false.
      if (!structural(c)) return std::nullopt;
      if (c->type != XML_ELEMENT_NODE) continue;
      if (only) return failure("<plist> holds more than one value");
      only = c;
    }
    if (!only) return failure("<plist> holds no value");
    // The value directly below <plist> is depth 1, so plist_max_depth is the depth of the deepest
    // value accepted.
    return readValue(only, 1);
  }

  std::string error;

 private:
  std::optional<Value> failure(std::string message, const xmlNode* at = nullptr) {
    // The first message wins, as it is the one nearest the cause. A node line of 0 means that no
    // line is known, and none is shown.
    if (error.empty()) {
      error = std::move(message);
      if (at && at->line > 0) error += " (line " + std::to_string(at->line) + ")";
    }
    return std::nullopt;
  }

  // Between value elements only whitespace, comments and processing
  // instructions may appear.
  bool structural(const xmlNode* c) {
    switch (c->type) {
      case XML_ELEMENT_NODE:
      case XML_COMMENT_NODE:
      case XML_PI_NODE:
        return true;
      case XML_TEXT_NODE:
        if (isBlank(c)) return true;
        failure("unexpected text between elements", c);
        return false;
      case XML_ENTITY_REF_NODE:
        failure("entity references are not allowed", c);
        return false;
      // A CDATA section between elements ends here, even one that holds only blanks.
      default:
        failure("unexpected XML node", c);
        return false;
    }
  }

  // The character content of a leaf element; null when it holds elements or entities.
  std::optional<std::string> textOf(const xmlNode* element) {
    // Pieces split by a comment or a processing instruction are joined: ab<!-- x -->cd gives
    // "abcd". An element without children gives an empty string, which is not a failure.
    std::string out;
    for (const xmlNode* c = element->children; c; c = c->next) {
      if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) {
        if (c->content) out += reinterpret_cast<const char*>(c->content);
      } else if (c->type == XML_ENTITY_REF_NODE) {
        failure("entity references are not allowed", c);
        return std::nullopt;
      } else if (c->type != XML_COMMENT_NODE && c->type != XML_PI_NODE) {
        failure("<" + std::string(nameOf(element)) + "> must hold only text", c);
        return std::nullopt;
      }
    }
    return out;
  }

  std::optional<Value> readValue(const xmlNode* e, int depth) {
    // Tested before the dispatch, so the recursion through readArray and readDict is bounded here
    // for both of them.
    if (depth > plist_max_depth) return failure(xmlNestingTooDeep(), e);
    const auto name = nameOf(e);
    if (name == "dict") return readDict(e, depth);
    if (name == "array") return readArray(e, depth);
    if (name == "true" || name == "false") {
      // Any child counts, even a blank or a comment, so <true> </true> is refused.
      if (e->children) return failure("<" + std::string(name) + "/> must be empty", e);
      return Value(name == "true");
    }
    auto text = textOf(e);
    if (!text) return std::nullopt;
    // A string keeps its blanks as they stand, while numbers and dates are trimmed before they are
    // parsed.
    if (name == "string") return Value(std::move(*text));
    if (name == "integer") return readInteger(trim(*text), e);
    if (name == "real") return readReal(trim(*text), e);
    if (name == "date") {
      if (auto d = detail::parseIso8601(trim(*text))) return Value(*d);
      return failure("bad <date> \"" + *text + "\"", e);
    }
    if (name == "data") {
      if (auto d = detail::base64Decode(*text)) return Value(std::move(*d));
      return failure("bad base64 in <data>", e);
    }
    return failure("unknown element <" + std::string(name) + ">", e);
  }

  std::optional<Value> readArray(const xmlNode* e, int depth) {
    Value::Array items;
    for (const xmlNode* c = e->children; c; c = c->next) {
      if (!structural(c)) return std::nullopt;
      if (c->type != XML_ELEMENT_NODE) continue;
      // The error is already set when this comes back empty. Items read so far are dropped with
      // the array, so no partial value is returned.
      auto v = readValue(c, depth + 1);
      if (!v) return std::nullopt;
      items.push_back(std::move(*v));
    }
    return Value(std::move(items));
  }

  std::optional<Value> readDict(const xmlNode* e, int depth) {
    Value::Dictionary dict;
    // Holds the key that waits for its value. While it is empty the next element must be a <key>;
    // while it is set the next element must be anything else.
    std::optional<std::string> key;
    for (const xmlNode* c = e->children; c; c = c->next) {
      if (!structural(c)) return std::nullopt;
      if (c->type != XML_ELEMENT_NODE) continue;
      if (!key) {
        if (nameOf(c) != "key")
          return failure("<dict> expects <key>, found <" + std::string(nameOf(c)) + ">", c);
        key = textOf(c);
        if (!key) return std::nullopt;
        continue;
      }
      if (nameOf(c) == "key") return failure("<key> \"" + *key + "\" has no value", c);
      auto v = readValue(c, depth + 1);
      if (!v) return std::nullopt;
      // A repeated key keeps its last value.
      dict.insert_or_assign(std::move(*key), std::move(*v));
      // Moving the string out leaves the optional engaged, so without the reset the next <key>
      // would be reported as a missing value.
      key.reset();
    }
    // The children ended while a key was still waiting.
    if (key) return failure("<key> \"" + *key + "\" has no value", e);
    return Value(std::move(dict));
  }

  std::optional<Value> readInteger(std::string_view t, const xmlNode* e) {
    // Copied before the sign and prefix are cut off, so that messages show the number as it was
    // written.
    const std::string shown(t);
    bool negative = false;
    if (!t.empty() && (t.front() == '-' || t.front() == '+')) {
      negative = t.front() == '-';
      t.remove_prefix(1);
    }
    int base = 10;
    // At least one character must follow the prefix. A bare "0x" stays decimal, where parsing
    // stops at the x and the check below refuses it.
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
      base = 16;
      t.remove_prefix(2);
    }
    std::uint64_t magnitude = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), magnitude, base);
    // The end check refuses trailing characters, as in "12a". Parsing into an unsigned type
    // accepts no sign, so a second one, as in "--5", is refused as well.
    if (t.empty() || ec != std::errc() || end != t.data() + t.size())
      return failure("bad or out-of-range <integer> \"" + shown + "\"", e);
    // Without a minus the full unsigned range is accepted, up to 2^64 - 1.
    if (!negative) return Value(Integer::fromUnsigned(magnitude));
    // The lowest value, -2^63, has a magnitude one above INT64_MAX, hence the added 1.
    if (magnitude > static_cast<std::uint64_t>(INT64_MAX) + 1)
      return failure("<integer> \"" + shown + "\" is below the 64-bit range", e);
    // The subtraction is unsigned, so it wraps instead of overflowing: 5 becomes 2^64 - 5, which
    // converts to -5, and 2^63 stays 2^63, which converts to INT64_MIN.
    return Value(Integer(static_cast<std::int64_t>(0 - magnitude)));
  }

  std::optional<Value> readReal(std::string_view t, const xmlNode* e) {
    const std::string shown(t);
    // from_chars accepts a leading minus but no leading plus.
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    double d = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), d);
    // A number too large for a double, such as 1e999, sets ec and is refused rather than turned
    // into infinity.
    if (t.empty() || ec != std::errc() || end != t.data() + t.size())
      return failure("bad <real> \"" + shown + "\"", e);
    return Value(d);
  }
};

// libxml2 stops at 256 elements deep unless told XML_PARSE_HUGE, which lifts
// that bound altogether and with it the bound on entity expansion. The parse
// here is told so, and holds its own bounds instead: elements at most as deep
// as the deepest value (below <plist>), and no entity declarations at all
// (the format has none), so that nothing can expand.
struct ParseBounds {
  // Elements open at the moment, <plist> included.
  int depth = 0;
  // Why the handlers stopped the parse; empty as long as they have not.
  std::string error;
  long line = 0;
};

// The handlers receive the parser context as their user data, and its _private field points at the
// bounds in readXmlPlist. That field must be set before the parse starts, and the bounds must
// outlive it.
ParseBounds& boundsOf(void* context) {
  return *static_cast<ParseBounds*>(static_cast<xmlParserCtxtPtr>(context)->_private);
}

void stopParse(void* context, std::string message) {
  auto* ctxt = static_cast<xmlParserCtxtPtr>(context);
  ParseBounds& bounds = boundsOf(context);
  // Only the first reason is kept, with the line the parser had reached. Both are noted before the
  // parser is halted.
  if (bounds.error.empty()) {
    bounds.error = std::move(message);
    bounds.line = ctxt->input ? ctxt->input->line : 0;
  }
  detail::xmlCalls()->stopParser(ctxt);
}

void boundedStartElement(void* context, const xmlChar* name, const xmlChar* prefix, const xmlChar* uri,
                         int namespaces, const xmlChar** namespaceList, int attributes, int defaulted,
                         const xmlChar** attributeList) {
  // <plist> itself takes one level, hence the added 1: a value at depth plist_max_depth is element
  // number plist_max_depth + 1 and still passes. An element beyond that is not forwarded, so no
  // node is built for it.
  if (++boundsOf(context).depth > plist_max_depth + 1) return stopParse(context, xmlNestingTooDeep());
  detail::xmlCalls()->sax2StartElementNs(context, name, prefix, uri, namespaces, namespaceList, attributes,
                                         defaulted, attributeList);
}

void boundedEndElement(void* context, const xmlChar* name, const xmlChar* prefix, const xmlChar* uri) {
  // Balances the count made at the start tag, so siblings do not add up: <plist>, an array and its
  // thousandth string are still depth 3.
  --boundsOf(context).depth;
  detail::xmlCalls()->sax2EndElementNs(context, name, prefix, uri);
}

// Stands in place of libxml2's own handler and does not call it, so the refused entity is never
// registered.
void refusedEntityDecl(void* context, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {
  stopParse(context, "entity declarations are not allowed");
}

// --- writing ---

bool escapeInto(std::string& out, std::string_view s, std::string* error) {
  // Text is appended only once all of it has been escaped; on failure out is unchanged and
  // escapedXmlText has been given the error to fill.
  const auto escaped = text::escapedXmlText(s, error);
  if (!escaped) return false;
  out += *escaped;
  return true;
}

// Appends one value and its line break to out. Depth starts at 0 here and at 1 in the reader, so
// the test with >= below admits the same number of levels as the reader's test with >. On false,
// out may end in the middle of an element and must be thrown away.
bool writeValue(std::string& out, const Value& v, int depth, std::string* error) {
  // What the reader would refuse is not written.
  if (depth >= plist_max_depth) {
    if (error) *error = xmlNestingTooDeep();
    return false;
  }
  const std::string tabs(static_cast<size_t>(depth), '\t');
  out += tabs;
  switch (v.kind()) {
    case Value::Kind::String:
      out += "<string>";
      if (!escapeInto(out, *v.asString(), error)) return false;
      out += "</string>\n";
      return true;
    case Value::Kind::Integer:
      out += "<integer>" + v.asInteger()->toString() + "</integer>\n";
      return true;
    case Value::Kind::Real:
      out += "<real>" + detail::realText(*v.asReal()) + "</real>\n";
      return true;
    case Value::Kind::Boolean:
      out += *v.asBool() ? "<true/>\n" : "<false/>\n";
      return true;
    case Value::Kind::Date: {
      // An empty result means that the format cannot express the date, so the write fails instead
      // of putting out a date the reader would refuse.
      const auto text = detail::formatIso8601(*v.asDate());
      if (!text) {
        if (error) *error = "date outside the years 1 to 9999";
        return false;
      }
      out += "<date>" + *text + "</date>\n";
      return true;
    }
    case Value::Kind::Data:
      out += "<data>" + detail::base64Encode(*v.asData()) + "</data>\n";
      return true;
    case Value::Kind::Array:
      if (v.asArray()->empty()) {
        out += "<array/>\n";
        return true;
      }
      out += "<array>\n";
      for (const auto& item : *v.asArray())
        if (!writeValue(out, item, depth + 1, error)) return false;
      out += tabs + "</array>\n";
      return true;
    case Value::Kind::Dictionary:
      if (v.asDictionary()->empty()) {
        out += "<dict/>\n";
        return true;
      }
      out += "<dict>\n";
      for (const auto& [key, item] : *v.asDictionary()) {
        // The key is indented by one tab more than the dictionary, the same as its value, which is
        // written at depth + 1.
        out += tabs + "\t<key>";
        if (!escapeInto(out, key, error)) return false;
        out += "</key>\n";
        if (!writeValue(out, item, depth + 1, error)) return false;
      }
      out += tabs + "</dict>\n";
      return true;
  }
  // Reached only when the kind matches no case above; error is left as it was.
  return false;
}

}  // namespace

// Parses under the bounds above and then converts the tree. The result carries a value on success,
// and otherwise an error text.
PlistResult readXmlPlist(std::string_view bytes) {
  PlistResult result;
  result.format = PlistFormat::Xml;
  // libxml2 takes the size as an int, so a larger one would not survive the cast below.
  if (bytes.size() > static_cast<size_t>(INT32_MAX)) {
    result.error = "XML property list too large";
    return result;
  }
  const detail::XmlCalls* xml = detail::xmlCalls();
  // The handlers and XmlReader use the table without testing it; they rely on this check having
  // passed first.
  if (!xml) {
    result.error = "XML: libxml2 could not be loaded";
    return result;
  }
  // The context is kept after the parse, because wellFormed and lastError are read from it. Both
  // owners free through the loaded table, on every return.
  std::unique_ptr<xmlParserCtxt, decltype(xml->freeParserCtxt)> ctxt(xml->newParserCtxt(),
                                                                     xml->freeParserCtxt);
  if (!ctxt) {
    result.error = "out of memory";
    return result;
  }
  // No XML_PARSE_DTDLOAD or XML_PARSE_NOENT: the DTD is never fetched, entities
  // are never expanded from outside. XML_PARSE_HUGE with the bounds above.
  ParseBounds bounds;
  ctxt->_private = &bounds;
  // Only these three handlers are replaced. The first two forward to the libxml2 functions that
  // build the tree, and all of them must be in place before the parse.
  ctxt->sax->startElementNs = boundedStartElement;
  ctxt->sax->endElementNs = boundedEndElement;
  ctxt->sax->entityDecl = refusedEntityDecl;
  // NONET forbids network access. NOERROR and NOWARNING keep libxml2 from printing messages; the
  // text is taken from lastError instead.
  const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_HUGE;
  std::unique_ptr<xmlDoc, decltype(xml->freeDoc)> doc(
      xml->ctxtReadMemory(ctxt.get(), bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
                          options),
      xml->freeDoc);
  // Looked at before the parser's own state, so that a halted parse is reported with the handlers'
  // reason and not with what libxml2 says about the halt.
  if (!bounds.error.empty()) {
    result.error = std::move(bounds.error);
    if (bounds.line > 0) result.error += " (line " + std::to_string(bounds.line) + ")";
    return result;
  }
  if (!doc || !ctxt->wellFormed) {
    const xmlError* e = &ctxt->lastError;
    const std::span start(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    result.error = "XML: " + xmlErrorText(e, start, "malformed XML");
    if (e->line > 0) result.error += " (line " + std::to_string(e->line) + ")";
    return result;
  }
  XmlReader reader;
  result.value = reader.readDocument(doc.get());
  if (!result.value) result.error = std::move(reader.error);
  return result;
}

std::optional<std::string> writeXmlPlist(const Value& value, std::string* error) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\">\n";
  // On failure the partly written text is dropped and only the error goes back.
  if (!writeValue(out, value, 0, error)) return std::nullopt;
  out += "</plist>\n";
  return out;
}

}  // namespace orvel
