// The seam of the system version query, for tests of the older roads.
#pragma once

#include <cstdint>

namespace borrin {

// What the query answers from now on (0: it fails); the kept version is forgotten.
void SetGestaltAnswerForTesting(std::int32_t answer);
// How often the query was asked since the answer was last set.
int GestaltQueriesForTesting();

}  // namespace borrin
