// Title-casing of names and paths.
#pragma once

#include <string>

// Upper-cases every ASCII letter that starts the text or follows a character that is neither
// an ASCII letter nor a digit, and lower-cases every letter that follows a letter or digit.
void title_case(char* text);
void title_case(std::string& text);
