/*
 * Holds one pointer to the open movie's facts and answers for it when there is none: false for
 * wide, null for the lists. The pointer is not owned, so whoever set it must set null before its
 * object goes away.
 */
#include "app/foundation/movie_facts.h"

#include <algorithm>
#include <cctype>

namespace fw {

namespace {

MovieFacts* g_facts = nullptr;

std::string Lower(std::string text) {
    // The lambda takes unsigned char because tolower is undefined for negative values other than
    // EOF.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

MovieFacts* GetMovieFacts() {
    return g_facts;
}

void SetMovieFacts(MovieFacts* facts) {
    g_facts = facts;
}

bool IsCurrentMovieWide() {
    return g_facts && g_facts->IsWide();
}

ClipList* CurrentMainClipList() {
    return g_facts ? g_facts->GetMainClipList() : nullptr;
}

ClipList* CurrentPreserveList(int slot) {
    return g_facts ? g_facts->GetPreserveList(slot) : nullptr;
}

bool IsDefaultProjectPath(const std::string& path, const std::string& default_name) {
    const std::string lower = Lower(path);
    const std::string name = Lower(default_name);
    // Every path ends with an empty text, so without this line an empty name would match them all.
    if (name.empty()) return false;
    return EndsWith(lower, name + ".fwm") || EndsWith(lower, name + ".fdv") || EndsWith(lower, name);
}

}  // namespace fw
