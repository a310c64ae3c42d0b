// Reads a dataset's fields in wire order, stopping at the first failure, and
// says which field failed and why (the camera's data is outside input, so a
// refused dataset must be explainable from the log).
#pragma once

#include "PTPBuffer.h"

#include <cstdint>
#include <vector>

namespace storage {

class PTPFieldSteps {
public:
    // `problem`, when given, receives the description of a failure.
    PTPFieldSteps(const PTPBuffer& buffer, FNString* problem)
        : m_buffer(buffer), m_reader(buffer), m_problem(problem) {}

    PTPFieldSteps& Then(const char* field, uint8_t& value);
    PTPFieldSteps& Then(const char* field, uint16_t& value);
    PTPFieldSteps& Then(const char* field, uint32_t& value);
    PTPFieldSteps& Then(const char* field, uint64_t& value);
    PTPFieldSteps& Then(const char* field, std::vector<uint16_t>& values);
    PTPFieldSteps& Then(const char* field, FNWideString& value);

    int32_t Status() const { return m_status; }

private:
    template <typename T>
    PTPFieldSteps& Number(const char* field, T& value);
    uint64_t Left(uint32_t at) const { return m_buffer.GetSize() > at ? m_buffer.GetSize() - at : 0; }
    void Fail(int32_t status, const char* field, uint32_t at, const FNString& why);

    const PTPBuffer& m_buffer;
    PTPDataReader m_reader;
    FNString* m_problem;
    int32_t m_status = 0;
};

}  // namespace storage

// Field name and field, for PTPFieldSteps::Then.
#define PTP_FIELD(field) #field, field
