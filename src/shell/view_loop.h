// The view loop shared by the function graph mode and the fractal mode: redraw, status
// labels, polling with the curve cursor, one command per key.
#pragma once

enum class ViewExit {
    Input,     // back to step 1 of the top-level loop (L, or FUNCERR while evaluating)
    Dispatch,  // P with one function: to the dispatch step, graphics kept
    Range,     // P with two functions: to the crossing search at step 14.6
    End,       // Esc answered with yes: the exit sequence
};

// Entered from the dispatch step with graphics set up; returns where the top-level loop goes
// next.
ViewExit view_loop();
