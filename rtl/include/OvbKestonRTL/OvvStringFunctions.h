// Free functions over the library's strings.
#pragma once

#include <OvbKestonRTL/COvvStringData.h>
#include <OvbKestonRTL/OvvExport.h>

#include <vector>

// Free functions over strings. Results are new UTF-8 strings unless a function gives an
// argument back unchanged (sharing its value); "no result" is a string without a value.
// Positions and counts are UTF-16 units for the searches, OvvStringDataInc and the
// comparisons; the comparisons answer -1, 0 or 1.

OVV_EXPORT COvvStringData OvvStringDataCat(const COvvStringData& a, const COvvStringData& b);
// The tail of `text` from the first (last) occurrence of `find`; literal.
OVV_EXPORT COvvStringData OvvStringDataStr(const COvvStringData& text, const COvvStringData& find);
OVV_EXPORT COvvStringData OvvStringDataStrNoCase(const COvvStringData& text, const COvvStringData& find);
OVV_EXPORT COvvStringData OvvStringDataStrReverse(const COvvStringData& text, const COvvStringData& find);
// The same by comparing UTF-8 bytes; a `find` as long as `text` is never found.
OVV_EXPORT COvvStringData OvvStringDataStrReverseIgnoreEncode(const COvvStringData& text,
                                                              const COvvStringData& find);
// `text` without its first `n` characters; no result when `n` is beyond its end.
OVV_EXPORT COvvStringData OvvStringDataInc(const COvvStringData& text, unsigned int n);
OVV_EXPORT COvvStringData OvvStringDataLower(const COvvStringData& text);
OVV_EXPORT COvvStringData OvvStringDataUpper(const COvvStringData& text);

OVV_EXPORT int OvvStringDataCmp(const COvvStringData& a, const COvvStringData& b);
OVV_EXPORT int OvvStringDataCmpi(const COvvStringData& a, const COvvStringData& b);
// The first `n` characters of `a` against the whole of `b`.
OVV_EXPORT int OvvStringDataCmpn(const COvvStringData& a, const COvvStringData& b, unsigned int n);
// The first `n` characters of each, ignoring case.
OVV_EXPORT int OvvStringDataCmpni(const COvvStringData& a, const COvvStringData& b, unsigned int n);
// Byte-level comparison of the UTF-8 forms, folding A-Z and the Latin-1 capitals only.
OVV_EXPORT int OvvStringDataCmpiIgnoreEncode(const COvvStringData& a, const COvvStringData& b);

// Replaces every occurrence of `find`, searching the new text again from its start; when
// `replacement` itself holds `find`, the search goes on after each inserted replacement.
// A text that would grow past 16 times its size (at least 1 MiB) or take over a million
// passes comes back unchanged.
OVV_EXPORT COvvStringData OvvStringDataReplace(const COvvStringData& text, const COvvStringData& find,
                                               const COvvStringData& replacement);
// The non-empty pieces between occurrences of `separator`; none when it does not occur.
OVV_EXPORT void OvvStringDataSplit(const COvvStringData& text, const COvvStringData& separator,
                                   std::vector<COvvStringData>* pieces);

namespace OvvString {
// Removes the longest runs made only of characters of the set `chars` at the start and/or end.
OVV_EXPORT COvvStringData Trim(const COvvStringData& text, const COvvStringData& chars, bool left,
                               bool right);
}  // namespace OvvString

OVV_EXPORT COvvStringData OvvStringDataTrim(const COvvStringData& text, const COvvStringData& chars);
OVV_EXPORT COvvStringData OvvStringDataTrimLeft(const COvvStringData& text, const COvvStringData& chars);
OVV_EXPORT COvvStringData OvvStringDataTrimRight(const COvvStringData& text, const COvvStringData& chars);

// printf-style formatting of the format's UTF-8 text; the whole output is kept.
OVV_EXPORT COvvStringData OvvStringDataFormat(const COvvStringData* format, ...);
