// Console output: exact bytes on standard output, in program order, and error lines.
#pragma once

#include <string_view>

// Writes the bytes as they are to standard output.
void con_write(std::string_view bytes);

// Writes text as the direct console does: every "\n" becomes CR LF.
void con_direct(std::string_view text);

// printf-style output to standard output, bytes as formatted.
void con_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// printf-style output through the direct console ("\n" becomes CR LF).
void con_direct_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes "label: system error text\n" to standard error for the current errno, after
// flushing standard output so the two streams keep their order on one terminal.
void error_line(const char* label);

// Writes text to standard error as it is, after flushing standard output.
void error_write(std::string_view text);

// Flushes standard output; returns false when the flush failed.
bool con_flush();

// Receives a copy of everything written through these functions: the bytes, and whether
// they went to standard error. Set one with con_set_tee (nullptr for none).
using ConsoleTee = void (*)(std::string_view bytes, bool to_errors);
void con_set_tee(ConsoleTee tee);
