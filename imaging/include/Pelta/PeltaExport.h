// The mark of libPelta10's exported interface.
#pragma once

// libPelta10 is built with hidden visibility; only what carries this mark is its interface.
#define PELTA_EXPORT __attribute__((visibility("default")))
