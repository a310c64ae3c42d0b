// The words of a PDF file and where they stand, as pdftotext (poppler-utils) reads them: the judge
// of printed pages.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "RunProgram.h"

namespace orvel::test {

struct PdfWord {
    int page = 0;                                   // from 0
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;  // points, from the page's top-left corner
    std::string text;
};

namespace detail {

inline std::optional<std::string> attributeOf(const std::string& line, const std::string& name) {
    const auto at = line.find(" " + name + "=\"");
    if (at == std::string::npos) return std::nullopt;
    const auto start = at + name.size() + 3;
    const auto end = line.find('"', start);
    if (end == std::string::npos) return std::nullopt;
    return line.substr(start, end - start);
}

}  // namespace detail

// Every word of every page in reading order; nothing when pdftotext fails.
inline std::optional<std::vector<PdfWord>> pdfWords(const std::filesystem::path& pdf) {
    std::string html;
    if (runProgram({"pdftotext", "-bbox", pdf.string(), "-"}, &html) != 0) return std::nullopt;
    std::vector<PdfWord> words;
    int page = -1;
    std::size_t start = 0;
    for (std::size_t end; (end = html.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = html.substr(start, end - start);
        if (line.find("<page ") != std::string::npos) ++page;
        if (line.find("<word ") == std::string::npos) continue;
        PdfWord word;
        word.page = page;
        word.xMin = std::atof(detail::attributeOf(line, "xMin").value_or("0").c_str());
        word.yMin = std::atof(detail::attributeOf(line, "yMin").value_or("0").c_str());
        word.xMax = std::atof(detail::attributeOf(line, "xMax").value_or("0").c_str());
        word.yMax = std::atof(detail::attributeOf(line, "yMax").value_or("0").c_str());
        const auto open = line.find('>');
        const auto close = line.rfind("</word>");
        if (open != std::string::npos && close != std::string::npos && close > open)
            word.text = line.substr(open + 1, close - open - 1);
        words.push_back(std::move(word));
    }
    return words;
}

// The words' texts, joined by single spaces.
inline std::string pdfText(const std::vector<PdfWord>& words) {
    std::string text;
    for (const PdfWord& word : words) text += (text.empty() ? "" : " ") + word.text;
    return text;
}

}  // namespace orvel::test
