// The identifiers of the wizard's pages, made from the page table Pages.def.
#pragma once

namespace lumetra::pages {

#define LUMETRA_PAGE(name, identifier, page) inline constexpr int k##name = identifier;
#include "Pages.def"
#undef LUMETRA_PAGE

namespace detail {
#define LUMETRA_PAGE(name, identifier, page) identifier,
inline constexpr int kAll[] = {
#include "Pages.def"
};
#undef LUMETRA_PAGE

constexpr bool allDiffer() {
    for (const int a : kAll) {
        int seen = 0;
        for (const int b : kAll) seen += a == b;
        if (seen != 1) return false;
    }
    return true;
}
}  // namespace detail
// Two pages under one identifier would leave one of them unreachable.
static_assert(detail::allDiffer(), "two pages of Pages.def share an identifier");

}  // namespace lumetra::pages
