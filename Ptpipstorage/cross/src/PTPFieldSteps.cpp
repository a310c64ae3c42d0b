/*
 * Reads dataset fields one after another and explains the first failure in words. Each step does
 * nothing once m_status is not 0, which is what lets callers chain them without checks in between.
 * A step notes its start position, reads through the shared PTPDataReader, and on failure looks at
 * the raw bytes from that start to find out why.
 */
#include "PTPFieldSteps.h"

namespace storage {

namespace {

// Overloads let the Number template pick the read, and so the width, from the type of the member.
int32_t ReadNumber(PTPDataReader& reader, uint8_t& value) { return reader.ReadU8(value); }
int32_t ReadNumber(PTPDataReader& reader, uint16_t& value) { return reader.ReadU16(value); }
int32_t ReadNumber(PTPDataReader& reader, uint32_t& value) { return reader.ReadU32(value); }
int32_t ReadNumber(PTPDataReader& reader, uint64_t& value) { return reader.ReadU64(value); }

// Built from single bytes, so neither alignment nor the host's byte order matters: 02 01 00 00
// gives 258. The casts come before the shifts to keep the top byte out of the sign bit of an int.
uint32_t U32At(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

void PTPFieldSteps::Fail(int32_t status, const char* field, uint32_t at, const FNString& why) {
    // The status is set even when no text is wanted, because it is what stops the later steps.
    m_status = status;
    if (!m_problem) return;
    m_problem->Format("field %s at byte %u of %llu: %s", field, at,
                      static_cast<unsigned long long>(m_buffer.GetSize()), why.Text());
}

template <typename T>
PTPFieldSteps& PTPFieldSteps::Number(const char* field, T& value) {
    if (m_status != 0) return *this;
    uint32_t at = m_reader.Position();
    if (int32_t status = ReadNumber(m_reader, value)) {
        FNString why;
        // With 24 bytes of storage info, FreeSpaceInImages starts at byte 22 and the text says it
        // needs 4 bytes with 2 left.
        why.Format("needs %u bytes, %llu left", unsigned(sizeof(T)),
                   static_cast<unsigned long long>(Left(at)));
        Fail(status, field, at, why);
    }
    return *this;
}

PTPFieldSteps& PTPFieldSteps::Then(const char* field, uint8_t& value) { return Number(field, value); }
PTPFieldSteps& PTPFieldSteps::Then(const char* field, uint16_t& value) { return Number(field, value); }
PTPFieldSteps& PTPFieldSteps::Then(const char* field, uint32_t& value) { return Number(field, value); }
PTPFieldSteps& PTPFieldSteps::Then(const char* field, uint64_t& value) { return Number(field, value); }

PTPFieldSteps& PTPFieldSteps::Then(const char* field, std::vector<uint16_t>& values) {
    if (m_status != 0) return *this;
    // Taken before the read because a failed array read leaves the position behind the elements it
    // got.
    uint32_t at = m_reader.Position();
    if (int32_t status = m_reader.ReadArrayU16(values)) {
        FNString why;
        // Only with 4 bytes present can the count be read again from the buffer. A count of 5
        // followed by 6 bytes reads three elements, fails on the fourth and reports the count of
        // 5.
        if (Left(at) < 4)
            why.Format("its count needs 4 bytes, %llu left", static_cast<unsigned long long>(Left(at)));
        else
            why.Format("a count of %u elements of 2 bytes runs past the data",
                       U32At(m_buffer.GetData() + at));
        Fail(status, field, at, why);
    }
    return *this;
}

PTPFieldSteps& PTPFieldSteps::Then(const char* field, FNWideString& value) {
    if (m_status != 0) return *this;
    uint32_t at = m_reader.Position();
    if (int32_t status = m_reader.ReadString(value)) {
        FNString why;
        // Must come first: the branch below reads the byte at this position.
        if (Left(at) < 1) {
            why.Assign("no count byte left");
        } else {
            unsigned count = m_buffer.GetData()[at];
            // One count byte plus two per unit: a count of 4 needs 9 bytes. If they are all there,
            // the read failed because the last unit was not zero.
            if (1 + 2 * uint64_t(count) > Left(at))
                why.Format("a string of %u units needs %u bytes, %llu left", count, 1 + 2 * count,
                           static_cast<unsigned long long>(Left(at)));
            else
                why.Format("a string of %u units without its terminating zero unit", count);
        }
        Fail(status, field, at, why);
    }
    return *this;
}

}  // namespace storage
