#pragma once

// What the documents of a program say, for the tests that hold each program's options to
// them: the program's own --help, its manual page's source and the README, all read from
// the build and source trees.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace kvelt::test {

inline std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What a program of the build prints on standard output for the arguments; empty when it
// could not be run or did not end with status 0.
inline std::string programOutput(const std::string& program, const std::string& arguments) {
    std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" + std::string(KVELT_BINARY_DIR) +
                          "/" + program + "' " + arguments + " 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return {};
    std::string output;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    return ::pclose(pipe) == 0 ? output : std::string();
}

// A line of roff source as a reader sees its words: the font macros' arguments joined as
// they are set (".BI KVELT_COM n" is KVELT_COMn), "\-" is "-", font changes are gone.
inline std::string roffLineText(const std::string& line) {
    std::string text = line;
    std::smatch macro;
    if (std::regex_match(line, macro, std::regex(R"(\.([A-Z]{1,2})\s*(.*))"))) {
        std::string name = macro[1].str(), rest = macro[2].str();
        bool alternating = name.size() == 2 && std::string("BIR").find(name[0]) != std::string::npos &&
                           std::string("BIR").find(name[1]) != std::string::npos;
        text.clear();
        std::smatch argument;
        for (auto it = rest.cbegin();
             std::regex_search(it, rest.cend(), argument, std::regex(R"xx("([^"]*)"|(\S+))xx"));
             it = argument.suffix().first) {
            if (!alternating && !text.empty()) text += ' ';
            text += argument[1].matched ? argument[1].str() : argument[2].str();
        }
    }
    text = std::regex_replace(text, std::regex(R"(\\f[BIRP])"), "");
    return std::regex_replace(text, std::regex(R"(\\-)"), "-");
}

// A section of a manual page's source (packaging/man/PAGE.1) from ".SH NAME" to the next
// ".SH", as a reader sees its words, one source line a line.
inline std::string manSection(const std::string& page, const std::string& name) {
    std::istringstream source(fileText(std::string(KVELT_SOURCE_DIR) + "/packaging/man/" + page + ".1"));
    std::string text;
    bool inside = false;
    for (std::string line; std::getline(source, line);) {
        if (line.starts_with(".SH ")) inside = line == ".SH " + name;
        else if (inside) text += roffLineText(line) + '\n';
    }
    return text;
}

// The README's sections with these "## " headings, each with its subsections.
inline std::string readmeSections(std::initializer_list<std::string_view> headings) {
    std::string readme = fileText(std::string(KVELT_SOURCE_DIR) + "/README.md");
    std::string sections;
    for (std::string_view heading : headings) {
        std::size_t from = readme.find("\n## " + std::string(heading) + "\n");
        if (from == std::string::npos) continue;
        std::size_t to = readme.find("\n## ", from + 1);
        sections += readme.substr(from, to == std::string::npos ? std::string::npos : to - from);
    }
    return sections;
}

// Whether the text names an option or a command as a word of its own: "--to" is not in
// "--tcp", "read" is not in "read-all".
inline bool namesWord(std::string_view text, std::string_view word) {
    auto partOfName = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    };
    for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
        bool startsWord = at == 0 || !partOfName(text[at - 1]);
        bool endsWord = at + word.size() == text.size() || !partOfName(text[at + word.size()]);
        if (startsWord && endsWord) return true;
    }
    return false;
}

// Expects each option ("--name") named in the program's --help, among the OPTIONS of its
// manual page and in the README's sections with these headings.
inline void expectOptionsDocumented(const std::string& program, std::initializer_list<std::string_view> readmeHeadings,
                                    const std::vector<std::string>& options) {
    const std::string help = programOutput(program, "--help");
    const std::string manual = manSection(program, "OPTIONS");
    const std::string readme = readmeSections(readmeHeadings);
    ASSERT_FALSE(help.empty()) << program << " --help";
    ASSERT_FALSE(manual.empty()) << "man " << program;
    ASSERT_FALSE(readme.empty()) << "README";
    ASSERT_FALSE(options.empty());
    for (const std::string& option : options) {
        EXPECT_TRUE(namesWord(help, option)) << option << " is not in " << program << " --help";
        EXPECT_TRUE(namesWord(manual, option)) << option << " is not among the OPTIONS of man " << program;
        EXPECT_TRUE(namesWord(readme, option)) << option << " is not in the README's sections of " << program;
    }
}

}  // namespace kvelt::test
