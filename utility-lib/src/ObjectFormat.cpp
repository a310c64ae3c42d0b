/*
 * Formats a va_list by printf rules into a string, with extra directives for orvel values and
 * UTF-16 text. The work is split in passes because a va_list reads only forwards and needs each
 * type in advance, while a format may name its arguments in any order. Parse cuts the format into
 * directives and notes the argument kind at each position, Read then collects the values in
 * position order, and Render prints them one directive at a time, mostly through snprintf. A
 * failure in any pass makes the whole result empty, not partial. FormatWritesCount is a separate
 * scan that shares nothing with these passes.
 */
#include "ObjectFormat.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <vector>

#include <orvel/text.h>
#include <orvel/value.h>

namespace borrin {

namespace {

// Positions past this many arguments are refused, as glibc bounds its own (NL_ARGMAX).
constexpr int kMaxArguments = 128;

// What a directive reads from the list.
enum class ArgumentKind {
    Int,
    Long,
    LongLong,
    Difference,
    Unsigned,
    UnsignedLong,
    UnsignedLongLong,
    Size,
    WideCharacter,
    Double,
    LongDouble,
    Text,
    WideText,
    Pointer,
    Object,
    Units,  // %S: UTF-16 units up to a zero unit
};

// Read fills one value field, the one that suits the kind, and leaves the others at their
// defaults. Signed kinds go to integer, unsigned kinds and wide characters to unsignedInteger, and
// every pointer kind to pointer.
struct Argument {
    ArgumentKind kind = ArgumentKind::Int;
    long long integer = 0;
    unsigned long long unsignedInteger = 0;
    double real = 0;
    long double longReal = 0;
    const void* pointer = nullptr;
};

// A width or precision: absent, written out, or read from the list (a star).
struct Count {
    // Written digits stay as text, because Render pastes them back into the spec it hands to
    // snprintf.
    enum class From { None, Written, List } from = From::None;
    std::string written;
    int argument = 0;  // 1-based
};

// One piece of the output: literal text, then at most one directive. Text after the last directive
// gets a piece of its own with present left false, and then the fields below literal mean nothing.
struct Directive {
    std::string literal;  // the text before it
    bool present = false;
    std::string flags;
    Count width, precision;
    std::string length;
    char conversion = 0;
    int argument = 0;  // 1-based
};

// The kind a conversion with its length modifier reads; nothing for one not taken.
std::optional<ArgumentKind> KindOf(char conversion, const std::string& length) {
    // A char or short passed through "..." is promoted to int, so h and hh read the same kind as
    // no modifier. The modifier still reaches snprintf, which narrows the value.
    const bool plain = length.empty() || length == "h" || length == "hh";
    switch (conversion) {
        case 'd':
        case 'i':
            if (plain) return ArgumentKind::Int;
            if (length == "l") return ArgumentKind::Long;
            if (length == "ll" || length == "q" || length == "j") return ArgumentKind::LongLong;
            if (length == "z" || length == "t") return ArgumentKind::Difference;
            return std::nullopt;
        case 'u':
        case 'o':
        case 'x':
        case 'X':
            if (plain) return ArgumentKind::Unsigned;
            if (length == "l") return ArgumentKind::UnsignedLong;
            if (length == "ll" || length == "q" || length == "j") return ArgumentKind::UnsignedLongLong;
            if (length == "z" || length == "t") return ArgumentKind::Size;
            return std::nullopt;
        case 'c':
            return length.empty() ? ArgumentKind::Int : ArgumentKind::WideCharacter;
        case 'C':  // a UTF-16 unit, promoted to int
            return length.empty() ? std::optional(ArgumentKind::Int) : std::nullopt;
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            return length == "L" ? ArgumentKind::LongDouble : ArgumentKind::Double;
        case 's':
            return length.empty() ? ArgumentKind::Text : ArgumentKind::WideText;
        case 'S':
            return length.empty() ? std::optional(ArgumentKind::Units) : std::nullopt;
        case 'p':
            return ArgumentKind::Pointer;
        case '@':
            return ArgumentKind::Object;
        default:  // %n and anything unknown
            return std::nullopt;
    }
}

// Digits followed by '$': the 1-based position; the pointer moves past it. Nothing (and the
// pointer stays) when the text is not one; -1 for a position out of range.
int PositionAt(const char*& p) {
    const char* q = p;
    int value = 0;
    while (*q >= '0' && *q <= '9') {
        value = value * 10 + (*q - '0');
        // Holding the value at 129 keeps a long run of digits from overflowing the int, and 129 is
        // still out of range. For 9999$ it goes 9, 99, 129, 129, and the result is -1.
        if (value > kMaxArguments) value = kMaxArguments + 1;
        ++q;
    }
    // In "%5d" the 5 has no '$' after it, so 0 comes back with the pointer unmoved and the caller
    // reads the same digit again as a width.
    if (q == p || *q != '$') return 0;
    p = q + 1;
    return value >= 1 && value <= kMaxArguments ? value : -1;
}

// The format cut into directives; nothing for a malformed one, %n, or positions mixed with
// sequential arguments. `arguments` receives each argument's kind by position.
std::optional<std::vector<Directive>> Parse(const char* format,
                                            std::vector<std::optional<ArgumentKind>>& arguments) {
    std::vector<Directive> directives;
    Directive current;
    int sequential = 0;
    bool positional = false;
    // Records the kind at a position and returns that position, or -1 when it can't be used.
    // Position 0 stands for the next argument in sequence.
    auto take = [&](int position, ArgumentKind kind) -> int {
        if (position == 0) {
            position = ++sequential;
            if (position > kMaxArguments) return -1;
        }
        // Positions skipped over get empty slots: "%3$d" alone makes three slots with the first
        // two empty, which FormatWithObjects later refuses.
        if (arguments.size() < static_cast<std::size_t>(position)) arguments.resize(position);
        auto& slot = arguments[static_cast<std::size_t>(position - 1)];
        // One argument read as two kinds cannot be read at all.
        if (slot && *slot != kind) return -1;
        // Naming a position again with the same kind is fine, so "%1$d %1$d" reads one argument
        // and prints it twice.
        slot = kind;
        return position;
    };
    for (const char* p = format; *p;) {
        if (*p != '%') {
            const char* next = std::strchr(p, '%');
            const std::size_t length = next ? static_cast<std::size_t>(next - p) : std::strlen(p);
            current.literal.append(p, length);
            p += length;
            continue;
        }
        ++p;
        if (*p == '%') {
            // A doubled percent joins the literal text and starts no directive: "50%% of %d"
            // becomes the literal "50% of " followed by one %d.
            current.literal.push_back('%');
            ++p;
            continue;
        }
        current.present = true;
        const int position = PositionAt(p);
        if (position < 0) return std::nullopt;
        while (*p && std::strchr("-+ #0'", *p)) current.flags.push_back(*p++);
        // Reads a star or a run of digits for the width and then, after a dot, for the precision.
        // Finding neither is not an error and leaves the count absent.
        const auto readCount = [&](Count& count) -> bool {
            if (*p == '*') {
                ++p;
                const int at = PositionAt(p);
                // A star must name a position exactly when its directive does: "%2$*1$d" passes,
                // while "%2$*d" and "%*1$d" are refused.
                if (at < 0 || (at > 0) != (position > 0)) return false;
                count.from = Count::From::List;
                // Stars are taken before the directive's own value, which gives printf's order: in
                // "%*.*f" the width is argument 1, the precision 2 and the number 3.
                count.argument = take(at, ArgumentKind::Int);
                return count.argument > 0;
            }
            while (*p >= '0' && *p <= '9') count.written.push_back(*p++);
            if (!count.written.empty()) count.from = Count::From::Written;
            return true;
        };
        if (!readCount(current.width)) return std::nullopt;
        if (*p == '.') {
            ++p;
            if (!readCount(current.precision)) return std::nullopt;
            // "%.f" means a precision of 0.
            if (current.precision.from == Count::From::None) {
                current.precision.from = Count::From::Written;
                current.precision.written.push_back('0');
            }
        }
        while (*p && std::strchr("hljztLq", *p)) current.length.push_back(*p++);
        current.conversion = *p;
        // The format ended inside a directive, as "%5" does. Stepping past the terminator would
        // read beyond the string.
        if (!current.conversion) return std::nullopt;
        ++p;
        const auto kind = KindOf(current.conversion, current.length);
        if (!kind) return std::nullopt;
        if (position > 0) positional = true;
        current.argument = take(position, *kind);
        if (current.argument < 0) return std::nullopt;
        directives.push_back(std::move(current));
        // The moved-from object has unspecified contents, so it is replaced before the next
        // literal is gathered in it.
        current = Directive{};
    }
    if (!current.literal.empty()) directives.push_back(std::move(current));
    // Mixing can only be judged once the whole format is read, since the two styles may stand in
    // separate directives, as in "%1$d %d".
    if (positional && sequential > 0) return std::nullopt;
    return directives;
}

// The list comes by reference so that each call goes on from where the last one stopped. The type
// given to va_arg must be the promoted type the caller passed, or this value and those after it
// are misread.
Argument Read(ArgumentKind kind, va_list& list) {
    Argument argument;
    argument.kind = kind;
    switch (kind) {
        case ArgumentKind::Int:
            argument.integer = va_arg(list, int);
            break;
        case ArgumentKind::Long:
            argument.integer = va_arg(list, long);
            break;
        case ArgumentKind::LongLong:
            argument.integer = va_arg(list, long long);
            break;
        case ArgumentKind::Difference:
            argument.integer = va_arg(list, std::ptrdiff_t);
            break;
        case ArgumentKind::Unsigned:
            argument.unsignedInteger = va_arg(list, unsigned);
            break;
        case ArgumentKind::UnsignedLong:
            argument.unsignedInteger = va_arg(list, unsigned long);
            break;
        case ArgumentKind::UnsignedLongLong:
            argument.unsignedInteger = va_arg(list, unsigned long long);
            break;
        case ArgumentKind::Size:
            argument.unsignedInteger = va_arg(list, std::size_t);
            break;
        case ArgumentKind::WideCharacter:
            argument.unsignedInteger = va_arg(list, std::wint_t);
            break;
        case ArgumentKind::Double:
            argument.real = va_arg(list, double);
            break;
        case ArgumentKind::LongDouble:
            argument.longReal = va_arg(list, long double);
            break;
        case ArgumentKind::Text:
        case ArgumentKind::WideText:
        case ArgumentKind::Pointer:
        case ArgumentKind::Object:
        case ArgumentKind::Units:
            // The pointer kinds share one read. Render casts the pointer back to its real type by
            // conversion or kind.
            argument.pointer = va_arg(list, const void*);
            break;
    }
    return argument;
}

// Prints one value through snprintf and appends the result. The value's type must match the
// conversion in spec, and counts must hold one int for each star in it, width before precision.
template <class T>
bool Append(std::string& out, const std::string& spec, const std::vector<int>& counts, T value) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // Kept as a lambda because it may run twice with the same arguments, first into the stack
    // buffer and then into one of the exact size.
    const auto print = [&](char* buffer, std::size_t size) {
        switch (counts.size()) {
            case 0:
                return std::snprintf(buffer, size, spec.c_str(), value);
            case 1:
                return std::snprintf(buffer, size, spec.c_str(), counts[0], value);
            default:
                return std::snprintf(buffer, size, spec.c_str(), counts[0], counts[1], value);
        }
    };
#pragma GCC diagnostic pop
    char buffer[512];
    const int needed = print(buffer, sizeof buffer);
    if (needed < 0) return false;
    // snprintf returns the full length without the terminator, so a result equal to the buffer
    // size was cut: 511 bytes fit here, and 512 take the path below.
    if (static_cast<std::size_t>(needed) < sizeof buffer) {
        out.append(buffer, static_cast<std::size_t>(needed));
        return true;
    }
    // The extra byte is for the terminator snprintf writes; it is not appended to the output.
    std::string large(static_cast<std::size_t>(needed) + 1, '\0');
    print(large.data(), large.size());
    out.append(large.data(), static_cast<std::size_t>(needed));
    return true;
}

// %S: the units up to a zero unit (at most `limit` of them), a pair never split.
std::string UnitsText(const char16_t* units, std::optional<std::size_t> limit) {
    std::u16string_view view;
    if (limit) {
        // The limit is tested before the unit is read, so a run with no zero unit is never read
        // past its limit.
        std::size_t length = 0;
        while (length < *limit && units[length]) ++length;
        view = std::u16string_view(units, length);
    } else {
        view = std::u16string_view(units);
    }
    // A high surrogate in the last place allowed by the limit would lose its other half, so it is
    // dropped. A limit of 1 on a surrogate pair therefore gives empty text.
    if (!view.empty() && view.size() == limit && view.back() >= 0xD800 && view.back() <= 0xDBFF)
        view.remove_suffix(1);
    return orvel::text::utf16ToUtf8Lossy(view);
}

// Text in the directive's flags and width.
bool AppendText(std::string& out, const Directive& directive, const std::vector<int>& counts,
                const std::string& text) {
    // The precision is left out of this spec: for %S it has already cut the text by units, and
    // snprintf would count it again in bytes.
    std::string spec = "%" + directive.flags;
    std::vector<int> width;
    if (directive.width.from == Count::From::List) {
        spec += '*';
        // Render pushes the width before the precision, so a star width is the first count.
        width.push_back(counts.front());
    } else {
        spec += directive.width.written;
    }
    return Append(out, spec + "s", width, text.c_str());
}

// Rebuilds a spec without positions, as the values are already collected. With 8 as argument 1,
// "%2$*1$d" becomes "%*d" with counts holding 8, followed by the value of argument 2.
bool Render(std::string& out, const Directive& directive, const std::vector<Argument>& arguments) {
    const Argument& value = arguments[static_cast<std::size_t>(directive.argument - 1)];
    std::vector<int> counts;
    std::string spec = "%" + directive.flags;
    for (const Count* count : {&directive.width, &directive.precision}) {
        // The dot is written only for a precision that is present, because a bare dot would mean a
        // precision of 0.
        if (count == &directive.precision && count->from != Count::From::None) spec += '.';
        if (count->from == Count::From::Written) spec += count->written;
        if (count->from == Count::From::List) {
            spec += '*';
            counts.push_back(
                static_cast<int>(arguments[static_cast<std::size_t>(count->argument - 1)].integer));
        }
    }
    switch (directive.conversion) {
        case '@': {
            // Flags, width and precision have no effect on an object; its text is appended as it
            // is.
            const auto* object = static_cast<const orvel::Value*>(value.pointer);
            // A string prints as its text, as the object formatters always did.
            if (!object) {
                out += "(null)";
            } else {
                out += object->kind() == orvel::Value::Kind::String ? *object->asString()
                                                                    : object->description();
            }
            return true;
        }
        case 'C': {
            // The unit was promoted to int on its way through the list and is narrowed back here.
            const char16_t unit = static_cast<char16_t>(value.integer);
            return AppendText(out, directive, counts,
                              orvel::text::utf16ToUtf8Lossy(std::u16string_view(&unit, 1)));
        }
        case 'S': {
            if (!value.pointer) {
                out += "(null)";
                return true;
            }
            // The precision counts units here.
            std::optional<std::size_t> limit;
            if (directive.precision.from == Count::From::Written) {
                limit = std::strtoul(directive.precision.written.c_str(), nullptr, 10);
            } else if (directive.precision.from == Count::From::List && counts.back() >= 0) {
                // The precision is pushed last, so it is the final count. A negative star
                // precision counts as absent, as in printf, and leaves the text unlimited.
                limit = static_cast<std::size_t>(counts.back());
            }
            return AppendText(out, directive, counts,
                              UnitsText(static_cast<const char16_t*>(value.pointer), limit));
        }
        default:
            break;
    }
    // The length modifier goes back in so that the spec agrees with the type each case below casts
    // to.
    spec += directive.length;
    spec += directive.conversion;
    switch (value.kind) {
        case ArgumentKind::Int:
            return Append(out, spec, counts, static_cast<int>(value.integer));
        case ArgumentKind::Long:
            return Append(out, spec, counts, static_cast<long>(value.integer));
        case ArgumentKind::LongLong:
            return Append(out, spec, counts, value.integer);
        case ArgumentKind::Difference:
            return Append(out, spec, counts, static_cast<std::ptrdiff_t>(value.integer));
        case ArgumentKind::Unsigned:
            return Append(out, spec, counts, static_cast<unsigned>(value.unsignedInteger));
        case ArgumentKind::UnsignedLong:
            return Append(out, spec, counts, static_cast<unsigned long>(value.unsignedInteger));
        case ArgumentKind::UnsignedLongLong:
            return Append(out, spec, counts, value.unsignedInteger);
        case ArgumentKind::Size:
            return Append(out, spec, counts, static_cast<std::size_t>(value.unsignedInteger));
        case ArgumentKind::WideCharacter:
            return Append(out, spec, counts, static_cast<std::wint_t>(value.unsignedInteger));
        case ArgumentKind::Double:
            return Append(out, spec, counts, value.real);
        case ArgumentKind::LongDouble:
            return Append(out, spec, counts, value.longReal);
        case ArgumentKind::Text:
            return Append(out, spec, counts, static_cast<const char*>(value.pointer));
        case ArgumentKind::WideText:
            return Append(out, spec, counts, static_cast<const wchar_t*>(value.pointer));
        case ArgumentKind::Pointer:
            return Append(out, spec, counts, value.pointer);
        // These two kinds come only from %@ and %S, which have returned above.
        case ArgumentKind::Object:
        case ArgumentKind::Units:
            break;
    }
    return false;
}

}  // namespace

std::optional<std::string> FormatWithObjects(const char* format, va_list arguments) {
    if (!format) return std::nullopt;
    std::vector<std::optional<ArgumentKind>> kinds;
    const auto directives = Parse(format, kinds);
    if (!directives) return std::nullopt;
    // Every argument is read in its order, which a position may name later than another; an
    // argument no directive names has no known type, so nothing after it could be read.
    std::vector<Argument> values;
    values.reserve(kinds.size());
    // The list is read through a copy, so a caller's list is left where it was.
    va_list list;
    va_copy(list, arguments);
    for (const auto& kind : kinds) {
        // An empty slot stops the reading, and the size test below turns that into a failure. For
        // "%2$d" the first slot is empty, so no values stand against two kinds and nothing is
        // returned.
        if (!kind) break;
        values.push_back(Read(*kind, list));
    }
    va_end(list);
    if (values.size() != kinds.size()) return std::nullopt;
    std::string out;
    for (const Directive& directive : *directives) {
        out += directive.literal;
        if (directive.present && !Render(out, directive, values)) return std::nullopt;
    }
    return out;
}

// Looks only for the letter that ends each directive and does not check that the directive is well
// formed. "%1$ln" is found because the position and length are skipped, while "%%n" is an escaped
// percent followed by plain text. A null format gives false.
bool FormatWritesCount(const char* format) {
    for (const char* p = format ? std::strchr(format, '%') : nullptr; p; p = std::strchr(p, '%')) {
        ++p;
        if (*p == '%') {
            ++p;
            continue;
        }
        while (*p && std::strchr("0123456789$-+ #'I.*hljztLq", *p)) ++p;
        // The pointer stays on the ending character, so a percent there is picked up by the next
        // search: in "%5%n" the second percent still leads to the n.
        if (*p == 'n') return true;
    }
    return false;
}

}  // namespace borrin
