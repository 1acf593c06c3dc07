#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace fw::test {

// One match of a pattern: the whole match first, then each group ("" for a group that took no
// part). Empty, and false, when nothing matched.
struct Match {
    std::vector<std::string> groups;

    explicit operator bool() const { return !groups.empty(); }
    const std::string& operator[](std::size_t group) const { return groups.at(group); }
};

// A regular expression in the standard library's ECMAScript grammar, with its default rules (`^`
// and `$` hold at the text's ends only). The matching machinery is compiled once, in the support
// library, rather than in every test file that reads a tool's output. An expression that does not
// parse throws std::regex_error.
class Pattern {
public:
    explicit Pattern(const std::string& expression);
    ~Pattern();
    Pattern(Pattern&&) noexcept;
    Pattern& operator=(Pattern&&) noexcept;

    // The first match anywhere in the text.
    Match Search(const std::string& text) const;
    // A match of the whole text.
    Match Whole(const std::string& text) const;
    // Every match that does not overlap the one before, in order.
    std::vector<Match> All(const std::string& text) const;
    // The text with every match replaced by `format` ("$1" and the like name groups).
    std::string Replace(const std::string& text, const std::string& format) const;

private:
    struct Compiled;
    std::unique_ptr<Compiled> _compiled;
};

}  // namespace fw::test
