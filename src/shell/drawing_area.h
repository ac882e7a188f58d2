// What the view loop draws into the drawing area, apart from its text band: the cleared area
// with grid, axes and frame, and the curves of the function graph. Shared with fplot-render,
// which draws the same pictures without a window.
#pragma once

// Clears the drawing area and draws the grid, axes and labels of the view, then the frame.
void draw_area_background();
// Computes the rows of both curves for columns 0..638 into yy_1 and yy_2; false on FUNCERR.
bool compute_rows();
// Draws curve y_1 in colour 12 and, with two functions, y_2 in colour 14.
void draw_curves();
