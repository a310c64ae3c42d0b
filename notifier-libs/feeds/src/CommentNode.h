// The tree builder's comment handler, less its slow measure of the text.
#pragma once

#include <libxml/parser.h>

namespace Q7R3RSSLib {

// An xmlSAXHandler comment callback for a parser building a tree: the comment node it adds is
// the one libxml2's own handler adds, in the same place. libxml2's measures the text a byte at
// a time before it copies it, which for a comment of megabytes costs half as much as its parse;
// this one measures it with the C library. A comment that cannot be kept stops the parse, which
// then fails, rather than leaving the comment out of a tree that looks whole.
void AddCommentToTree(void* parser, const xmlChar* text);

}  // namespace Q7R3RSSLib
