// The runtime library's shared string in its three encodings.
#pragma once

#include <OvbKestonRTL/OvvExport.h>

namespace orvel {
class Value;  // the platform's string value (orvel/value.h) stands for the system's string object
}

// The library's string: one text held in up to three forms — the process's system
// encoding, UTF-8 and UTF-16 (native byte order) — each built on first request and kept.
// Copies share one value through a chain of sharers; setting text gives the string a new
// value and leaves the other sharers the old one. A string and all its sharers are used
// by one thread at a time (the const operations add forms to the shared value).
class OVV_EXPORT COvvStringData {
public:
    class OVV_EXPORT COvvStringValue {
    public:
        // Primary form: the one in which the text was set.
        enum Kind : unsigned int { kNone = 0, kSystemEncoding = 1, kUtf8 = 2, kUnicode = 3 };

        COvvStringValue();
        ~COvvStringValue();
        COvvStringValue(const COvvStringValue&) = delete;
        COvvStringValue& operator=(const COvvStringValue&) = delete;

        void Clear();
        // For a fresh value: 4104 for a null text (nothing changes), else 0.
        unsigned int InitWithSystemEncoding(const char* text);
        unsigned int InitWithUtf8(const char* text);
        unsigned int InitWithUnicode(const unsigned short* text);

        unsigned int GetLengthByteSystemEncoding();
        const char* GetPtrSystemEncoding();
        unsigned int GetLengthByteUnicode();
        const unsigned short* GetPtrUnicode();
        unsigned int GetLengthByteUtf8();
        const char* GetPtrUtf8();
        unsigned int GetLengthChar() const;
        bool HasValueSystemEncoding() const;
        bool HasValueUnicode() const;
        bool HasValueUtf8() const;
        bool IsEmpty() const;

        Kind GetKind() const { return m_kind; }

    private:
        void TakeKindIfNone(Kind kind);

        Kind m_kind;
        char* m_system;
        char* m_utf8;
        unsigned short* m_unicode;
    };

    COvvStringData();
    COvvStringData(const COvvStringData& other);
    ~COvvStringData();
    COvvStringData& operator=(const COvvStringData& other);

    void Clear();
    // 0, or 4104 for a null text (the string then has an empty value of kind 0).
    unsigned int InitWithSystemEncoding(const char* text);
    unsigned int InitWithUtf8(const char* text);
    unsigned int InitWithUnicode(const unsigned short* text);
    // Sets the text of a string value as UTF-8 (a string that is no valid UTF-8
    // gives the empty text). 4104 for a null pointer or a value that is no
    // string; the string then has no value.
    unsigned int InitWithCFString(const orvel::Value* text);
    // A new string value of the UTF-8 form; the empty string when that form
    // is no valid UTF-8.
    orvel::Value CreateCopyCFString() const;

    // Never null: a string without a value first gets an empty one.
    const char* GetPtrSystemEncoding() const;
    const char* GetPtrUtf8() const;
    const unsigned short* GetPtrUnicode() const;
    // Bytes of the form without its terminator; 0 without a value.
    unsigned int GetLengthByteSystemEncoding() const;
    unsigned int GetLengthByteUtf8() const;
    unsigned int GetLengthByteUnicode() const;
    unsigned int GetLengthChar() const;
    bool HasValueSystemEncoding() const;
    bool HasValueUtf8() const;
    bool HasValueUnicode() const;
    bool IsEmpty() const;

    // `count` UTF-8 characters from character `start`; no result when nothing is taken.
    COvvStringData Mid(unsigned int start, unsigned int count) const;

private:
    COvvStringValue& Value() const;
    void Join(const COvvStringData& source);
    void Leave();
    void AttachNewValue();

    mutable COvvStringData* m_previous;
    mutable COvvStringData* m_next;
    mutable COvvStringValue* m_value;
};
