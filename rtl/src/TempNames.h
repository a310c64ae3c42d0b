// The counter behind temporary names.
#pragma once

namespace ovv {

// The library-wide counter of temporary names: every candidate tried by any caller takes
// the next value.
unsigned int NextTempNameNumber();
void SetTempNameCounterForTesting(unsigned int value);
unsigned int TempNameCounterForTesting();

}  // namespace ovv
