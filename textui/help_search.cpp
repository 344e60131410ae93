/*
 * Ranks the headings of the decoded guide by how often the wanted words occur in their titles and
 * lines. search_help raises the words to upper case once, as hits expects, then scores each
 * heading over its title and the lines up to own_end. The outline must have been made from the
 * same lines, since its line numbers index into them.
 */
#include "textui/help_search.h"

#include <algorithm>
#include <cctype>

namespace textui::help {

namespace {

// The cast is needed because characters above 127 are negative where char is signed, and isalnum
// is not defined for such values.
bool is_word_char(char c) { return std::isalnum(uint8_t(c)) != 0; }

// How often word (upper case) begins a word of text.
int hits(const std::string& text, const std::string& word) {
    int n = 0;
    for (size_t at = 0; at + word.size() <= text.size(); ++at) {
        // Only the start of a word is tested, not its end: IMPORT scores 2 in "import Imported
        // reimport".
        if (at > 0 && is_word_char(text[at - 1])) continue;
        bool same = true;
        for (size_t k = 0; same && k < word.size(); ++k)
            same = std::toupper(uint8_t(text[at + k])) == uint8_t(word[k]);
        if (same) ++n;
    }
    return n;
}

std::string upper(std::string text) {
    for (char& c : text) c = char(std::toupper(uint8_t(c)));
    return text;
}

// Where the lines of a heading's own place end: a section's at its first
// subsection.
size_t own_end(const std::vector<HelpHeading>& outline, size_t k) {
    const HelpHeading& h = outline[k];
    // A section's end_line takes in its subsections, so without this cut their lines would count
    // for the section as well. It relies on the outline listing a section's subsections directly
    // after it.
    if (h.digit == 0 && k + 1 < outline.size() && outline[k + 1].letter == h.letter && outline[k + 1].digit != 0)
        return outline[k + 1].first_line;
    return h.end_line;
}

}  // namespace

std::vector<HelpMatch> search_help(const std::vector<std::string>& lines, const std::vector<HelpHeading>& outline,
                                   const std::vector<std::string>& words) {
    std::vector<HelpMatch> found;
    if (words.empty()) return found;
    std::vector<std::string> wanted;
    for (const std::string& word : words) wanted.push_back(upper(word));
    for (size_t k = 0; k < outline.size(); ++k) {
        HelpMatch match;
        match.heading = k;
        const HelpHeading& h = outline[k];
        // Each line is tested for the mark, rather than the first one skipped, because first_line
        // may be the line above the mark.
        const std::string mark = h.digit == 0 ? section_mark(h.letter) : subsection_mark(h.letter, h.digit);
        bool every = true;
        for (const std::string& word : wanted) {
            const int in_title = hits(h.title, word);
            int in_body = 0;
            // The line that holds the heading's mark is its title.
            for (size_t i = h.first_line; i < own_end(outline, k) && i < lines.size(); ++i)
                if (lines[i].find(mark) == std::string::npos) in_body += hits(lines[i], word);
            every = every && in_title + in_body > 0;
            match.title_hits += in_title;
            match.body_hits += in_body;
        }
        if (every) found.push_back(match);
    }
    // The sort must be stable, as that alone keeps equal matches in the guide's order.
    std::stable_sort(found.begin(), found.end(), [](const HelpMatch& a, const HelpMatch& b) {
        if (a.title_hits != b.title_hits) return a.title_hits > b.title_hits;
        return a.body_hits > b.body_hits;
    });
    return found;
}

}  // namespace textui::help
