/*
 * Pulls a feed through libxml2's reader without keeping the whole tree. StreamFeed rewinds the
 * file and sets up the reader and its error handling, Read checks the root and its namespace, and
 * TakeParts feeds each child of the root to a FeedRecords. Only when the input ends well-formed
 * are the records moved into a new FeedContent, so a late error yields no partial feed.
 */
#include "FeedStream.h"

#include <libxml/xmlreader.h>

#include <cstring>
#include <string>

#include "FeedRecords.h"
#include "RefusedEntities.h"
#include "orvel/log.h"

namespace Q7R3RSSLib {
namespace {

struct FreeReader {
    void operator()(xmlTextReaderPtr reader) const { xmlFreeTextReader(reader); }
};
using Reader = std::unique_ptr<xmlTextReader, FreeReader>;

bool Is(const xmlChar* text, const char* expected) {
    return text != nullptr && std::strcmp(reinterpret_cast<const char*>(text), expected) == 0;
}

// Reads on from the root element; 0 at a well-formed end.
int TakeParts(xmlTextReaderPtr reader, FeedRecords& records) {
    int status = xmlTextReaderRead(reader);
    while (status == 1) {
        const int depth = xmlTextReaderDepth(reader);
        const int type = xmlTextReaderNodeType(reader);
        if (depth == 1 && type == XML_READER_TYPE_ELEMENT) {
            // Reads the element's whole subtree into memory; null means that failed, and -1 makes
            // Read refuse the feed.
            const xmlNode* part = xmlTextReaderExpand(reader);
            if (part == nullptr) return -1;
            records.Take(part);
            // Next skips the subtree and already stands on the following node, hence the
            // `continue`: another Read here would pass over a sibling.
            status = xmlTextReaderNext(reader);  // frees the part
            continue;
        }
        // Deeper comments came with their part; those after the root follow it.
        if (type == XML_READER_TYPE_COMMENT && depth <= 1) records.Take(xmlTextReaderCurrentNode(reader));
        status = xmlTextReaderRead(reader);
    }
    return status;
}

std::unique_ptr<FeedContent> Read(xmlTextReaderPtr reader, const std::string& name, bool& isFeed,
                                  const FirstError& first) {
    int status = xmlTextReaderRead(reader);
    while (status == 1 && xmlTextReaderNodeType(reader) != XML_READER_TYPE_ELEMENT) {
        status = xmlTextReaderRead(reader);
    }
    // The name is compared with its prefix as written, so a root bound to the same namespace under
    // another prefix is not taken as a feed.
    if (status != 1 || !Is(xmlTextReaderConstName(reader), "rdf:RDF")) return nullptr;
    isFeed = true;
    xmlChar* space = xmlTextReaderGetAttribute(reader, reinterpret_cast<const xmlChar*>("xmlns"));
    // A root without a default namespace gives null here, which counts as not 1.0: its comments
    // are still kept, but no channel or items.
    const bool version10 = Is(space, kRss10Namespace);
    xmlFree(space);
    FeedRecords records(version10);
    if (TakeParts(reader, records) != 0) {
        orvel::logLine(orvel::LogLevel::Warning, "OvRSSLib: " + name + ": not parsed: " +
                                                     (first.seen ? first.message : "not well-formed"));
        return nullptr;
    }
    auto content = std::make_unique<FeedContent>();
    Q7R3String version(version10 ? "1.0" : "");
    content->SetVersion(version);
    records.MoveInto(*content);
    return content;
}

}  // namespace

std::unique_ptr<FeedContent> StreamFeed(BoundedFile& file, const std::string& name, bool& isFeed) {
    isFeed = false;
    if (!RewindBounded(file)) return nullptr;
    const Reader reader(xmlReaderForIO(ReadBounded, nullptr, &file, name.c_str(), nullptr, kParseOptions));
    if (reader == nullptr) return nullptr;
    FirstError first;
    first.file = &file;
    const RefusingExternalEntities refusing;
    // In force while Read parses; locals are destroyed in reverse order, so this goes before
    // `first`, which it was given, and before the reader.
    const KeepingFirstError keeping(first);
    return Read(reader.get(), name, isFeed, first);
}

}  // namespace Q7R3RSSLib
