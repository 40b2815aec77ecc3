#include "libsh/ledit/help.h"

#include <span>
#include <string>
#include <vector>

#include "libpal/string/bounded.h"
#include "libsh/ledit/screen.h"

namespace {

struct key_row {
  const char* keys;
  const char* action;
};

constexpr key_row misc_keys[] = {
    {"F1", "Show this help."},
    {"Ctrl-^", "Show the bytes that each key sends."},
};

constexpr key_row move_keys[] = {
    {"Ctrl-B, Left", "Move back a character."},
    {"Ctrl-F, Right", "Move forward a character."},
    {"Alt-B, ESC+Left", "Move back a word."},
    {"Ctrl-Left, Alt-Left", "Move back a word."},
    {"Alt-F, ESC+Right", "Move forward a word."},
    {"Ctrl-Right, Alt-Right", "Move forward a word."},
    {"Up, ESC+Up", "Move up a row of a wrapped line."},
    {"Ctrl-Up, Alt-Up", "Move up a row of a wrapped line."},
    {"Down, ESC+Down", "Move down a row of a wrapped line."},
    {"Ctrl-Down, Alt-Down", "Move down a row of a wrapped line."},
    {"Ctrl-A, Home", "Move to the start of the line."},
    {"Ctrl-E, End", "Move to the end of the line."},
    {"Ctrl-L", "Clear the screen and draw the line again."},
};

constexpr key_row edit_keys[] = {
    {"Ctrl-H, Backspace", "Delete the character before the cursor."},
    {"Ctrl-D, Delete", "Delete the character under the cursor."},
    {"Alt-U", "Put the rest of the word in upper case."},
    {"Alt-L", "Put the rest of the word in lower case."},
    {"Alt-C", "Start the word with a capital letter."},
    {"Alt-\\", "Delete the spaces around the cursor."},
    {"Ctrl-T", "Swap two characters."},
};

constexpr key_row cut_keys[] = {
    {"Ctrl-K, ESC+End", "Cut to the end of the line."},
    {"Ctrl-End, Alt-End", "Cut to the end of the line."},
    {"Ctrl-U, ESC+Home", "Cut back to the start of the line."},
    {"Ctrl-Home, Alt-Home", "Cut back to the start of the line."},
    {"Ctrl-X", "Cut the whole line."},
    {"Alt-Backspace, Ctrl-_", "Cut back to the start of the word."},
    {"ESC+Backspace", "Cut back to the start of the word."},
    {"Ctrl-W", "Cut back to the previous space."},
    {"Alt-D, ESC+Del", "Cut to the end of the word."},
    {"Ctrl-Del, Alt-Del", "Cut to the end of the word."},
    {"Ctrl-Y, Ctrl-V, Insert", "Paste what was cut last."},
};

constexpr key_row complete_keys[] = {
    {"TAB, Ctrl-I", "Complete the word."},
    {"Alt-=, Alt-?", "List the possible completions."},
};

constexpr key_row history_keys[] = {
    {"Ctrl-P, Up", "Fetch the previous history line."},
    {"Ctrl-N, Down", "Fetch the next history line."},
    {"Alt-<, PgUp", "Fetch the oldest history line."},
    {"Alt->, PgDn", "Go back to the line being typed."},
    {"Ctrl-R, Ctrl-S", "Search the history."},
    {"F4", "Search the history for the current line."},
    {"F1", "In a search: explain the patterns."},
    {"Ctrl-G", "In a search: give it up."},
    {"F2", "Show the history."},
    {"F3", "Clear the history, after asking."},
};

constexpr key_row control_keys[] = {
    {"Enter,  Ctrl-J, Ctrl-M", "EOL and accept line."},
    {"Ctrl-C, Ctrl-G", "EOF and abort line."},
    {"Ctrl-D", "EOF if line is empty."},
    {"Alt-R", "Revert line."},
    {"Ctrl-Z", "Suspend Job. (Linux Only, fg will resume edit)"},
};

struct key_section {
  const char* title;
  std::span<const key_row> rows;
};

constexpr key_section key_sections[] = {
    {" Misc Commands", misc_keys},       {" Move Commands", move_keys},         {" Edit Commands", edit_keys},
    {" Cut&Paste Commands", cut_keys},   {" Complete Commands", complete_keys}, {" History Commands", history_keys},
    {" Control Commands", control_keys},
};

constexpr const char* key_frame = " +-------------------------+--------------------------------------------------+";

constexpr const char* key_notes[] = {
    " Note: If Alt-key doesn't work, an alternate way is to press ESC first then press key, see above ESC+Key.",
    " Note: In multiple lines:",
    "       Up/Down and Ctrl/Alt-Up, Ctrl/Alt-Down will move between lines.",
    "       Up key will fetch history when cursor in first line or end of last line(for quick history move)",
    "       Down key will fetch history when cursor in last line.",
    "       Ctrl/Alt-Up, Ctrl/Alt-Down will just move between lines.",
};

constexpr const char* pattern_help[] = {
    "Patterns are separated by ' ', patter match is case insensitive:",
    "  (Hint: use Ctrl-Y/Ctrl-V/Insert to paste last paterns)",
    "    select:   choose line including 'select'",
    "    -select:  choose line excluding 'select'",
    R"(    "select from":  choose line including 'select from')",
    R"(    -"select from": choose line excluding 'select from')",
    "Example:",
    R"(    "select from" where -"order by" -limit)",
    "        chooses the lines that hold 'select from' and 'where',",
    "        but neither 'order by' nor 'limit'",
};

void show_paged(const std::vector<std::string>& lines) {
  ledit_paging_restart();
  for (const std::string& line : lines) {
    ledit_print(line + '\n');
    if (ledit_paging_check(line.size())) return;
  }
}

}  // namespace

void ledit_show_key_help() {
  std::vector<std::string> lines;
  for (const key_section& section : key_sections) {
    lines.emplace_back(section.title);
    lines.emplace_back(key_frame);
    for (const key_row& row : section.rows) lines.push_back(str_format(" | %-23s |  %-48s|", row.keys, row.action));
    lines.emplace_back(key_frame);
  }
  lines.insert(lines.end(), std::begin(key_notes), std::end(key_notes));
  show_paged(lines);
}

void ledit_show_pattern_help() { show_paged({std::begin(pattern_help), std::end(pattern_help)}); }
