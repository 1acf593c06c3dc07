/*
 * Wraps std::regex behind a pointer to a type completed only here, so users of the header never
 * include <regex>. Each lookup runs the stored expression and copies the groups into strings, so a
 * Match does not depend on the searched text.
 */
#include "support/pattern.h"

#include <iterator>
#include <regex>

namespace fw::test {

struct Pattern::Compiled {
    std::regex expression;
};

namespace {

Match ToMatch(const std::smatch& found) {
    Match match;
    for (const auto& group : found)
        match.groups.push_back(group.str());
    return match;
}

}  // namespace

Pattern::Pattern(const std::string& expression)
    : _compiled(std::make_unique<Compiled>(Compiled{std::regex(expression)})) {}

// Defaulted here, where Compiled is complete, as unique_ptr needs that to delete it.
Pattern::~Pattern() = default;
// A moved-from Pattern holds a null pointer: only assign to it or destroy it.
Pattern::Pattern(Pattern&&) noexcept = default;
Pattern& Pattern::operator=(Pattern&&) noexcept = default;

Match Pattern::Search(const std::string& text) const {
    std::smatch found;
    if (!std::regex_search(text, found, _compiled->expression))
        return {};
    return ToMatch(found);
}

Match Pattern::Whole(const std::string& text) const {
    std::smatch found;
    if (!std::regex_match(text, found, _compiled->expression))
        return {};
    return ToMatch(found);
}

std::vector<Match> Pattern::All(const std::string& text) const {
    std::vector<Match> all;
    for (std::sregex_iterator it(text.begin(), text.end(), _compiled->expression), end; it != end; ++it)
        all.push_back(ToMatch(*it));
    return all;
}

std::string Pattern::Replace(const std::string& text, const std::string& format) const {
    return std::regex_replace(text, _compiled->expression, format);
}

}  // namespace fw::test
