// The mark of libMeridor11's exported interface.
#pragma once

// libMeridor11 is built with hidden visibility; only what carries this mark is its interface.
#define MERIDOR_EXPORT __attribute__((visibility("default")))
