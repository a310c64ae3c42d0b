// Out-of-line special members of the value records.
#pragma once

// Out-of-line definitions of the special members that OVV_COPYABLE_RECORD and
// OVV_FIXED_RECORD declare, so that the library exports them. `Scope` is the record's
// qualified name, `Name` its own.
#define OVV_DEFINE_COPYABLE_RECORD_IN(Scope, Name)         \
    Scope::Name() = default;                               \
    Scope::Name(const Scope& other) = default;             \
    Scope& Scope::operator=(const Scope& other) = default; \
    Scope::~Name() = default

#define OVV_DEFINE_COPYABLE_RECORD(Name) OVV_DEFINE_COPYABLE_RECORD_IN(Name, Name)

#define OVV_DEFINE_FIXED_RECORD(Name) \
    Name::Name() = default;           \
    Name::~Name() = default
