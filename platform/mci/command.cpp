/*
 * Splits an MCI command string into a lower-cased verb, the device name as written, and the
 * remaining lower-cased words. Parsing stops at the first error. ParseCommand clears the Command
 * first, then takes words one at a time through NextWord, which skips blanks and treats a
 * double-quoted run as a single word.
 */
#include "platform/mci/command.h"

#include "platform/mci/mci.h"

namespace kiwaro::mci {
namespace {

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string Lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

// Takes the next word of `rest` (a quoted one keeps its blanks); false at the end of the text.
bool NextWord(std::string_view& rest, std::string& word, std::uint32_t& error) {
    std::size_t i = 0;
    while (i < rest.size() && Blank(rest[i])) ++i;
    rest.remove_prefix(i);
    if (rest.empty()) return false;
    if (rest.front() == '"') {
        // An empty quoted word "" gives an empty word; if it is the device name, SendString
        // rejects it.
        const std::size_t close = rest.find('"', 1);
        if (close == std::string_view::npos) {
            error = kNoClosingQuote;
            return false;
        }
        word.assign(rest.substr(1, close - 1));
        rest.remove_prefix(close + 1);
        return true;
    }
    std::size_t end = 0;
    while (end < rest.size() && !Blank(rest[end])) ++end;
    word.assign(rest.substr(0, end));
    rest.remove_prefix(end);
    return true;
}

}  // namespace

std::uint32_t ParseCommand(std::string_view text, Command& out) {
    out = Command{};
    std::uint32_t error = 0;
    // `error` is set only for an unclosed quote; otherwise running out of text means the verb or
    // device is absent.
    if (!NextWord(text, out.verb, error)) return error ? error : kMissingCommandString;
    out.verb = Lower(std::move(out.verb));
    if (!NextWord(text, out.device, error)) return error ? error : kMissingDeviceName;
    std::string word;
    while (NextWord(text, word, error)) out.words.push_back(Lower(std::move(word)));
    return error;
}

}  // namespace kiwaro::mci
