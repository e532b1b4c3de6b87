// A directory search standing in for DOS's findfirst: does any ordinary file
// match a name whose last component may hold the wildcards '*' and '?'.
#pragma once

// True when text matches pattern, '*' standing for any run of characters and '?'
// for any one character; every other character stands for itself.
bool wildcard_match(const char* pattern, const char* text);

// True when an ordinary file (not a directory, device or pipe) matches name.
bool find_first_file(const char* name);
