// Reads an RSS 1.0 feed (a document whose root is rdf:RDF) with libxml2's text reader and builds
// its records part by part: each child of the root is expanded, taken and freed before the next
// is read, so no whole tree is kept and a large feed needs little more than its records.
#pragma once

#include <memory>
#include <string>

#include "OvRSSLib/Q7R3Content.h"
#include "XmlInput.h"

namespace Q7R3RSSLib {

// The feed's records, read from `file` (opened from `name`) from its start, or null. `isFeed`
// tells whether the root was rdf:RDF: a null content with `isFeed` set is a feed that was refused
// (and logged); without it the document is something else, or could not be read up to its root.
std::unique_ptr<FeedContent> StreamFeed(BoundedFile& file, const std::string& name, bool& isFeed);

}  // namespace Q7R3RSSLib
