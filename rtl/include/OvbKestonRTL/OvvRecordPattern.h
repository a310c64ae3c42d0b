// The declarations of the value records' special members.
#pragma once

// The special members of the library's value records. A record holds plain numbers, flags,
// strings, paths, times, containers, buffers and other records; its default constructor
// gives zero, false and empty members unless the record names another default, and copies
// are member by member (containers and buffers with elements of their own).

// Created, copied, assigned and destroyed.
#define OVV_COPYABLE_RECORD(Name)       \
    Name();                             \
    Name(const Name& other);            \
    Name& operator=(const Name& other); \
    ~Name()

// Created and destroyed only.
#define OVV_FIXED_RECORD(Name)             \
    Name();                                \
    Name(const Name&) = delete;            \
    Name& operator=(const Name&) = delete; \
    ~Name()
