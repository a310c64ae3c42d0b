// The mark of OvbKestonRTL's exported interface.
#pragma once

// OvbKestonRTL is built with hidden visibility; only what carries this mark is its interface.
#define OVV_EXPORT __attribute__((visibility("default")))
