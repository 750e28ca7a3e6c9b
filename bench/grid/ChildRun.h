#pragma once
// Each phase of the grid benchmark runs in a process of its own (the program
// itself with a phase switch), so that one phase's figures, globals and
// memory never reach another's. A phase reports one line of figures.
#include <map>
#include <string>
#include <vector>

#include "bench/support/PlayerFigures.h"

namespace kavo::bench {

using Figures = std::map<std::string, double>;

// Runs this program with args; returns the figures of its "FIGURES k=v ..."
// line (empty when the phase failed). Its other output goes to stderr.
Figures RunPhase(const std::vector<std::string>& args);

// A phase's frame figures, its peak memory and extra values, as one set.
Figures FiguresOf(const FrameFigures& f, Figures extra);

// Prints the line RunPhase reads.
void PrintFigures(const Figures& f);

}  // namespace kavo::bench
