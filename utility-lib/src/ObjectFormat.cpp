#include "ObjectFormat.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include <orvel/value.h>

namespace borrin {

namespace {

template <class T>
bool Append(std::string& out, const std::string& spec, int width, int precision, int stars, T value) {
    char buffer[512];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    int needed = 0;
    switch (stars) {
        case 0:
            needed = std::snprintf(buffer, sizeof buffer, spec.c_str(), value);
            break;
        case 1:
            needed = std::snprintf(buffer, sizeof buffer, spec.c_str(), width, value);
            break;
        case 2:
            needed = std::snprintf(buffer, sizeof buffer, spec.c_str(), width, precision, value);
            break;
        default:
            needed = std::snprintf(buffer, sizeof buffer, spec.c_str(), precision, value);
            break;
    }
    if (needed < 0) return false;
    if (static_cast<std::size_t>(needed) < sizeof buffer) {
        out.append(buffer, static_cast<std::size_t>(needed));
        return true;
    }
    std::string large(static_cast<std::size_t>(needed) + 1, '\0');
    switch (stars) {
        case 0:
            std::snprintf(large.data(), large.size(), spec.c_str(), value);
            break;
        case 1:
            std::snprintf(large.data(), large.size(), spec.c_str(), width, value);
            break;
        case 2:
            std::snprintf(large.data(), large.size(), spec.c_str(), width, precision, value);
            break;
        default:
            std::snprintf(large.data(), large.size(), spec.c_str(), precision, value);
            break;
    }
#pragma GCC diagnostic pop
    out.append(large.data(), static_cast<std::size_t>(needed));
    return true;
}

}  // namespace

std::optional<std::string> FormatWithObjects(const char* format, va_list arguments) {
    if (!format) return std::nullopt;
    // The list is read through a copy, so a caller's list is left where it was.
    va_list list;
    va_copy(list, arguments);
    std::string out;
    bool ok = true;
    for (const char* p = format; ok && *p;) {
        if (*p != '%') {
            const char* next = std::strchr(p, '%');
            const std::size_t length = next ? static_cast<std::size_t>(next - p) : std::strlen(p);
            out.append(p, length);
            p += length;
            continue;
        }
        const char* start = p++;
        if (*p == '%') {
            out.push_back('%');
            ++p;
            continue;
        }
        while (*p && std::strchr("-+ #0'", *p)) ++p;
        // A star reads its number from the list, in the order printf does.
        int width = 0, precision = 0, stars = 0;
        bool widthStar = false, precisionStar = false;
        if (*p == '*') {
            widthStar = true;
            width = va_arg(list, int);
            ++p;
        } else {
            while (*p >= '0' && *p <= '9') ++p;
        }
        if (*p == '.') {
            ++p;
            if (*p == '*') {
                precisionStar = true;
                precision = va_arg(list, int);
                ++p;
            } else {
                while (*p >= '0' && *p <= '9') ++p;
            }
        }
        stars = widthStar && precisionStar ? 2 : widthStar ? 1 : precisionStar ? 3 : 0;
        std::string length;
        while (*p && std::strchr("hljztLq", *p)) length.push_back(*p++);
        const char conversion = *p;
        if (!conversion) {
            ok = false;
            break;
        }
        ++p;
        const std::string spec(start, p);
        switch (conversion) {
            case 'd':
            case 'i':
                if (length.empty() || length == "h" || length == "hh") {
                    ok = Append(out, spec, width, precision, stars, va_arg(list, int));
                } else if (length == "l") {
                    ok = Append(out, spec, width, precision, stars, va_arg(list, long));
                } else if (length == "ll" || length == "q" || length == "j") {
                    ok = Append(out, spec, width, precision, stars, va_arg(list, long long));
                } else if (length == "z" || length == "t") {
                    ok = Append(out, spec, width, precision, stars, va_arg(list, std::ptrdiff_t));
                } else {
                    ok = false;
                }
                break;
            case 'u':
            case 'o':
            case 'x':
            case 'X':
                if (length.empty() || length == "h" || length == "hh") {
                    ok = Append(out, spec, width, precision, stars, va_arg(list, unsigned));
                } else if (length == "l") {
                    ok = Append(out, spec, width, precision, stars, va_arg(list, unsigned long));
                } else if (length == "ll" || length == "q" || length == "j") {
                    ok = Append(out, spec, width, precision, stars, va_arg(list, unsigned long long));
                } else if (length == "z" || length == "t") {
                    ok = Append(out, spec, width, precision, stars, va_arg(list, std::size_t));
                } else {
                    ok = false;
                }
                break;
            case 'c':
                ok = length.empty() ? Append(out, spec, width, precision, stars, va_arg(list, int))
                                    : Append(out, spec, width, precision, stars, va_arg(list, std::wint_t));
                break;
            case 'e':
            case 'E':
            case 'f':
            case 'F':
            case 'g':
            case 'G':
            case 'a':
            case 'A':
                ok = length == "L" ? Append(out, spec, width, precision, stars, va_arg(list, long double))
                                   : Append(out, spec, width, precision, stars, va_arg(list, double));
                break;
            case 's':
                ok = length.empty()
                         ? Append(out, spec, width, precision, stars, va_arg(list, const char*))
                         : Append(out, spec, width, precision, stars, va_arg(list, const wchar_t*));
                break;
            case 'p':
                ok = Append(out, spec, width, precision, stars, va_arg(list, void*));
                break;
            case '@': {
                const auto* object = va_arg(list, const orvel::Value*);
                if (object) {
                    const orvel::Value::Kind kind = object->kind();
                    // A string prints as its text, as the object formatters always did.
                    out += kind == orvel::Value::Kind::String ? *object->asString() : object->description();
                } else {
                    out += "(null)";
                }
                break;
            }
            default:  // %n and anything unknown
                ok = false;
        }
    }
    va_end(list);
    if (!ok) return std::nullopt;
    return out;
}

}  // namespace borrin
