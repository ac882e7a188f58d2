// The formula of a render, compiled as the window's input screen compiles it: the same
// normalisation, compiler, options and palette, and the window's message when it refuses one.
#pragma once
#include <optional>
#include <string>

// Compiles `text` as y_1 (and `y2`, when given, as y_2); on refusal returns the window's
// message without its "Push any key!!" request.
std::optional<std::string> compile_formulas(const std::string& text, const std::string& y2);

// Evaluates the compiled formula once, as its renderer or the graph would, so that a formula
// the evaluators cannot run at all is refused before any row is computed.
std::optional<std::string> probe_formula();

// Entry `number` of func.krv in the current folder (the built-in history when there is none),
// numbered from 1 as the F keys of the input screen number it; nothing for an empty entry.
std::optional<std::string> history_entry(int number);
