// textmatch's options, messages and tests.
#include "TextMatch.h"

#include <strings.h>

#include <cinttypes>
#include <filesystem>
#include <optional>

#include "StringCompare.h"

namespace textmatch {

namespace {

// None has two uses: an argument that is no option, and the state before an option or operation
// has been seen.
enum class Option { None, Help, Verbose, String, Compare, HasPrefix, HasSuffix, Options };

// The match is exact and minds case, so "-hasprefix" is not an option and is taken as a value.
Option optionOf(const std::string& argument) {
    static const struct {
        const char* name;
        Option option;
    } kOptions[] = {
        {"-h", Option::Help},
        {"-?", Option::Help},
        {"-v", Option::Verbose},
        {"-string", Option::String},
        {"-compare", Option::Compare},
        {"-hasPrefix", Option::HasPrefix},
        {"-hasSuffix", Option::HasSuffix},
        {"-options", Option::Options},
    };
    for (const auto& entry : kOptions) {
        if (argument == entry.name) return entry.option;
    }
    return Option::None;
}

// Names match without regard to case. An unknown name yields 0, which adds nothing to the mask, so
// it is ignored without an error.
std::uint32_t optionBits(const std::string& name) {
    static const struct {
        const char* name;
        std::uint32_t bits;
    } kBits[] = {{"CaseInsensitive", kCaseInsensitive},
                 {"Literal", kLiteral},
                 {"Backwards", kBackwards},
                 {"Anchored", kAnchored},
                 {"Numeric", kNumeric}};
    for (const auto& entry : kBits) {
        if (::strcasecmp(name.c_str(), entry.name) == 0) return entry.bits;
    }
    return 0;
}

void printUsage(std::FILE* err, const std::string& name) {
    std::fprintf(err,
                 "\n%s %s\n"
                 "文字列に関するコマンドライン\n"
                 "\n"
                 "書式:\n"
                 "    <対象文字列の指定>\n"
                 "    -string <string>  引数から指定。省略して第1引数に指定文字列を設定することも可能。\n"
                 "    \n"
                 "    <処理種別>\n"
                 "    -compare <string>  対象文字列と比較。-optionsを追加可能。\n"
                 "                       0(Same) 1(Ascending) 2(Descending)のいずれかを返す。\n"
                 "    -hasPrefix <string>  先頭に<string>を含むか。含む場合0。それ以外は非0。\n"
                 "    -hasSuffix <string>  末端が<string>で終わるか。終わる場合0。それ以外は非0。\n"
                 "    \n"
                 "    <各処理共通パラメタ>\n"
                 "    -options <option>...  比較処理などのオプション。以下が指定可能(処理によっては無効)。\n"
                 "        CaseInsensitive Literal Backwards Anchored Numeric\n"
                 "    \n"
                 "使用例:\n"
                 "    %s -string '10.5.7' -compare '10.3.9' -options CaseInsensitive Numeric\n",
                 name.c_str(), "version 1.1.0.3000", name.c_str());
}

// Anything other than Compare and HasPrefix reads as "-hasSuffix", so call it only once an
// operation has been chosen.
const char* operationName(Option operation) {
    return operation == Option::Compare     ? "-compare"
           : operation == Option::HasPrefix ? "-hasPrefix"
                                            : "-hasSuffix";
}

}  // namespace

// One pass over the arguments collects the settings: an option stays in force and receives the
// values after it until the next option. The operation runs only after the whole line is read, so
// target, operation and options may come in any order.
int run(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err) {
    const std::string name = arguments.empty() ? std::string("textmatch")
                                               : std::filesystem::path(arguments[0]).filename().string();
    if (arguments.size() < 2) {
        printUsage(err, name);
        return kExitBadArguments;
    }
    bool verbose = false;
    std::optional<std::string> target;
    std::optional<std::string> other;
    std::uint32_t options = 0;
    Option operation = Option::None;
    Option inForce = Option::None;
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Options are recognized before values, so a text that equals an option name cannot be
        // given as a value: in "-string -v" the second word turns on verbose.
        if (const Option option = optionOf(argument); option != Option::None) {
            // Help ends the run at once with status 0, even after a complete comparison. Arguments
            // before it have already been examined, so an error among them wins.
            if (option == Option::Help) {
                printUsage(err, name);
                return kExitSameOrFound;
            }
            if (option == Option::Verbose) verbose = true;
            // The last operation wins, but the text given to an earlier one is kept: "-string ab
            // -compare a -hasPrefix" tests whether "ab" starts with "a".
            if (option == Option::Compare || option == Option::HasPrefix || option == Option::HasSuffix)
                operation = option;
            // This includes -v, which takes no value: a plain argument right after it falls to the
            // default case below and is an error.
            inForce = option;
            continue;
        }
        switch (inForce) {
            // With no option in force yet, a bare argument is the target, as in "Installer.pkg
            // -hasSuffix .pkg". A repeated value replaces the earlier one.
            case Option::None:
            case Option::String:
                target = argument;
                break;
            case Option::Compare:
            case Option::HasPrefix:
            case Option::HasSuffix:
                other = argument;
                break;
            case Option::Options:
                // Bits add up over several names and repeated -options: Numeric and Literal give
                // 64 | 2 = 66.
                options |= optionBits(argument);
                break;
            default:
                std::fprintf(err, "不明な引数です：%s\n", argument.c_str());
                return kExitBadArguments;
        }
    }
    // The order of these checks decides which message appears when several things are missing:
    // operation, then target, then the other text. An empty string counts as given, since the
    // optionals are tested and not their contents.
    if (operation == Option::None) {
        std::fputs("処理が指示されていません\n", err);
        return kExitBadArguments;
    }
    if (!target) {
        std::fprintf(err, "%s: 対象文字列が指定されていません。\n", operationName(operation));
        return kExitBadArguments;
    }
    if (!other) {
        std::fprintf(err, "%s: 比較文字列が指定されていません。\n", operationName(operation));
        return kExitBadArguments;
    }
    if (operation == Option::Compare) {
        if (verbose)
            std::fprintf(out, "[@\"%s\" compare:@\"%s\" options:%" PRIu32 "];\n", target->c_str(),
                         other->c_str(), options);
        switch (compareStrings(*target, *other, options)) {
            case Order::Ascending:
                return kExitAscendingOrMissing;
            case Order::Same:
                return kExitSameOrFound;
            case Order::Descending:
                return kExitDescending;
        }
    }
    // Prefix and suffix tests are literal, whatever the options say.
    const bool prefix = operation == Option::HasPrefix;
    if (verbose)
        std::fprintf(out, prefix ? "[@\"%s\" hasPrefix:@\"%s\"];\n" : "[@\"%s\" hasSuffix:@\"%s\"];\n",
                     target->c_str(), other->c_str());
    // An empty prefix or suffix is found in any target, giving status 0. The test compares bytes,
    // without folding or normalization.
    const bool found = prefix ? target->starts_with(*other) : target->ends_with(*other);
    return found ? kExitSameOrFound : kExitAscendingOrMissing;
}

}  // namespace textmatch
